/*
 * Builds a small working board in code and gives tests the means to run it. The constructor
 * prepares piece templates and weighted tables; open() makes a new engine on the service doubles,
 * lets build() fill its single scene and records audio events in `sounds`; play() does this as a
 * first play and closes the information panel. Tests then step frames, place pieces and fetch
 * components by object name or from the hub. The accessors need an open board, and references into
 * one scene must not be used after the next open().
 */
#include "support/small_board.hpp"

#include "support/board_builder.hpp"

#include "core/scene_contract.hpp"
#include "online/achievements.hpp"
#include "persistence/regen_manager.hpp"
#include "persistence/save_manager.hpp"
#include "pieces/audio_manager.hpp"
#include "platform/camera.hpp"
#include "settings/panels.hpp"

namespace cp::test {

namespace {

// With a parent the centre is relative to it, otherwise it is a world position.
GameObject& box(Scene& scene, const std::string& name, Vec3 center, Vec3 size, GameObject* parent = nullptr) {
    GameObject& o = scene.createObject(name, parent);
    if (parent)
        o.setLocalPosition(center);
    else
        o.setPosition(center);
    o.addComponent<Collider>(ColliderShape::Box, size);
    return o;
}

}  // namespace

// Name and length are enough here, as the output is recorded and not heard. Each call makes a
// separate clip, and played() tells clips apart by identity, so two with the same name are counted
// separately.
ClipRef SmallBoard::clip(const std::string& name, float length) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->length = length;
    return c;
}

// Has no build step: what is made from it can be recognised by its tag, which is what count()
// looks for.
TemplateRef SmallBoard::marker(const std::string& tag) {
    auto t = std::make_shared<Template>();
    t->name = tag;
    t->tag = tag;
    return t;
}

TemplateRef SmallBoard::coinTemplate(const CoinRecipe& kind) const {
    auto t = std::make_shared<Template>();
    t->name = kind.tag;
    t->tag = kind.tag;
    t->rotation = Quat::axisAngle({0, 1, 0}, 30);
    // Copied into locals so that the build step captures the effects themselves and not the
    // fixture. A template therefore keeps the effects that were set when it was made.
    TemplateRef collect = collectEffect, loss = lossEffect;
    t->build = [kind, collect, loss](GameObject& root) {
        // Without a body the coin gets neither rigid body nor collider and stays where it is put,
        // while its script can still be called directly.
        if (kind.body) {
            root.addComponent<Rigidbody>(1.0f);
            addCoinCollider(root, 1.0f, 0.15f);
        }
        auto& coin = root.addComponent<CoinStandardScript>();
        coin.pointValue = kind.pointValue;
        coin.xPValue = kind.xPValue;
        coin.bitcoinValue = kind.bitcoinValue;
        coin.coinType = kind.coinType;
        coin.collectEffect = collect;
        coin.looseEffect = loss;
    };
    return t;
}

TemplateRef SmallBoard::prizeTemplate(const PrizeRecipe& kind) const {
    auto t = std::make_shared<Template>();
    t->name = kind.tag;
    t->tag = kind.tag;
    TemplateRef collect = collectEffect, loss = lossEffect, drop = dropEffect;
    // A null clip stands for a prize that lands without a sound of its own.
    ClipRef landing = kind.dropSound ? prizeDropClip : nullptr;
    t->build = [kind, collect, loss, drop, landing](GameObject& root) {
        if (kind.body) {
            root.addComponent<Rigidbody>(1.5f).continuousCollision = true;
            root.addComponent<Collider>(ColliderShape::Box, Vec3{0.8f, 0.4f, 0.8f});
        }
        auto& prize = root.addComponent<PrizeBasicScript>();
        prize.pointValue = kind.pointValue;
        prize.xPValue = kind.xPValue;
        prize.dropSound = landing;
        prize.dropEffect = drop;
        prize.collectEffect = collect;
        prize.looseEffect = loss;
    };
    return t;
}

