#include "scenes/board.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "board/pusher.hpp"
#include "board/tap_here.hpp"
#include "board/walls.hpp"
#include "core/game_manager.hpp"
#include "core/piece_tables.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "online/achievements.hpp"
#include "persistence/regen_manager.hpp"
#include "persistence/save_manager.hpp"
#include "pieces/audio_manager.hpp"
#include "pieces/blasts.hpp"
#include "pieces/collector.hpp"
#include "pieces/decorations.hpp"
#include "pieces/side_pits.hpp"
#include "platform/audio.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/renderable.hpp"
#include "scenes/cabinet_lights.hpp"
#include "scenes/catalogue.hpp"
#include "scenes/hud.hpp"
#include "scenes/level_select.hpp"
#include "scenes/online_screens.hpp"
#include "scenes/save_notice.hpp"
#include "scenes/sounds.hpp"
#include "scenes/tap_cue.hpp"
#include "scenes/tray_pile.hpp"
#include "settings/panels.hpp"
#include "settings/settings_widgets.hpp"

namespace cp {

void ShowWhenRaised::start() {
    restY_ = gameObject().position().y;
}

void ShowWhenRaised::update() {
    const bool show = gameObject().position().y > restY_ + 0.5f;
    if (shown_ == static_cast<int>(show)) return;
    shown_ = static_cast<int>(show);
    for (MeshRenderer* r : gameObject().getComponentsInChildren<MeshRenderer>()) r->visible = show;
}

namespace {

/// Whether a piece centred at `p` sits inside one of the board's posts or blocks.
bool insideFixture(const BoardLayout& L, Vec3 p) {
    for (const Peg& peg : L.pegs)
        if (p.y < peg.height + 0.1f && std::hypot(p.x - peg.x, p.z - peg.z) < peg.diameter / 2 + 0.2f)
            return true;
    for (const Obstacle& o : L.obstacles) {
        const float inscribed = std::min(o.size.x, o.size.z) / 2;
        if (p.y < o.center.y + o.size.y / 2 + 0.1f &&
            std::hypot(p.x - o.center.x, p.z - o.center.z) < inscribed + 0.2f)
            return true;
    }
    return false;
}

}  // namespace

void FitRestoredPieces::start() {
    auto* hub = getComponent<GameManagerScript>();
    if (!layout || !hub) return;
    const BoardLayout& L = *layout;
    const float reach = L.halfWidth - 0.55f;
    for (GameObject* piece : hub->FindAllCoinsAndPrizesOnTheGround()) {
        Vec3 p = piece->position();
        // No floor under it at all: its whole footprint is past the plate's edges. A piece that only
        // hangs over an edge, as it was saved, is left to fall where it would have fallen.
        constexpr float kFootprint = 0.5f;
        const bool offBoard = std::fabs(p.z) > L.halfWidth + kFootprint || p.x < L.groundBackX ||
                              p.x > L.groundFrontX + kFootprint;
        // Up in the cabinet's back, above the plate and under the hood: a coin a snapshot kept
        // lodged on the cover's old flat top.
        const bool inCover = p.x < L.pusherStartX + L.pusherLength / 2 && p.y > L.pusherHeight + 0.5f;
        if (!offBoard && !inCover && !insideFixture(L, p)) continue;
        p.z = std::clamp(p.z, -reach, reach);
        p.x = std::clamp(p.x, L.pusherMaxX + L.pusherLength / 2 + 0.6f, L.groundFrontX - 0.8f);
        // Dropped in a column above the pile so that moved pieces never start inside each other.
        p.y = 1.5f + 0.4f * static_cast<float>(moved_);
        piece->setPosition(p);
        ++moved_;
    }
    if (moved_ > 0)
        services().log().info("Moved " + std::to_string(moved_) + " restored pieces onto " + scene().name());
}

void KillVolume::onContact(GameObject& other) {
    if (other.pendingRemoval()) return;
    ++escaped_;
    // Where it went down tells which wall of the cabinet let it through.
    const Vec3 at = other.position();
    char where[96];
    std::snprintf(where, sizeof where, " near (%.1f, %.1f)", static_cast<double>(at.x),
                  static_cast<double>(at.z));
    services().log().warning("A piece left the machine: " + other.tag() + where);
    scene().destroy(other);
}

namespace {

constexpr float kRadians = 3.14159265f / 180.0f;
// Steep enough for the hood's friction to hold nothing, low enough to leave the decorations in view.
constexpr float kHoodSlope = 12.0f;

/// The height of the back cover's sloping top at `x`.
float hoodHeightAt(const BoardLayout& L, float x) {
    const float coverFront = L.pusherStartX + L.pusherLength / 2 - 0.05f;
    return L.pusherHeight + 3.04f + (coverFront - x) * std::tan(kHoodSlope * kRadians);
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

void buildMachine(Scene& scene, const BoardLayout& L, GameManagerScript& hub, const GameSounds& sounds) {
    const float length = L.groundFrontX - L.groundBackX;
    const float midX = (L.groundFrontX + L.groundBackX) / 2;

    // Ground plate: its top is y = 0.
    // Thick, so that a crowd of suddenly enlarged coins is pushed out upwards, never through it.
    // Only its top is drawn: below the front edge the player sees the tray, not a wall of plate.
    GameObject& ground =
        solidBox(scene, "Ground", {midX, -1.5f, 0}, {length, 3.0f, 2 * L.halfWidth}, L.groundColor);
    auto* groundLook = ground.getComponent<MeshRenderer>();
    groundLook->size = {length, 0.35f, 2 * L.halfWidth};
    groundLook->offset = {0, 1.5f - 0.175f, 0};
    hub.ground = &ground;
    // A polished lip marks the edge that pays.
    GameObject& lip = scene.createObject("FrontEdge");
    lip.setPosition({L.groundFrontX - 0.04f, -0.12f, 0});
    auto& lipLook = lip.addComponent<MeshRenderer>();
    lipLook.size = {0.1f, 0.26f, 2 * L.halfWidth + 0.1f};
    lipLook.color = {0.85f, 0.86f, 0.9f, 1};
    lipLook.metallic = 1;
    lipLook.castsShadow = false;

    // Pusher, driven by position; its far point is the marker.
    GameObject& pusher =
        solidBox(scene, "Pusher", {L.pusherStartX, L.pusherHeight / 2, 0},
                 {L.pusherLength, L.pusherHeight, 2 * L.halfWidth - 0.1f}, rgb(0.75f, 0.75f, 0.8f));
    pusher.getComponent<MeshRenderer>()->mesh = MeshKind::Pusher;
    pusher.addComponent<Rigidbody>(50.0f, /*kinematic=*/true);
    hub.board.pusher = &pusher.addComponent<PusherScript>();
    hub.pusher = &pusher;
    // A tail behind the plate runs on into the back glass at every point of the stroke, out of sight
    // under the cover: no floor ever opens up behind the plate, where a piece would be crushed
    // against the back glass on the way back and squeezed out of the machine. It overlaps the plate
    // a little, so that following a frame late leaves no gap.
    const float plateBack = L.pusherStartX - L.pusherLength / 2;
    const float tailLength = (L.pusherMaxX - L.pusherStartX) + plateBack - (L.groundBackX - 0.5f) + 0.3f;
    GameObject& tail = scene.createObject("PusherTail");
    tail.setPosition({plateBack + 0.3f - tailLength / 2, L.pusherHeight / 2, 0});
    tail.addComponent<Collider>(ColliderShape::Box, Vec3{tailLength, L.pusherHeight, 2 * L.halfWidth - 0.1f});
    tail.addComponent<Rigidbody>(50.0f, /*kinematic=*/true);
    auto& follow = tail.addComponent<FollowObject>();
    follow.leader = &pusher;
    follow.offset = tail.position() - pusher.position();
    tail.setLayer(kIgnoreRaycastLayer);
    GameObject& marker = scene.createObject(std::string(contract::kPusherMaxDist));
    marker.setPosition({L.pusherMaxX, L.pusherHeight / 2, 0});
    marker.addComponent<PusherMaxDistScript>();

    // Back cover over the pusher: pieces riding the plate are scraped off when it retracts. Its
    // underside clears the plate by less than a coin's thickness, so no piece is ever wedged in
    // behind the plate, where the next retraction would squeeze it out of the machine.
    const float coverFront = L.pusherStartX + L.pusherLength / 2 - 0.05f;
    const float coverWidth = 2 * L.halfWidth + 0.4f;
    const Color coverColor = rgb(0.20f, 0.22f, 0.30f);
    solidBox(scene, "BackCover", {(L.groundBackX + coverFront) / 2, L.pusherHeight + 0.04f + 1.5f, 0},
             {coverFront - L.groundBackX, 3.0f, coverWidth}, coverColor);
    // Its top is a slick hood sloping down to the front: a piece a blast throws onto it slides back
    // onto the board instead of lodging up there for good. It runs into the back glass, leaving no
    // ledge behind it.
    const float hoodBack = L.groundBackX - 0.5f;
    const float hoodMid = (hoodBack + coverFront) / 2;
    const Vec3 hoodNormal{std::sin(kHoodSlope * kRadians), std::cos(kHoodSlope * kRadians), 0};
    // Thick enough to reach down into the cover all along: no pocket under the slope, where a
    // coin restored from a snapshot that had one lodged on the old flat top would stay shut in.
    const float hoodThickness = (coverFront - hoodBack) * hoodNormal.x + 0.1f;
    GameObject& hood = solidBox(
        scene, "BackCoverHood", Vec3{hoodMid, hoodHeightAt(L, hoodMid), 0} - hoodNormal * (hoodThickness / 2),
        {(coverFront - hoodBack) / hoodNormal.y, hoodThickness, coverWidth}, coverColor);
    hood.setRotation(Quat::axisAngle({0, 0, 1}, -kHoodSlope));
    PhysicsMaterial slick;
    slick.dynamicFriction = slick.staticFriction = 0.05f;
    slick.frictionCombine = CombineMode::Minimum;
    hood.getComponent<Collider>()->setMaterial(slick);

    // Fixed rails along the back half of each side.
    for (float side : {-1.0f, 1.0f}) {
        float railLength = L.railFrontX - L.groundBackX;
        solidBox(scene, side < 0 ? "RailLeft" : "RailRight",
                 {(L.groundBackX + L.railFrontX) / 2, 0.75f, side * (L.halfWidth + 0.1f)},
                 {railLength, 1.5f, 0.2f}, L.railColor);
    }

    // Posts and blocks on the board: the pile has to find its way around them.
    int n = 0;
    for (const Peg& peg : L.pegs) {
        GameObject& o = scene.createObject("Peg" + std::to_string(++n));
        o.setPosition({peg.x, peg.height / 2, peg.z});
        Vec3 size{peg.diameter, peg.height, peg.diameter};
        o.addComponent<Collider>(ColliderShape::Cylinder, size);
        auto& r = o.addComponent<MeshRenderer>();
        r.mesh = MeshKind::Cylinder;
        r.size = size;
        r.color = L.pegColor;
    }
    n = 0;
    for (const Obstacle& block : L.obstacles) {
        GameObject& o =
            solidBox(scene, "Obstacle" + std::to_string(++n), block.center, block.size, L.pegColor);
        o.setRotation(Quat::axisAngle({0, 1, 0}, block.yaw));
        // A bumper, as an arcade has it: a lacquered red body under a polished cap, with a ring of
        // light at its foot. Only the body's box takes part in the physics.
        auto& body = *o.getComponent<MeshRenderer>();
        body.color = rgb(0.78f, 0.10f, 0.14f);
        body.metallic = 0.45f;
        GameObject& cap = scene.createObject(o.name() + "Cap", &o);
        cap.setLocalPosition({0, block.size.y * 0.5f + 0.03f, 0});
        auto& capLook = cap.addComponent<MeshRenderer>();
        capLook.size = {block.size.x * 1.08f, 0.07f, block.size.z * 1.08f};
        capLook.color = rgb(0.95f, 0.80f, 0.38f);
        capLook.metallic = 1;
        GameObject& glow = scene.createObject(o.name() + "Glow", &o);
        glow.setLocalPosition({0, -block.size.y * 0.5f + 0.04f, 0});
        auto& glowLook = glow.addComponent<MeshRenderer>();
        glowLook.mesh = MeshKind::Ring;
        glowLook.size = Vec3{1.45f, 0.5f, 1.45f} * std::max(block.size.x, block.size.z);
        glowLook.color = rgb(0.35f, 0.90f, 1.0f);
        glowLook.emissive = 1;
        glowLook.castsShadow = false;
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
    hub.board.walls = &walls.addComponent<WallsScript>();
    hub.walls = &walls;
    hub.wallUpSound = sounds.wallUp;
    hub.wallDownSound = sounds.wallDown;

    // Tap zone: a tall slab above the back of the board, facing the camera.
    GameObject& tapZone = scene.createObject(std::string(contract::kTapZone));
    tapZone.setTag(std::string(contract::kTapZone));
    tapZone.setPosition(L.tapZoneCenter);
    tapZone.addComponent<Collider>(ColliderShape::Box, L.tapZoneSize);
    auto& tapLook = tapZone.addComponent<MeshRenderer>();
    tapLook.mesh = MeshKind::Box;
    tapLook.size = L.tapZoneSize;
    tapLook.color = rgb(0.4f, 0.8f, 1.0f, 0.12f);
    tapZone.addComponent<AudioSource>().playOnAwake = false;
    tapZone.addComponent<TapHereScript>();
    buildTapCue(scene, tapZone, L.tapZoneSize);
    hub.tapHereZone = &tapZone;
    hub.tapEmptySound = sounds.tapEmpty;

    // The tray: the collector itself, a chute just below the front edge in the lower part of the
    // screen, so that what is won is seen landing. Pieces are credited where they touch it.
    const float slope = L.traySlope * 3.14159265f / 180.0f;
    const float trayThickness = 0.3f;
    const Vec3 trayCenter{L.groundFrontX + 0.05f + L.trayLength / 2,
                          -L.trayDrop - trayThickness / 2 - std::tan(slope) * L.trayLength / 2, 0};
    GameObject& collector =
        solidBox(scene, "Collector", trayCenter, {L.trayLength, trayThickness, 2 * L.halfWidth}, L.trayColor);
    collector.setRotation(Quat::axisAngle({0, 0, 1}, -L.traySlope));
    collector.getComponent<MeshRenderer>()->metallic = 0.2f;
    collector.addComponent<CoinCollectorScript>();
    auto& pile = collector.addComponent<TrayPile>();
    pile.length = L.trayLength;
    pile.width = 2 * L.halfWidth;
    pile.surface = trayThickness / 2;
    // Its rims are drawn only: a rim that could hold a piece off the tray would keep a win from paying.
    for (float side : {-1.0f, 1.0f}) {
        GameObject& rim = scene.createObject(side < 0 ? "TrayRimLeft" : "TrayRimRight", &collector);
        rim.setLocalPosition({0, 0.2f, side * (L.halfWidth + 0.06f)});
        auto& look = rim.addComponent<MeshRenderer>();
        look.size = {L.trayLength, 0.7f, 0.12f};
        look.color = {0.95f, 0.78f, 0.30f, 1};
        look.metallic = 1;
    }
    GameObject& rimFront = scene.createObject("TrayRimFront", &collector);
    rimFront.setLocalPosition({L.trayLength / 2 + 0.06f, 0.2f, 0});
    auto& rimLook = rimFront.addComponent<MeshRenderer>();
    rimLook.size = {0.12f, 0.7f, 2 * L.halfWidth + 0.24f};
    rimLook.color = {0.95f, 0.78f, 0.30f, 1};
    rimLook.metallic = 1;
    buildCabinetLights(scene, rimFront, 2 * L.halfWidth, hub);
    // Below the tray, out of sight, a second collector catches what a blast threw over it.
    GameObject& catcher = scene.createObject("CollectorCatch");
    catcher.setPosition({L.groundFrontX + 1.45f, -3.5f, 0});
    catcher.addComponent<Collider>(ColliderShape::Box, Vec3{2.9f, 1.6f, 2 * L.halfWidth});
    catcher.addComponent<CoinCollectorScript>();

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
    // Thick panes: a coin thrown hard by a blast must not pass through in one step.
    const float pane = 1.0f;
    glass("GlassLeft", {glassMidX, glassMidY, -pitOuter - pane / 2},
          {glassLength + 2 * pane, glassHeight, pane});
    glass("GlassRight", {glassMidX, glassMidY, pitOuter + pane / 2},
          {glassLength + 2 * pane, glassHeight, pane});
    glass("GlassBack", {L.groundBackX - pane / 2, glassMidY, 0}, {pane, glassHeight, 2 * pitOuter});
    glass("GlassFront", {frontX + pane / 2, glassMidY, 0}, {pane, glassHeight, 2 * pitOuter});
    glass("GlassTop", {glassMidX, glassBottom + glassHeight + pane / 2, 0},
          {glassLength + 2 * pane, pane, 2 * pitOuter + 2 * pane});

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
        // Clear of the hood below it however it spins and bobs.
        deco.setPosition({-6.0f, std::max(5.2f, hoodHeightAt(L, -6.7f) + 1.1f), side * 2.2f});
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
    // Standing on the hood.
    sign.setPosition({-7.5f, hoodHeightAt(L, -8.1f) + 0.4f, 0});
    auto& signLook = sign.addComponent<MeshRenderer>();
    signLook.mesh = MeshKind::Gem;
    signLook.size = {1.2f, 1.0f, 1.2f};
    signLook.color = rgb(0.47f, 0.38f, 0.82f);
    sign.addComponent<Turn_Move>().TurnY = 45.0f;
}

/// The catalogue's template for a tag (the big coin under its table name), or nullptr.
TemplateRef templateFor(const Catalogue& catalogue, std::string_view tag) {
    for (auto& [kind, tpl] : catalogue.coins)
        if (kind.tag == tag) return tpl;
    for (auto& [kind, tpl] : catalogue.prizes)
        if (kind.tag == tag) return tpl;
    if (tag == "BigCoin") return catalogue.bigCoin;
    return nullptr;
}

/// Whether a primed coin at (x, z) would sit inside a post or a block.
bool blocked(const BoardLayout& L, float x, float z) {
    for (const Peg& p : L.pegs)
        if (std::hypot(x - p.x, z - p.z) < p.diameter / 2 + kCoinDiameter / 2) return true;
    for (const Obstacle& o : L.obstacles) {
        float reach = std::max(o.size.x, o.size.z) / 2 + kCoinDiameter / 2;
        if (std::fabs(x - o.center.x) < reach && std::fabs(z - o.center.z) < reach) return true;
    }
    return false;
}

/// The weighted tables in the recipe's order. A catalogue kind the recipe forgot is still listed, with
/// weight 0, so that its pieces are found and saved.
void fillTables(Scene& scene, const BoardRecipe& recipe, const Catalogue& catalogue,
                CoinsManagerScript& coins, PrizesManagerScript& prizes) {
    Log& log = scene.services().log();
    auto listed = [](const std::vector<PieceWeight>& rows, std::string_view tag) {
        for (const PieceWeight& w : rows)
            if (w.tag == tag) return true;
        return false;
    };
    for (const PieceWeight& w : recipe.coins) {
        if (TemplateRef tpl = templateFor(catalogue, w.tag))
            coins.coinS.emplace_back(std::string(w.tag), tpl, w.weight);
        else
            log.warning(std::string(recipe.name) + ": no coin template for " + std::string(w.tag));
    }
    for (auto& [kind, tpl] : catalogue.coins)
        if (!listed(recipe.coins, kind.tag)) {
            log.warning(std::string(recipe.name) + ": coin table misses " + kind.tag);
            coins.coinS.emplace_back(kind.tag, tpl, 0.0f);
        }
    for (const PieceWeight& w : recipe.prizes) {
        if (TemplateRef tpl = templateFor(catalogue, w.tag))
            prizes.prizeS.emplace_back(std::string(w.tag), tpl, w.weight);
        else
            log.warning(std::string(recipe.name) + ": no prize template for " + std::string(w.tag));
    }
    for (auto& [kind, tpl] : catalogue.prizes)
        if (!listed(recipe.prizes, kind.tag)) {
            log.warning(std::string(recipe.name) + ": prize table misses " + kind.tag);
            prizes.prizeS.emplace_back(kind.tag, tpl, 0.0f);
        }
}

/// Pieces the machine is built with: a primed board, as players expect of a coin pusher.
void primeBoard(Scene& scene, const BoardRecipe& recipe, const Catalogue& catalogue) {
    const BoardLayout& L = recipe.layout;
    Random& random = scene.services().random();
    int n = 0;
    const float pitch = 1.04f;
    for (int layer = 0; layer < 2; ++layer) {
        float offset = layer == 0 ? 0.0f : pitch / 2;
        for (float x = L.pusherMaxX + L.pusherLength / 2 + 0.6f + offset; x < L.groundFrontX - 0.6f;
             x += pitch) {
            for (float z = -L.halfWidth + 0.55f + offset; z < L.halfWidth - 0.5f; z += pitch) {
                if (layer == 1 && random.range(0.0f, 1.0f) < 0.35f) continue;
                TemplateRef tpl = templateFor(catalogue, recipe.primeMix[n++ % recipe.primeMix.size()]);
                if (!tpl || blocked(L, x, z)) continue;
                float y = kCoinThickness / 2 + static_cast<float>(layer) * kCoinThickness + 0.002f;
                scene.instantiate(*tpl, {x, y, z}, Quat::axisAngle({0, 1, 0}, random.range(0.0f, 360.0f)));
            }
        }
    }
    // Prizes near the edge to show what can be won.
    const Vec3 prizeSpots[] = {{L.groundFrontX - 2.0f, 0.3f, -1.2f}, {L.groundFrontX - 2.6f, 0.3f, 1.4f}};
    for (std::size_t i = 0; i < recipe.primePrizes.size() && i < 2; ++i)
        if (TemplateRef tpl = templateFor(catalogue, recipe.primePrizes[i]))
            scene.instantiate(*tpl, prizeSpots[i], Quat{});
}

}  // namespace

namespace {
// Across the board from the camera, walls and the coins at its edges included (from screenshots at
// 9:16, 9:18, 9:19.5 and 3:4).
constexpr float kBoardAcrossDegrees = 44.0f;
// The board larger on a landscape screen, its tray's front corners still clear of the controls in the
// screen's corners (from screenshots at 3:2, 16:9 and 2:1).
constexpr float kLandscapeZoom = 0.93f;
}  // namespace

void buildBoard(Scene& scene, const BoardRecipe& recipe) {
    const BoardLayout& L = recipe.layout;
    static const GameSounds sounds = makeGameSounds();
    Catalogue catalogue = makeCatalogue();

    // Camera first: its placement depends on the screen's shape only.
    GameObject& cameraObject = scene.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.setPosition(L.cameraPosition);
    cameraObject.setRotation(lookRotation(L.cameraTarget - L.cameraPosition));
    Camera& camera = cameraObject.addComponent<Camera>();
    camera.fieldOfView = L.cameraFov;
    // The board and its raised walls stay in view on phones narrower than 9:16.
    camera.minHorizontalFieldOfView = kBoardAcrossDegrees;
    // On a landscape screen the controls stand beside the board, which then fills the height.
    camera.landscapeFieldOfView = L.cameraFov * kLandscapeZoom;
    cameraObject.addComponent<CameraRatio>();

    GameObject& audioHolder = scene.createObject(std::string(contract::kAudioManager));
    audioHolder.setTag(std::string(contract::kAudioManager));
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

    GameObject& controller = scene.createObject(std::string(contract::kGameController));
    controller.setTag(std::string(contract::kGameController));
    auto& hub = controller.addComponent<GameManagerScript>();
    auto& inventory = controller.addComponent<Inventory>();
    auto& publicObjects = controller.addComponent<PublicObjects>();
    auto& coins = controller.addComponent<CoinsManagerScript>();
    controller.addComponent<FitRestoredPieces>().layout = &recipe.layout;
    auto& prizes = controller.addComponent<PrizesManagerScript>();
    auto& saver = controller.addComponent<SaveManagerScript>();
    auto& regen = controller.addComponent<RegenManagerScript>();
    auto& achievements = controller.addComponent<Achievements>();
    // The pusher and the walls join the context as buildMachine makes them.
    hub.board.ledger = &inventory;
    hub.board.store = &saver;
    hub.board.regeneration = &regen;
    hub.board.achievements = &achievements;

    hub.tuning = recipe.hub;
    hub.useSave = true;
    hub.manageXP = true;
    hub.XpPerLevel = experienceTable();
    inventory.setStartingPrices(recipe.prices);
    hub.bigCoinGo = catalogue.bigCoin;
    fillTables(scene, recipe, catalogue, coins, prizes);

    buildMachine(scene, L, hub, sounds);

    GameObject& showerZone =
        zone(scene, "ShowerZone", {L.tapZoneCenter.x + 0.3f, 7.0f, 0}, {1.0f, 0.5f, 2.4f});
    publicObjects.nuke = catalogue.bomb;
    publicObjects.ShowerZone = &showerZone;
    publicObjects.ShowerEffect = catalogue.effects.shower;

    Hud hud = buildHud(scene, hub, inventory);
    publicObjects.TimeLeft = hud.timeLeft;
    buildLevelSelect(scene, hub, recipe);
    buildOnlineScreens(scene, hub);
    buildSaveNotice(scene, saver);

    primeBoard(scene, recipe, catalogue);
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
    std::vector<SceneEntry> scenes = {{"Splash", buildSplash}};
    for (const BoardRecipe& recipe : boardRecipes()) {
        if (recipe.scene != static_cast<int>(scenes.size())) break;  // boards follow the splash in order
        scenes.push_back({std::string(recipe.name), [&recipe](Scene& s) { buildBoard(s, recipe); }});
    }
    return scenes;
}

}  // namespace cp
