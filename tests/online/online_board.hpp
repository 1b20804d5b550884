#pragma once
// The game's first board on the local game service and the local advertising client, pumped after
// every frame as the program does, with the other services doubled. A launch is a program start:
// new clients and a new engine over the same preference store.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/game_manager.hpp"
#include "core/piece_tables.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "online/local_clients.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"
#include "scenes/board.hpp"
#include "support/game_fixture.hpp"

namespace cp::test {

struct OnlineBoard : ::testing::Test, TestServices {
    static constexpr float kFrame = 1.0f / 30.0f;

    std::unique_ptr<LocalGameServiceClient> service;
    std::unique_ptr<LocalAdsClient> adsClient;
    std::unique_ptr<Engine> engine;

    ~OnlineBoard() override { engine.reset(); }

    /// Starts the program on the board: a resumed game unless `firstPlay`. `configure` sets the
    /// clients up before the board's first frame.
    void launch(bool firstPlay = false, const std::function<void()>& configure = {}) {
        engine.reset();
        if (!firstPlay) prefs.setInt("firstPlay", 1);
        service = std::make_unique<LocalGameServiceClient>(prefs, log, &clock);
        adsClient = std::make_unique<LocalAdsClient>(log);
        if (configure) configure();
        Services s = services();
        s.gameService = service.get();
        s.ads = adsClient.get();
        engine = std::make_unique<Engine>(s, gameScenes());
        engine->openScene(kBoardOneScene);
        frame();
    }
    void frame() {
        engine->frame(kFrame);
        service->pump();
        adsClient->pump(kFrame);
    }
    void runSeconds(double seconds) {
        for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5); i < n; ++i) frame();
    }

    Scene& scene() { return *engine->scene(); }
    GameObject& controller() { return *contract::hubObject(scene()); }
    GameManagerScript& hub() { return *controller().getComponent<GameManagerScript>(); }
    Inventory& inventory() { return *controller().getComponent<Inventory>(); }
    bool press(std::string_view name) { return pressButton(scene(), name); }
    bool shown(std::string_view name) {
        GameObject* o = scene().findByName(name);
        return o && o->activeInHierarchy();
    }
    /// Drops a standard coin onto the collector.
    void dropCoinOnCollector() {
        GameObject* collector = scene().findByName("Collector");
        auto* coins = controller().getComponent<CoinsManagerScript>();
        ASSERT_TRUE(collector && coins && !coins->coinS.empty());
        scene().instantiate(*coins->coinS.front().coinGo, collector->position() + Vec3{0, 1.5f, 0}, Quat{});
    }
};

}  // namespace cp::test
