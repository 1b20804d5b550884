// The game in a browser page (emscripten): the same runtime and window as the desktop program, with
// the frame driven by the browser instead of a loop. The page (web/index.html, web/store.js) fills
// the data directory from IndexedDB before main() runs and writes it back after each frame that
// changed it; this file tells it when the page goes away, and shows the page what the game is doing
// (cp_web_report) for its smoke tests.

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/runtime.hpp"
#include "app/state_hash.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "platform/camera.hpp"
#include "platform/gui.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "render/window.hpp"

namespace cp {
namespace {

// Where the page keeps the files that IndexedDB backs, and the font it preloads.
constexpr const char* kDataDirectory = "/data";
constexpr const char* kFontPath = "/fonts/DejaVuSans.ttf";

struct WebGame {
    std::unique_ptr<GameRuntime> runtime;
    std::unique_ptr<GameWindow> window;
    double lastFrame = 0;
    // performance.now() of the first frame drawn with a board, from the page's start.
    double firstBoardFrameMs = -1;
    double firstFrameMs = -1;
    std::string report;
};

WebGame* game = nullptr;

// clang-format off
EM_JS(void, pageFrameDone, (int boardShown), {
    if (Module.cpAfterFrame) Module.cpAfterFrame(boardShown);
});
EM_JS(int, pageWidth, (), { return window.innerWidth; });
EM_JS(int, pageHeight, (), { return window.innerHeight; });
// clang-format on

bool boardShown(const Engine& engine) {
    Engine& e = const_cast<Engine&>(engine);
    return e.scene() && contract::hubObject(*e.scene());
}

void frame() {
    const double now = emscripten_get_now();
    const auto dt = static_cast<float>((now - game->lastFrame) / 1000.0);
    game->lastFrame = now;
    Engine& engine = game->runtime->engine();
    if (!game->window->frame(dt)) {
        // A page cannot close itself; what is left is a still picture.
        emscripten_cancel_main_loop();
        return;
    }
    if (game->firstFrameMs < 0) game->firstFrameMs = now;
    const bool board = boardShown(engine);
    if (board && game->firstBoardFrameMs < 0) game->firstBoardFrameMs = now;
    pageFrameDone(board ? 1 : 0);
}

/// The pixel of a world point, or of a control's centre, in drawable pixels.
nlohmann::json pixelJson(float x, float y) {
    return nlohmann::json{{"x", x}, {"y", y}};
}

nlohmann::json controlsJson(const Scene& scene, const GameWindow& window) {
    nlohmann::json controls = nlohmann::json::object();
    GuiLayer& gui = const_cast<GameWindow&>(window).gui();
    for (Widget* w : widgetsInDrawOrder(scene)) {
        if (w->kind() != WidgetKind::Button) continue;
        const Vec2 centre{w->rect.x + w->rect.w / 2, w->rect.y + w->rect.h / 2};
        // Only what a tap at its centre would really reach, where it is drawn (landscape moves it).
        if (widgetAt(scene, centre).widget != w) continue;
        const auto box = gui.boxOf(scene, *w);
        if (!box) continue;
        controls[w->gameObject().name()] = pixelJson(box->x + box->w / 2, box->y + box->h / 2);
    }
    return controls;
}

}  // namespace
}  // namespace cp

using namespace cp;

/// What the game shows, as JSON, for the page's tests: the scene, the balances, the pieces, the
/// state hash, where the tap zone and the visible controls are on the canvas (drawable pixels).
extern "C" EMSCRIPTEN_KEEPALIVE const char* cp_web_report() {
    nlohmann::json j;
    if (!game) return "{}";
    Engine& engine = game->runtime->engine();
    GameWindow& window = *game->window;
    j["drawable"] = {{"width", window.drawableWidth()}, {"height", window.drawableHeight()}};
    j["paused"] = window.paused();
    j["first_frame_ms"] = game->firstFrameMs;
    j["first_board_frame_ms"] = game->firstBoardFrameMs;
    j["frame_seconds"] = window.lastFrame().frameSeconds;
    j["engine_seconds"] = window.lastFrame().engineSeconds;
    j["draw_seconds"] = window.lastFrame().drawSeconds;
    Scene* scene = engine.scene();
    j["scene"] = scene ? scene->buildIndex() : -1;
    j["scene_name"] = scene ? scene->name() : "";
    if (scene) {
        GameObject* info = scene->findByName("InfoPanel");
        j["info_panel_open"] = info && info->activeInHierarchy();
        j["controls"] = controlsJson(*scene, window);
    }
    auto* hub = scene ? contract::onHub<GameManagerScript>(*scene) : nullptr;
    if (hub) {
        auto* inventory = contract::onHub<Inventory>(*scene);
        j["wallet"] = hub->playerActualCoins;
        j["xp"] = hub->playerXP;
        j["level"] = hub->playerLevel;
        j["bitcoins"] = inventory ? inventory->bitcoins : 0.0f;
        j["pieces_on_board"] = hub->FindAllCoinsAndPrizesOnTheGround().size();
        j["state_hash"] = stateHashText(*scene);
        GameObject* zone = scene->findWithTag(contract::kTapZone);
        Camera* camera = Camera::main(*scene);
        auto* collider = zone ? zone->getComponent<Collider>() : nullptr;
        if (camera && collider) {
            // The middle of the zone's face that looks at the camera, as a player taps it.
            const Bounds b = collider->bounds();
            const Vec3 toCamera = camera->gameObject().position() - b.center();
            const Vec3 point{toCamera.x > 0 ? b.max.x : b.min.x, b.center().y, b.center().z};
            const Vec3 pixel = camera->worldToScreenPoint(point, engine.screen());
            j["tap_zone"] = pixelJson(pixel.x, pixel.y);
        }
    }
    game->report = j.dump();
    return game->report.c_str();
}

/// The page went out of sight (another tab, a closed tab, a phone's home button) or came back.
/// Hidden pauses the game, which saves, before the page writes its files away.
extern "C" EMSCRIPTEN_KEEPALIVE void cp_web_set_hidden(int hidden) {
    if (game && game->window) game->window->setMinimized(hidden != 0);
}

int main() {
    // The browser's own audio; the desktop's choice by what the machine has would find no sound card.
    setenv("SDL_AUDIODRIVER", "emscripten", 1);
    RuntimeOptions runtimeOptions;
    runtimeOptions.dataDir = kDataDirectory;
    runtimeOptions.quietLog = true;
    // No threads without cross-origin isolation: every save is written within its frame.
    runtimeOptions.backgroundSaves = false;
    Result<std::unique_ptr<GameRuntime>> created = GameRuntime::create(runtimeOptions);
    if (!created) {
        std::fprintf(stderr, "coinpusher: %s\n", created.message().c_str());
        return 1;
    }
    game = new WebGame();
    game->runtime = std::move(created).value();
    Engine& engine = game->runtime->engine();
    // A page cannot quit: the control that would is not shown.
    engine.onSceneOpened = [](Scene& scene) {
        if (GameObject* quit = scene.findByName("QuitGameButton")) quit->setActive(false);
    };

    WindowOptions options;
    options.width = pageWidth();
    options.height = pageHeight();
    options.preferGles = true;
    options.fontPath = kFontPath;
    options.beforeFrame = [](Engine&, float dt) { game->runtime->pumpClients(dt); };
    game->window = std::make_unique<GameWindow>(engine, options);
    if (game->window->open() != GameWindow::OpenResult::Ok) {
        std::fprintf(stderr, "coinpusher: %s\n", game->window->error().c_str());
        return 1;
    }
    engine.openScene(0);
    game->lastFrame = emscripten_get_now();
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}