SmallBoard::SmallBoard() {
    auto explosion = std::make_shared<Template>();
    explosion->name = "Explosion";
    explosion->tag = "Explosion";
    explosion->layer = kIgnoreRaycastLayer;
    explosion->build = [](GameObject& root) { root.addComponent<cp::Explosion>(); };
    explosionTpl = explosion;

    // The bomb's build step captures the explosion template, which is why that one is made first.
    auto bomb = std::make_shared<Template>();
    bomb->name = "Bomb";
    bomb->tag = "Bomb";
    bomb->build = [explosion](GameObject& root) {
        root.addComponent<Rigidbody>(2.0f);
        root.addComponent<Collider>(ColliderShape::Sphere, Vec3{0.6f, 0.6f, 0.6f});
        root.addComponent<BombScript>().explosion = explosion;
    };
    bombTpl = bomb;

    auto big = std::make_shared<Template>();
    big->name = "BigCoin";
    // The tag differs from the name, so count() and live() find big coins under "BitCoin".
    big->tag = "BitCoin";
    TemplateRef collect = collectEffect, loss = lossEffect;
    big->build = [collect, loss](GameObject& root) {
        root.addComponent<Rigidbody>(4.0f);
        addCoinCollider(root, 2.0f, 0.3f);
        auto& coin = root.addComponent<CoinStandardScript>();
        coin.pointValue = 3;
        coin.xPValue = 20;
        coin.bitcoinValue = 0.5f;
        coin.collectEffect = collect;
        coin.looseEffect = loss;
        root.addComponent<BigCoinScript>();
    };
    bigCoinTpl = big;

    // The plain coin has weight 10 and the others 0, so a weighted draw gives plain coins unless a
    // test changes the rows.
    coinTable = {Coin("plain", coinTpl, 10), Coin("wall", wallCoinTpl, 0), Coin("prize", prizeCoinTpl, 0),
                 Coin("big", bigCoinTpl, 0)};
    prizeTable = {Prize("amethyst", prizeTpl, 1)};
}

// The engine's audio output and scene builder both hold `this`. Ending the engine here, before any
// member is destroyed, means a late callback still finds the fixture whole.
SmallBoard::~SmallBoard() {
    engine.reset();
}

