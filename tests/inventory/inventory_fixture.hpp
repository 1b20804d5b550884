#pragma once
// A board without board: the hub's object, the inventory and their
// companions, the inventory screens, a speaker with a Volume, and services that outlive a launch so
// that a test can save, launch again and load.
//
// The first launch is a first play (no "firstPlay" stored): the inventory keeps its construction and
// scene values, and the fixture unfreezes game time as the first-play panel's close control would.
// Every later launch is a resumed game, which loads the inventory from the store.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "online/achievements.hpp"
#include "persistence/regen_manager.hpp"
#include "persistence/save_manager.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"
#include "scenes/inventory_screens.hpp"
#include "settings/settings_widgets.hpp"
#include "support/board_builder.hpp"
#include "support/fake_clients.hpp"
#include "support/game_fixture.hpp"
#include "testing/doubles.hpp"

namespace cp::test {

// Scene values of the shop.
inline constexpr int kMoreDropsPrice = 10;
inline constexpr int kQuickerDropsPrice = 20;
inline constexpr int kWalltimePrice = 15;
inline constexpr int kXpPerCoinPrice = 25;
inline constexpr int kShowerPrice = 30;
inline constexpr int kBombPrice = 5;

struct InventoryBoard : ::testing::Test, TestServices {
    static constexpr float kFrame = 0.1f;

    InventoryBoard() { random.seed(11); }

    std::unique_ptr<Engine> engine;
    InventoryScreens screens;

    TemplateRef bombTpl = [] {
        auto tpl = std::make_shared<Template>();
        tpl->name = "Bomb";
        tpl->tag = "Bomb";
        return tpl;
    }();

    void buildBoard(Scene& scene) {
        GameObject& tapZone = scene.createObject("TapZone");
        tapZone.setTag("TapZone");
        BuiltBoard built = buildController(scene, {.tables = false});
        auto& hub = *built.hub;
        hub.useSave = true;
        hub.tuning.startingCoin = 100;
        hub.tuning.regenOnlineSpeed = 30;
        hub.tuning.regenOnlineMaxCoin = 10;
        hub.tuning.regenOfflineSpeed = 60;
        hub.tuning.regenOfflineMaxCoin = 0;
        hub.tapHereZone = &tapZone;
        auto& inventory = *built.inventory;
        inventory.BuyMoreDropsPrice = kMoreDropsPrice;
        inventory.BuyQuickerDropsPrice = kQuickerDropsPrice;
        inventory.BuyMoreWalltimePrice = kWalltimePrice;
        inventory.BuyMoreXpPerCoinPrice = kXpPerCoinPrice;
        inventory.BuyMoreCoinsInCoinshowerPrice = kShowerPrice;
        inventory.BuyBombPrice = kBombPrice;
        built.publicObjects->nuke = bombTpl;

        GameObject& speaker = scene.createObject("Speaker");
        speaker.addComponent<AudioSource>();
        speaker.addComponent<Volume>();

        screens = buildInventoryScreens(scene, inventory, hub);
    }

    void SetUp() override { launch(); }

    /// Opens the board scene as a new launch would and runs its first frame.
    void launch() {
        if (!engine)
            engine = std::make_unique<Engine>(
                services(), std::vector<SceneEntry>{{"board", [this](Scene& s) { buildBoard(s); }}});
        engine->openScene(0);
        runFrames(1);
        hub().UnPause();
    }

    void runFrames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kFrame);
    }

    Scene& scene() { return *engine->scene(); }
    GameObject& controller() { return *contract::hubObject(scene()); }
    Inventory& inv() { return *controller().getComponent<Inventory>(); }
    GameManagerScript& hub() { return *controller().getComponent<GameManagerScript>(); }
    RegenManagerScript& regen() { return *controller().getComponent<RegenManagerScript>(); }
    GameObject& object(const std::string& name) {
        GameObject* o = scene().findByName(name);
        EXPECT_NE(o, nullptr) << "no object " << name;
        return o ? *o : controller();
    }
    bool shown(const std::string& name) { return object(name).activeInHierarchy(); }
    bool press(const std::string& name) { return pressButton(scene(), name); }
    static std::string text(const Label* label) { return label ? label->text : "<no label>"; }

    /// Achievement reports so far with this identifier (0-based row of the table).
    int reportsOf(int row) {
        int n = 0;
        for (const auto& id : gameService.reportedIds())
            if (id == Achievements::identifiers()[static_cast<std::size_t>(row)]) ++n;
        return n;
    }
};

}  // namespace cp::test
