#pragma once
// A small board built in the test, for the hub, the board machinery and the pieces: the
// hub's object with the hub and its companions, a ground box, a pusher with its
// "PusherMaxDist" marker, walls, a tap zone under a camera, a collector, two side pits, the effect and
// shower zones, an "AudioManager" holder with clips of known length, the first-play panel and a few
// labels. Pieces come from small templates; tests place them, step frames and read state.
//
// Geometry (y up, the collector in front at +x, the camera looking back along -x):
//   ground top y = 0 over x in [-6, 6], z in [-3, 3]; pusher from x = -4.5 to the marker at x = -2.5;
//   tap zone centred at (-1, 3, 0); collector at x = 7.5 and pits at z = ±5, both at y = -3.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/pusher.hpp"
#include "board/tap_here.hpp"
#include "board/walls.hpp"
#include "core/game_manager.hpp"
#include "core/piece_tables.hpp"
#include "inventory/inventory.hpp"
#include "pieces/blasts.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/collector.hpp"
#include "pieces/prize_basic.hpp"
#include "pieces/side_pits.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "support/game_fixture.hpp"

namespace cp::test {

/// Values of a coin template.
struct CoinRecipe {
    std::string tag = "CoinStandard";
    int pointValue = 1;
    int xPValue = 1;
    float bitcoinValue = 0;
    int coinType = 0;
    /// With a body the physics moves the coin; without, it stays where it is placed.
    bool body = false;
};

struct PrizeRecipe {
    std::string tag = "Amethyst";
    int pointValue = 2;
    int xPValue = 3;
    bool body = false;
    bool dropSound = true;
};

struct SmallBoard : ::testing::Test {
    static constexpr float kFrame = 0.02f;
    static constexpr Vec3 kTapZoneCentre{-1, 3, 0};
    static constexpr Vec3 kTapZoneSize{0.4f, 2, 4};
    static constexpr float kPusherStartX = -4.5f;
    static constexpr float kPusherFarX = -2.5f;
    static constexpr Vec3 kWallRest{4, -2, 0};

    TestServices doubles;
    /// A test may put its own doubles here before `open`.
    PreferenceStore* prefs = &doubles.prefs;
    GameServiceClient* gameService = &doubles.gameService;
    std::unique_ptr<Engine> engine;
    /// Every sound played, in order.
    std::vector<AudioEvent> sounds;

    /// Scene values given to the hub and the inventory while the scene is built.
    std::function<void(GameManagerScript&, Inventory&)> tune;
    /// Pieces the scene is built with.
    std::vector<std::pair<TemplateRef, Vec3>> scenePieces;

    // Clips (name, length in seconds).
    ClipRef dropClip = clip("drop", 0.5f);
    ClipRef collectClip = clip("collect", 0.3f);
    ClipRef prizeCollectClip = clip("prizeCollect", 0.7f);
    ClipRef prizeCoinClip = clip("prizeCoin", 0.4f);
    ClipRef prizeLossClip = clip("prizeLoss", 0.6f);
    ClipRef coinLossClip = clip("coinLoss", 0.2f);
    ClipRef bigDropClip = clip("bigDrop", 0.8f);
    ClipRef prizeDropClip = clip("prizeDrop", 0.25f);
    ClipRef wallUpClip = clip("wallUp", 1.0f);
    ClipRef wallDownClip = clip("wallDown", 1.0f);

    // Effects, each tagged by what it is.
    TemplateRef collectEffect = marker("CollectEffect");
    TemplateRef lossEffect = marker("LossEffect");
    TemplateRef dropEffect = marker("DropEffect");
    TemplateRef showerEffect = marker("ShowerEffect");
    TemplateRef explosionTpl;
    TemplateRef bombTpl;

    // Pieces of the tables.
    TemplateRef coinTpl = coinTemplate({.body = true});
    TemplateRef wallCoinTpl = coinTemplate({.tag = "CoinWall", .body = true});
    TemplateRef prizeCoinTpl = coinTemplate({.tag = "CoinPrize", .body = true});
    TemplateRef bigCoinTpl;
    TemplateRef prizeTpl = prizeTemplate({.body = true});
    /// The coin table: plain coins drawn, wall, prize and big coins listed with weight 0.
    std::vector<Coin> coinTable;
    std::vector<Prize> prizeTable;

    SmallBoard();
    ~SmallBoard() override;

    static ClipRef clip(const std::string& name, float length);
    /// An empty object template with a tag.
    static TemplateRef marker(const std::string& tag);
    TemplateRef coinTemplate(const CoinRecipe& kind) const;
    TemplateRef prizeTemplate(const PrizeRecipe& kind) const;

    /// Builds the engine, opens the board and runs its first frame, as a launch does: a first play
    /// unless "firstPlay" is stored.
    void open();
    /// A first play (whatever was stored) with the information panel closed: taps on, time running.
    void play();
    void runFrames(int frames, float dt = kFrame);
    void runSeconds(double seconds, float dt = kFrame);
    /// Runs frames until game time has advanced to `t` (never backwards).
    void runUntil(double t, float dt = kFrame);
    double now() const;

    Scene& scene() const { return *engine->scene(); }
    GameObject& object(const std::string& name) const;
    GameManagerScript& hub() const;
    Inventory& inventory() const;
    CoinsManagerScript& coins() const;
    PrizesManagerScript& prizes() const;
    TapHereScript& tap() const;
    PusherScript& pusher() const;
    WallsScript& walls() const;
    GameObject& collector() const { return object("Collector"); }
    GameObject& pit() const { return object("PitLeft"); }
    GameObject& ground() const { return object("Ground"); }

    /// Creates a piece now; its first frame comes with the next frame.
    GameObject& place(const TemplateRef& tpl, Vec3 at, Quat rotation = {},
                      const std::function<void(GameObject&)>& configure = {});
    /// Places and runs one frame, so the piece has its references.
    GameObject& placeStarted(const TemplateRef& tpl, Vec3 at);
    /// Live objects with the tag, not counting those removed this frame.
    int count(const std::string& tag) const;
    std::vector<GameObject*> live(const std::string& tag) const;
    /// Plays of a clip so far.
    int played(const ClipRef& c) const;
    /// Presses the screen where the camera sees a world point.
    void pressAt(Vec3 world);
    /// Where a press at `world` meets the first solid body, as the tap zone's ray does.
    Vec3 hitPoint(Vec3 world) const;
    /// Whether `at` is a point the hub's random pick around the effect zone can give.
    bool inEffectZone(Vec3 at) const;

  private:
    void build(Scene& scene);
};

}  // namespace cp::test