void SmallBoard::build(Scene& scene) {
    GameObject& camera = scene.createObject("Main Camera");
    camera.setTag("MainCamera");
    camera.setPosition({12, 4, 0});
    // Aimed at the tap zone's centre, so a press there falls in the middle of the picture.
    camera.setRotation(lookRotation(kTapZoneCentre - camera.position()));
    camera.addComponent<Camera>().fieldOfView = 60;

    GameObject& audioHolder = scene.createObject("AudioManager");
    audioHolder.setTag("AudioManager");
    audioHolder.addComponent<AudioSource>();
    auto& audio = audioHolder.addComponent<AudioManager>();
    // These are the fixture's own clip objects, which lets played() match a recorded event to the
    // clip a test names.
    audio.dropSound = dropClip;
    audio.collectSound = collectClip;
    audio.prizeCollectSound = prizeCollectClip;
    audio.prizeCoinCollectSound = prizeCoinClip;
    audio.prizeLooseSound = prizeLossClip;
    audio.coinLooseSound = coinLossClip;
    audio.BitcoinDrop = bigDropClip;

    // The parts not named keep their defaults, which are all on; the dereferences below rely on
    // that.
    BuiltBoard built = buildController(scene, {.coins = coinTable, .prizes = prizeTable});
    GameManagerScript& hub = *built.hub;
    Inventory& inventory = *built.inventory;
    PublicObjects& shared = *built.publicObjects;
    auto& info = built.controller->addComponent<ToggleInfo>();

    hub.useSave = true;
    hub.tuning.startingCoin = 10;
    hub.manageXP = true;
    hub.XpPerLevel = {0, 100, 200};
    hub.tuning.regenOfflineSpeed = 60;
    hub.tuning.regenOfflineMaxCoin = 50;
    // No regeneration during play unless a test asks for it.
    hub.tuning.regenOnlineSpeed = 30;
    hub.tuning.regenOnlineMaxCoin = 0;
    hub.bigCoinGo = bigCoinTpl;
    hub.tuning.bigCoinPower = 50;
    hub.tuning.bigCoinRadius = 3;
    hub.wallUpSound = wallUpClip;
    hub.wallDownSound = wallDownClip;
    auto& bar = scene.createObject("XpBar").addComponent<Image>();
    bar.filled = true;
    hub.loadingBar = &bar;

    // The top of the ground is at y = 0 (-0.5 + 1/2), and it spans x from -6 to 6 and z from -3 to
    // 3. The collector below begins at x = 6 and the pits at z = -3 and 3, so a piece pushed over
    // an edge falls towards one of them.
    hub.ground = &box(scene, "Ground", {0, -0.5f, 0}, {12, 1, 6});
    GameObject& pusher = box(scene, "Pusher", {kPusherStartX, 0.5f, 0}, {2, 1, 5.8f});
    pusher.addComponent<Rigidbody>(50.0f, /*kinematic=*/true);
    hub.board.pusher = &pusher.addComponent<PusherScript>();
    hub.pusher = &pusher;
    GameObject& far = scene.createObject("PusherMaxDist");
    far.setPosition({kPusherFarX, 0.5f, 0});
    far.addComponent<PusherMaxDistScript>();

    // The two sides are children placed relative to this object, so moving it carries both.
    GameObject& walls = scene.createObject("Walls");
    walls.setPosition(kWallRest);
    box(scene, "WallLeft", {0, 0, -3.2f}, {4, 2, 0.2f}, &walls);
    box(scene, "WallRight", {0, 0, 3.2f}, {4, 2, 0.2f}, &walls);
    walls.addComponent<AudioSource>();
    hub.board.walls = &walls.addComponent<WallsScript>();
    hub.walls = &walls;

    GameObject& tapZone = box(scene, "TapZone", kTapZoneCentre, kTapZoneSize);
    tapZone.setTag("TapZone");
    tapZone.addComponent<AudioSource>();
    auto& tap = tapZone.addComponent<TapHereScript>();
    hub.tapHereZone = &tapZone;

    box(scene, "Collector", {7.5f, -3, 0}, {3, 1, 8}).addComponent<CoinCollectorScript>();
    box(scene, "PitLeft", {0, -3, -5}, {14, 1, 4}).addComponent<CoinDestroyerScript>();
    box(scene, "PitRight", {0, -3, 5}, {14, 1, 4}).addComponent<CoinDestroyerScript>();

    GameObject& effectZone = scene.createObject("EffectZone");
    effectZone.setPosition({6, 0.5f, 0});
    effectZone.addComponent<Collider>(ColliderShape::Box, Vec3{1, 0.4f, 2}, /*trigger=*/true);
    effectZone.addComponent<EffectZoneScript>();
    hub.effectZone = &effectZone;
    GameObject& showerZone = scene.createObject("ShowerZone");
    showerZone.setPosition({-1, 6, 0});
    showerZone.setLayer(kIgnoreRaycastLayer);
    showerZone.addComponent<Collider>(ColliderShape::Box, Vec3{1, 0.5f, 2}, /*trigger=*/true);
    shared.ShowerZone = &showerZone;
    shared.ShowerEffect = showerEffect;
    shared.nuke = bombTpl;

    GameObject& moreDrops = scene.createObject("MoreDrops");
    moreDrops.setActive(false);
    tap.MoreDrops = &moreDrops;
    GameObject& tapJoy = scene.createObject("MoreDropsTapJoy");
    tapJoy.setActive(false);
    tap.MoreDropsTapJoy = &tapJoy;
    // Counted from 1 because the number is both part of the name and the value given to the
    // indicator.
    for (int i = 1; i <= 4; ++i) {
        GameObject& light = scene.createObject("TapAction" + std::to_string(i));
        light.addComponent<Image>();
        auto& indicator = light.addComponent<TapActions>();
        indicator.tapActionsEnable = i;
        indicator.tapScript = &tapZone;
    }

    GameObject& panel = scene.createObject("InfoPanel");
    info.info = &panel;
    info.burst = &scene.createObject("InfoBurst", &panel);
    // The buttons are seven separate fields; collecting their addresses lets one loop fill them,
    // Button1 with "Control1" up to Button7 with "Control7".
    GameObject** controls[] = {&info.Button1, &info.Button2, &info.Button3, &info.Button4,
                               &info.Button5, &info.Button6, &info.Button7};
    for (int i = 0; i < 7; ++i) *controls[i] = &scene.createObject("Control" + std::to_string(i + 1));
    // `info` refers to a component on the controller, not to a local object, so the handler stays
    // valid after build() returns. play() presses this button by its name.
    scene.createObject("CloseInfoButton", &panel).addComponent<Button>().onClick = [&info] { info.Close(); };

    // Runs after the defaults above are set, so a test's values win, and before the scene's pieces
    // are placed and the first frame is run.
    if (tune) tune(hub, inventory);
    for (auto& [tpl, at] : scenePieces) scene.instantiate(*tpl, at, tpl->rotation);
}

// The preferences and game service are the fixture's own and outlast the engine, so a second
// open() acts like a restart that finds what the last run stored.
void SmallBoard::open() {
    Services s = doubles.services();
    s.prefs = prefs;
    s.gameService = gameService;
    // The old engine ends before the new one is made; assignment alone would build the new one
    // while the old still ran. Clearing the sounds afterwards also drops those recorded during the
    // shutdown.
    engine.reset();
    sounds.clear();
    engine = std::make_unique<Engine>(
        s, std::vector<SceneEntry>{{"small board", [this](Scene& sc) { build(sc); }}});
    // Connected before the scene opens, so sounds played while it starts are recorded too.
    engine->audio().setOutput([this](const AudioEvent& e) { sounds.push_back(e); }, [](ObjectId) {});
    engine->openScene(0);
    engine->frame(kFrame);
}

