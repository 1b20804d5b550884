/*
 * Joins the service doubles to an engine, steps it in fixed frames, and gives tests ways to find
 * and press things on the real board. The doubles are made first because the engine works through
 * pointers to them. The board helpers look their objects up in the current scene at each call and
 * use the result unchecked, so a board must be open before they are called.
 */
#include "support/game_fixture.hpp"

#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "platform/camera.hpp"
#include "platform/gui.hpp"
#include "platform/physics.hpp"
#include "scenes/board.hpp"

namespace cp {

Services TestServices::services() {
    // The value holds pointers into this object, which therefore has to stay in place and outlive
    // the engine using them.
    Services s;
    s.log = &log;
    s.prefs = &prefs;
    s.clock = &clock;
    s.random = &random;
    s.files = &files;
    s.app = &app;
    s.rating = &rating;
    s.gameService = &gameService;
    s.ads = &ads;
    return s;
}

EngineFixture::EngineFixture(std::vector<SceneEntry> scenes) : doubles_(std::make_unique<TestServices>()) {
    // An empty list selects the game's own scenes.
    if (scenes.empty()) scenes = gameScenes();
    engine_ = std::make_unique<Engine>(doubles_->services(), std::move(scenes));
}

EngineFixture::~EngineFixture() {
    // Ends the engine while the doubles it points to still exist.
    engine_.reset();
}

void EngineFixture::open(int sceneIndex) {
    engine_->openScene(sceneIndex);
}

void EngineFixture::runSeconds(double seconds, float dt) {
    // Adding 0.5 rounds to the nearest frame. The float 1/60 is slightly too large, so 0.3 s
    // divides to just under 18 and a plain cast would give 17 frames.
    int frames = static_cast<int>(seconds / dt + 0.5);
    runFrames(frames, dt);
}

void EngineFixture::runFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) engine_->frame(dt);
}

BoardFixture::BoardFixture() = default;

void BoardFixture::openBoard() {
    open(kBoardOneScene);
}

void BoardFixture::closeInfo() {
    // Steps a frame only if the scene has run none, so the clock does not move on a board already
    // in play.
    if (!engine_->scene()->stats().frames) runFrames(1);
    pressButton(scene(), "CloseInfoButton");
}

GameManagerScript& BoardFixture::hub() {
    return *contract::onHub<GameManagerScript>(scene());
}

Inventory& BoardFixture::inventory() {
    return *contract::onHub<Inventory>(scene());
}

TapHereScript& BoardFixture::tapZone() {
    return *scene().findWithTag("TapZone")->getComponent<TapHereScript>();
}

void BoardFixture::pressAt(Vec3 world) {
    Camera* camera = Camera::main(scene());
    Vec3 pixel = camera->worldToScreenPoint(world, engine_->screen());
    engine_->input().pressPointer({pixel.x, pixel.y});
}

void BoardFixture::tapZoneCentre() {
    GameObject* zone = scene().findWithTag("TapZone");
    Bounds b = zone->getComponent<Collider>()->bounds();
    // Aims at the middle of the zone's +x face, not at the centre of its volume.
    pressAt({b.max.x, b.center().y, b.center().z});
}

int BoardFixture::piecesWithTag(const std::string& tag) {
    return static_cast<int>(scene().findAllWithTag(tag).size());
}

}  // namespace cp
