#pragma once
// A small board for the save, load and regeneration tests: the hub's object
// and its companions, a coin, a big coin and a prize template, and services that outlive a launch
// so that a test can save, "quit" and launch again.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game_manager.hpp"
#include "core/piece_tables.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "online/achievements.hpp"
#include "persistence/regen_manager.hpp"
#include "persistence/save_manager.hpp"
#include "pieces/blasts.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/prize_basic.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"
#include "support/board_builder.hpp"
#include "support/fake_clients.hpp"
#include "support/game_fixture.hpp"
#include "testing/doubles.hpp"

namespace cp::test {

inline TemplateRef pieceTemplate(std::string tag, std::function<void(GameObject&)> build) {
    auto tpl = std::make_shared<Template>();
    tpl->name = tag;
    tpl->tag = std::move(tag);
    tpl->build = std::move(build);
    return tpl;
}

struct SaveBoard : ::testing::Test, TestServices {
    static constexpr float kFrame = 0.25f;

    SaveBoard() { random.seed(7); }

    std::unique_ptr<Engine> engine;

    // What the next launch's scene is built with.
    int sceneWallet = 10;
    int regenOnlineSpeed = 15;
    int regenOnlineMaxCoin = 20;
    int regenOfflineSpeed = 60;
    int regenOfflineMaxCoin = 50;
    int sceneMaxDrops = 0;
    int sceneTimeToRegenerate = 0;
    /// Pieces the scene is built with (removed again by a resumed game).
    std::vector<std::pair<TemplateRef, Vec3>> scenePieces;

    TemplateRef dropEffect = pieceTemplate("Untagged", {});
    TemplateRef coinTpl = pieceTemplate(
        "CoinStandard", [](GameObject& o) { o.addComponent<CoinStandardScript>().pointValue = 1; });
    TemplateRef bigCoinTpl = pieceTemplate("BitCoin", [](GameObject& o) {
        o.addComponent<CoinStandardScript>().pointValue = 5;
        o.addComponent<BigCoinScript>();
    });
    TemplateRef prizeTpl = pieceTemplate(
        "Amethyst", [this](GameObject& o) { o.addComponent<PrizeBasicScript>().dropEffect = dropEffect; });
    /// A piece of no table: neither saved nor restorable.
    TemplateRef strayTpl = pieceTemplate("Stray", {});

    void buildBoard(Scene& scene) {
        BuiltBoard built = buildController(
            scene, {.coins = {Coin("standard", coinTpl, 10.0f), Coin("big", bigCoinTpl, 0.0f)},
                    .prizes = {Prize("amethyst", prizeTpl, 1.0f)}});
        GameManagerScript& hub = *built.hub;
        hub.useSave = true;
        hub.tuning.startingCoin = 30;
        hub.playerActualCoins = sceneWallet;
        hub.tuning.regenOnlineSpeed = regenOnlineSpeed;
        hub.tuning.regenOnlineMaxCoin = regenOnlineMaxCoin;
        hub.tuning.regenOfflineSpeed = regenOfflineSpeed;
        hub.tuning.regenOfflineMaxCoin = regenOfflineMaxCoin;
        built.inventory->MaxDrops = sceneMaxDrops;
        built.inventory->TimeToRegenerate = sceneTimeToRegenerate;

        for (auto& [tpl, at] : scenePieces) scene.instantiate(*tpl, at, Quat{});
    }

    /// When set, the launches use these in place of the in-memory doubles (the disk, a real store).
    Files* diskFiles = nullptr;
    PreferenceStore* diskPrefs = nullptr;
    /// When set, requested saves write their file there (off the game thread).
    BackgroundWork* background = nullptr;

    /// Builds the program's engine and opens the board; no frame has run yet.
    void openWithoutAFrame() {
        engine.reset();
        Services s = services();
        if (diskFiles) s.files = diskFiles;
        if (diskPrefs) s.prefs = diskPrefs;
        s.background = background;
        engine = std::make_unique<Engine>(
            s, std::vector<SceneEntry>{{"board", [this](Scene& sc) { buildBoard(sc); }}});
        engine->openScene(0);
    }

    /// Starts the program and runs the board's first frame. A resumed game unless `firstPlay`.
    void launch(bool firstPlay = false) {
        if (!firstPlay)
            (diskPrefs ? *diskPrefs : static_cast<PreferenceStore&>(prefs)).setInt("firstPlay", 1);
        openWithoutAFrame();
        engine->frame(kFrame);
    }

    void runSeconds(double seconds) {
        for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5); i < n; ++i) engine->frame(kFrame);
    }

    Scene& scene() { return *engine->scene(); }
    GameObject& controller() { return *contract::hubObject(scene()); }
    GameManagerScript& hub() { return *controller().getComponent<GameManagerScript>(); }
    Inventory& inventory() { return *controller().getComponent<Inventory>(); }
    SaveManagerScript& saver() { return *controller().getComponent<SaveManagerScript>(); }
    RegenManagerScript& regen() { return *controller().getComponent<RegenManagerScript>(); }
    Label& timerText() { return *scene().findByName("TimerText")->getComponent<Label>(); }
    GameObject& timeLeft() { return *scene().findByName("TimeLeft"); }

    GameObject& place(const TemplateRef& tpl, Vec3 position, Vec3 euler = {}) {
        return scene().instantiate(*tpl, position, Quat::fromEuler(euler));
    }
    /// Live pieces with the tag, not counting those removed this frame.
    std::vector<GameObject*> pieces(std::string_view tag) {
        std::vector<GameObject*> out;
        for (GameObject* o : scene().findAllWithTag(tag))
            if (!o->pendingRemoval()) out.push_back(o);
        return out;
    }

    std::filesystem::path snapshotFile() const { return files.dataDirectory() / "gameSave.dat"; }
    std::filesystem::path backupFile() const { return files.dataDirectory() / "gameSave.dat.bak"; }
};

}  // namespace cp::test