void SmallBoard::play() {
    // Preferences survive between runs, so a stored mark from an earlier one has to go or the
    // panel might not be open to close.
    prefs->remove("firstPlay");
    open();
    EXPECT_TRUE(pressButton(scene(), "CloseInfoButton")) << "not a first play";
}

void SmallBoard::runFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) engine->frame(dt);
}

void SmallBoard::runSeconds(double seconds, float dt) {
    // The half rounds to the nearest frame: 0.1 s at 0.02 s a frame gives 5.5, cut to 5. Plain
    // truncation could lose a frame when the quotient comes out just under 5.
    runFrames(static_cast<int>(seconds / dt + 0.5), dt);
}

// `t` is a point on the engine's clock, not a duration, so callers add to now(). With frames of
// 0.02 s and t = 1, stepping stops once the clock reaches 0.99; a time already past runs no frame.
// The clock must be advancing, or the loop does not end.
void SmallBoard::runUntil(double t, float dt) {
    // Half a frame of slack keeps float sums from adding a frame.
    while (now() < t - dt / 2) engine->frame(dt);
}

double SmallBoard::now() const {
    return engine->time().time;
}

GameObject& SmallBoard::object(const std::string& name) const {
    GameObject* o = scene().findByName(name);
    if (!o) ADD_FAILURE() << "no object " << name;
    // The failure is recorded, and the hub object is returned so that the reference still refers
    // to something.
    return o ? *o : *contract::hubObject(scene());
}

// Looked up on each call and not stored, so after a reopen the answer comes from the current
// scene.
GameManagerScript& SmallBoard::hub() const {
    return *contract::onHub<GameManagerScript>(scene());
}
Inventory& SmallBoard::inventory() const {
    return *contract::onHub<Inventory>(scene());
}
CoinsManagerScript& SmallBoard::coins() const {
    return *contract::onHub<CoinsManagerScript>(scene());
}
PrizesManagerScript& SmallBoard::prizes() const {
    return *contract::onHub<PrizesManagerScript>(scene());
}
TapHereScript& SmallBoard::tap() const {
    return *object("TapZone").getComponent<TapHereScript>();
}
PusherScript& SmallBoard::pusher() const {
    return *object("Pusher").getComponent<PusherScript>();
}
WallsScript& SmallBoard::walls() const {
    return *object("Walls").getComponent<WallsScript>();
}

GameObject& SmallBoard::place(const TemplateRef& tpl, Vec3 at, Quat rotation,
                              const std::function<void(GameObject&)>& configure) {
    return scene().instantiate(*tpl, at, rotation, configure);
}

GameObject& SmallBoard::placeStarted(const TemplateRef& tpl, Vec3 at) {
    GameObject& o = place(tpl, at, tpl->rotation);
    // One frame lets the piece's scripts start before a test calls them. The rest of the board
    // moves on by that frame as well, and a piece with a body may already have begun to fall.
    runFrames(1);
    return o;
}

int SmallBoard::count(const std::string& tag) const {
    return static_cast<int>(live(tag).size());
}

std::vector<GameObject*> SmallBoard::live(const std::string& tag) const {
    return scene().findAllWithTag(tag);
}

int SmallBoard::played(const ClipRef& c) const {
    int n = 0;
    for (const AudioEvent& e : sounds) n += e.clip == c;
    return n;
}

void SmallBoard::pressAt(Vec3 world) {
    // Goes through the main camera, so the press takes the same way as a player's. Run a frame
    // afterwards for the board to act on it.
    Vec3 pixel = Camera::main(scene())->worldToScreenPoint(world, engine->screen());
    engine->input().pressPointer({pixel.x, pixel.y});
}

// Finds what a press aimed at `world` would meet first, which can be a collider nearer to the
// camera than that point. If nothing lies within 100 units, the test fails and the origin is
// returned.
Vec3 SmallBoard::hitPoint(Vec3 world) const {
    Camera* camera = Camera::main(scene());
    Vec3 pixel = camera->worldToScreenPoint(world, engine->screen());
    auto hit =
        scene().physics().raycast(camera->screenPointToRay({pixel.x, pixel.y}, engine->screen()), 100.0f);
    if (!hit) {
        ADD_FAILURE() << "nothing under the press";
        return {};
    }
    return hit->point;
}

bool SmallBoard::inEffectZone(Vec3 at) const {
    const GameObject& zone = object("EffectZone");
    const Vec3 size = zone.getComponent<Collider>()->bounds().size(), d = at - zone.position();
    return std::fabs(d.x) <= size.x && std::fabs(d.y) <= size.y && std::fabs(d.z) <= size.z;
}

}  // namespace cp::test
