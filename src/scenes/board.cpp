#include "scenes/board.hpp"

#include <string>

#include "board/pusher.hpp"
#include "board/tap_here.hpp"
#include "board/walls.hpp"
#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "online/achievements.hpp"
#include "persistence/regen_manager.hpp"
#include "persistence/save_manager.hpp"
#include "pieces/blasts.hpp"
#include "pieces/collector.hpp"
#include "pieces/piece_tables.hpp"
#include "platform/audio.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/renderable.hpp"
#include "scenes/catalogue.hpp"
#include "scenes/hud.hpp"
#include "scenes/sounds.hpp"
#include "settings/audio_manager.hpp"
#include "settings/panels.hpp"
#include "settings/settings_widgets.hpp"

namespace cp {

const BoardLayout& boardLayout() {
    static const BoardLayout layout;
    return layout;
}

void ShowWhenRaised::start() {
    restY_ = gameObject().position().y;
}

void ShowWhenRaised::update() {
    const bool show = gameObject().position().y > restY_ + 0.5f;
    if (shown_ == static_cast<int>(show)) return;
    shown_ = static_cast<int>(show);
    for (MeshRenderer* r : gameObject().getComponentsInChildren<MeshRenderer>()) r->visible = show;
}

void KillVolume::onContact(GameObject& other) {
    if (other.pendingRemoval()) return;
    ++escaped_;
    services().log->warning("A piece left the machine: " + other.tag());
    scene().destroy(other);
}

namespace {

constexpr Color rgb(float r, float g, float b, float a = 1) {
    return {r, g, b, a};
}

/// A static, drawn box.
GameObject& solidBox(Scene& scene, const std::string& name, Vec3 center, Vec3 size, Color color,
                     GameObject* parent = nullptr) {
    GameObject& o = scene.createObject(name, parent);
    o.setPosition(center);
    o.addComponent<Collider>(ColliderShape::Box, size);
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = MeshKind::Box;
    r.size = size;
    r.color = color;
    return o;
}

/// An invisible volume whose collider only gives it a size.
GameObject& zone(Scene& scene, const std::string& name, Vec3 center, Vec3 size) {
    GameObject& o = scene.createObject(name);
    o.setPosition(center);
    o.addComponent<Collider>(ColliderShape::Box, size, /*trigger=*/true);
    o.setLayer(kIgnoreRaycastLayer);
    return o;
}

void buildMachine(Scene& scene, GameManagerScript& hub, const GameSounds& sounds) {
    const BoardLayout& L = boardLayout();
    const float length = L.groundFrontX - L.groundBackX;
    const float midX = (L.groundFrontX + L.groundBackX) / 2;

    // Ground plate: its top is y = 0.
    // Thick, so that a crowd of suddenly enlarged coins is pushed out upwards, never through it.
    hub.ground = &solidBox(scene, "Ground", {midX, -1.5f, 0}, {length, 3.0f, 2 * L.halfWidth},
                           rgb(0.13f, 0.30f, 0.45f));

    // Pusher, driven by position; its far point is the marker.
    GameObject& pusher =
        solidBox(scene, "Pusher", {L.pusherStartX, L.pusherHeight / 2, 0},
                 {L.pusherLength, L.pusherHeight, 2 * L.halfWidth - 0.1f}, rgb(0.75f, 0.75f, 0.8f));
    pusher.addComponent<Rigidbody>(50.0f, /*kinematic=*/true);
    pusher.addComponent<PusherScript>();
    hub.pusher = &pusher;
    GameObject& marker = scene.createObject("PusherMaxDist");
    marker.setPosition({L.pusherMaxX, L.pusherHeight / 2, 0});
    marker.addComponent<PusherMaxDistScript>();

    // Back cover over the pusher: pieces riding the plate are scraped off when it retracts.
    float coverFront = L.pusherStartX + L.pusherLength / 2 - 0.05f;
    solidBox(scene, "BackCover", {(L.groundBackX + coverFront) / 2, L.pusherHeight + 1.6f, 0},
             {coverFront - L.groundBackX, 3.0f, 2 * L.halfWidth + 0.4f}, rgb(0.20f, 0.22f, 0.30f));

    // Fixed rails along the back half of each side.
    for (float side : {-1.0f, 1.0f}) {
        float railLength = L.railFrontX - L.groundBackX;
        solidBox(scene, side < 0 ? "RailLeft" : "RailRight",
                 {(L.groundBackX + L.railFrontX) / 2, 0.75f, side * (L.halfWidth + 0.1f)},
                 {railLength, 1.5f, 0.2f}, rgb(0.55f, 0.45f, 0.25f));
    }

    // Side walls that rise when a wall coin is collected; at rest they sit below the board.
    GameObject& walls = scene.createObject("Walls");
    walls.setPosition({(L.railFrontX + L.groundFrontX) / 2 - 0.5f, -4.0f, 0});
    float wallLength = L.groundFrontX - L.railFrontX + 1.0f;
    for (float side : {-1.0f, 1.0f}) {
        GameObject& w = solidBox(scene, side < 0 ? "WallLeft" : "WallRight", {0, 0, 0},
                                 {wallLength, 4.0f, 0.2f}, rgb(0.25f, 0.85f, 0.35f, 0.85f), &walls);
        w.setLocalPosition({0, 0, side * (L.halfWidth + 0.2f)});
    }
    walls.addComponent<ShowWhenRaised>();
    auto& wallAudio = walls.addComponent<AudioSource>();
    wallAudio.playOnAwake = false;
    walls.addComponent<WallsScript>();
    hub.walls = &walls;
    hub.wallUpSound = sounds.wallUp;
    hub.wallDownSound = sounds.wallDown;

    // Tap zone: a tall slab above the back of the board, facing the camera.
    GameObject& tapZone = scene.createObject("TapZone");
    tapZone.setTag("TapZone");
    tapZone.setPosition(L.tapZoneCenter);
    tapZone.addComponent<Collider>(ColliderShape::Box, L.tapZoneSize);
    auto& tapLook = tapZone.addComponent<MeshRenderer>();
    tapLook.mesh = MeshKind::Box;
    tapLook.size = L.tapZoneSize;
    tapLook.color = rgb(0.4f, 0.8f, 1.0f, 0.12f);
    tapZone.addComponent<AudioSource>().playOnAwake = false;
    tapZone.addComponent<TapHereScript>();
    hub.tapHereZone = &tapZone;
    hub.tapEmptySound = sounds.tapEmpty;

    // Collector below the front edge, side pits below the sides.
    GameObject& collector = solidBox(scene, "Collector", {L.groundFrontX + 1.4f, -3.5f, 0},
                                     {2.8f, 1.6f, 2 * L.halfWidth}, rgb(0.55f, 0.43f, 0.14f));
    collector.addComponent<CoinCollectorScript>();
    for (float side : {-1.0f, 1.0f}) {
        float pitWidth = 4.0f;
        float pitLength = L.groundFrontX + 2.8f - L.groundBackX;
        GameObject& pit =
            solidBox(scene, side < 0 ? "PitLeft" : "PitRight",
                     {L.groundBackX + pitLength / 2, -3.5f, side * (L.halfWidth + pitWidth / 2)},
                     {pitLength, 1.6f, pitWidth}, rgb(0.30f, 0.08f, 0.10f));
        pit.addComponent<CoinDestroyerScript>();
    }

    // The cabinet's glass: whatever a blast throws high falls back into the pits or the collector.
    // The lid is well above where the big coin and the bomb are dropped.
    const float glassHeight = 18.0f, glassBottom = -3.3f;
    const float pitOuter = L.halfWidth + 4.0f;
    const float frontX = L.groundFrontX + 2.8f;
    auto glass = [&](const char* name, Vec3 center, Vec3 size) {
        GameObject& o = scene.createObject(name);
        o.setPosition(center);
        o.addComponent<Collider>(ColliderShape::Box, size);
        // Taps see through it.
        o.setLayer(kIgnoreRaycastLayer);
    };
    float glassMidY = glassBottom + glassHeight / 2;
    float glassLength = frontX - L.groundBackX + 0.4f;
    float glassMidX = (frontX + L.groundBackX) / 2;
    glass("GlassLeft", {glassMidX, glassMidY, -pitOuter - 0.1f}, {glassLength, glassHeight, 0.2f});
    glass("GlassRight", {glassMidX, glassMidY, pitOuter + 0.1f}, {glassLength, glassHeight, 0.2f});
    glass("GlassBack", {L.groundBackX - 0.1f, glassMidY, 0}, {0.2f, glassHeight, 2 * pitOuter});
    glass("GlassFront", {frontX + 0.1f, glassMidY, 0}, {0.2f, glassHeight, 2 * pitOuter});
    glass("GlassTop", {glassMidX, glassBottom + glassHeight, 0}, {glassLength, 0.2f, 2 * pitOuter});

    GameObject& kill = scene.createObject("KillVolume");
    kill.setPosition({0, L.killDepth, 0});
    kill.addComponent<Collider>(ColliderShape::Box, Vec3{400, 2, 400});
    kill.addComponent<KillVolume>();

    GameObject& effectZone = zone(scene, "EffectZone", {L.groundFrontX, 0.6f, 0}, {1.0f, 0.4f, 2.5f});
    effectZone.addComponent<EffectZoneScript>();
    hub.effectZone = &effectZone;

    // Decorations that bob and spin above the machine.
    for (float side : {-1.0f, 1.0f}) {
        GameObject& deco = scene.createObject(side < 0 ? "DecorationLeft" : "DecorationRight");
        deco.setPosition({-6.0f, 5.2f, side * 2.2f});
        deco.setRotation(Quat::axisAngle({1, 0, 0}, 90) * Quat::identity());
        auto& r = deco.addComponent<MeshRenderer>();
        r.mesh = MeshKind::Coin;
        r.size = {1.4f, 0.2f, 1.4f};
        r.color = rgb(0.97f, 0.58f, 0.10f);
        r.detail = rgb(1, 0.95f, 0.8f);
        r.mark = 15;
        auto& f = deco.addComponent<Flotate>();
        f.bobOffset = side < 0 ? 0.0f : 1.0f;
        f.PrimaryRot = 60.0f;
    }
    GameObject& sign = scene.createObject("Sign");
    sign.setPosition({-7.5f, 4.2f, 0});
    auto& signLook = sign.addComponent<MeshRenderer>();
    signLook.mesh = MeshKind::Gem;
    signLook.size = {1.2f, 1.0f, 1.2f};
    signLook.color = rgb(0.47f, 0.38f, 0.82f);
    sign.addComponent<Turn_Move>().TurnY = 45.0f;
}

/// Pieces the machine is built with: a primed board, as players expect of a coin pusher.
void primeBoard(Scene& scene, const Catalogue& catalogue) {
    const BoardLayout& L = boardLayout();
    Random& random = *scene.services().random;
    auto coinByTag = [&](std::string_view tag) -> TemplateRef {
        for (auto& [kind, tpl] : catalogue.coins)
            if (kind.tag == tag) return tpl;
        return nullptr;
    };
    const char* mix[] = {"CoinStandard", "CoinStandard", "DogeCoin",     "CoinStandard",
                         "BlackCoin",    "LiteCoin",     "CoinStandard", "Dash"};
    int n = 0;
    const float pitch = 1.04f;
    for (int layer = 0; layer < 2; ++layer) {
        float offset = layer == 0 ? 0.0f : pitch / 2;
        for (float x = L.pusherMaxX + L.pusherLength / 2 + 0.6f + offset; x < L.groundFrontX - 0.6f;
             x += pitch) {
            for (float z = -L.halfWidth + 0.55f + offset; z < L.halfWidth - 0.5f; z += pitch) {
                if (layer == 1 && random.range(0.0f, 1.0f) < 0.35f) continue;
                TemplateRef tpl = coinByTag(mix[n++ % 8]);
                float y = kCoinThickness / 2 + layer * kCoinThickness + 0.002f;
                scene.instantiate(*tpl, {x, y, z}, Quat::axisAngle({0, 1, 0}, random.range(0.0f, 360.0f)));
            }
        }
    }
    // Two prizes near the edge to show what can be won.
    scene.instantiate(*catalogue.prizes[0].second, {L.groundFrontX - 2.0f, 0.3f, -1.2f}, Quat{});
    scene.instantiate(*catalogue.prizes[4].second, {L.groundFrontX - 2.6f, 0.3f, 1.4f}, Quat{});
}

}  // namespace

void buildBoardOne(Scene& scene) {
    const BoardLayout& L = boardLayout();
    static const GameSounds sounds = makeGameSounds();
    Catalogue catalogue = makeCatalogue();

    // Camera first: its placement depends on the screen's shape only.
    GameObject& cameraObject = scene.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.setPosition(L.cameraPosition);
    cameraObject.setRotation(lookRotation(L.cameraTarget - L.cameraPosition));
    cameraObject.addComponent<Camera>().fieldOfView = L.cameraFov;
    cameraObject.addComponent<CameraRatio>();

    GameObject& audioHolder = scene.createObject("AudioManager");
    audioHolder.setTag("AudioManager");
    audioHolder.addComponent<AudioSource>();
    // Plays at the stored volume once the inventory has loaded it.
    audioHolder.addComponent<Volume>();
    auto& audio = audioHolder.addComponent<AudioManager>();
    audio.dropSound = sounds.coinDrop;
    audio.collectSound = sounds.coinCollect;
    audio.prizeCollectSound = sounds.prizeCollect;
    audio.prizeCoinCollectSound = sounds.prizeCoinCollect;
    audio.prizeLooseSound = sounds.prizeLoss;
    audio.coinLooseSound = sounds.coinLoss;
    audio.Explosion = sounds.explosion;
    audio.BitcoinDrop = sounds.bigCoinDrop;

    GameObject& controller = scene.createObject("GameController");
    controller.setTag("GameController");
    auto& hub = controller.addComponent<GameManagerScript>();
    auto& inventory = controller.addComponent<Inventory>();
    auto& publicObjects = controller.addComponent<PublicObjects>();
    auto& coins = controller.addComponent<CoinsManagerScript>();
    auto& prizes = controller.addComponent<PrizesManagerScript>();
    controller.addComponent<SaveManagerScript>();
    controller.addComponent<RegenManagerScript>();
    controller.addComponent<Achievements>();

    // Tuning values of board 1.
    hub.groundBounciness = 0.0f;
    hub.bigCoinPower = 400.0f;
    hub.bigCoinRadius = 4.0f;
    hub.useSave = true;
    hub.startingCoin = 250;
    hub.manageXP = true;
    hub.regenOfflineSpeed = 60;
    hub.regenOfflineMaxCoin = 50;
    hub.regenOnlineSpeed = 11;
    hub.regenOnlineMaxCoin = 10;
    hub.jokerCoinNumber = 2;
    hub.showerCoinNumber = 6;
    hub.wallDuration = 8.0f;
    hub.wallSpeed = 3.0f;
    hub.expanderMultiplicator = 1.5f;
    hub.multiplValueDuration = 6.0f;
    hub.XpPerLevel = {0, 100, 250, 500, 800, 1200, 1700, 2300, 3000, 4000, 5500, 7500, 10000};
    hub.bigCoinGo = catalogue.bigCoin;
    inventory.BuyMoreDropsPrice = 3;
    inventory.BuyMoreWalltimePrice = 8;
    inventory.BuyBombPrice = 10;
    inventory.BuyQuickerDropsPrice = 5;
    inventory.BuyMoreCoinsInCoinshowerPrice = 10;
    inventory.BuyMoreXpPerCoinPrice = 8;

    for (auto& [kind, tpl] : catalogue.coins) coins.coinS.emplace_back(kind.tag, tpl, kind.weight);
    coins.coinS.emplace_back("BigCoin", catalogue.bigCoin, 0.0f);
    for (auto& [kind, tpl] : catalogue.prizes) prizes.prizeS.emplace_back(kind.tag, tpl, kind.weight);

    buildMachine(scene, hub, sounds);

    GameObject& showerZone =
        zone(scene, "ShowerZone", {L.tapZoneCenter.x + 0.3f, 7.0f, 0}, {1.0f, 0.5f, 2.4f});
    publicObjects.nuke = catalogue.bomb;
    publicObjects.ShowerZone = &showerZone;
    publicObjects.ShowerEffect = catalogue.effects.shower;

    Hud hud = buildHud(scene, hub, inventory);
    publicObjects.TimeLeft = hud.timeLeft;

    primeBoard(scene, catalogue);
}

void buildSplash(Scene& scene) {
    GameObject& cameraObject = scene.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.setPosition({0, 2, -8});
    cameraObject.addComponent<Camera>();
    GameObject& logo = scene.createObject("Logo");
    logo.setPosition({0, 2, 0});
    logo.setRotation(Quat::axisAngle({1, 0, 0}, 90));
    auto& r = logo.addComponent<MeshRenderer>();
    r.mesh = MeshKind::Coin;
    r.size = {3, 0.4f, 3};
    r.color = {0.97f, 0.58f, 0.10f, 1};
    r.detail = {1, 0.95f, 0.8f, 1};
    r.mark = 15;
    logo.addComponent<Turn_Move>().TurnY = 90;

    GameObject& title = scene.createObject("Title");
    auto& label = title.addComponent<Label>();
    label.text = "CRYPTO COIN PUSHER";
    label.fontSize = 80;
    label.rect = {0, 1300, 1080, 120};
    label.color = {1, 0.85f, 0.3f, 1};
    GameObject& splash = scene.createObject("Splash");
    splash.addComponent<SplashScreen>().sceneToLoad = kBoardOneScene;
}

std::vector<SceneEntry> gameScenes() {
    return {{"Splash", buildSplash}, {"Board1", buildBoardOne}};
}

}  // namespace cp
