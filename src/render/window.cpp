#include "render/window.hpp"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/application.hpp"
#include "platform/renderable.hpp"
#include "platform/scene.hpp"
#include "render/gl.hpp"
#include "render/screenshot.hpp"

namespace cp {

namespace {

constexpr float kMaxFrameSeconds = 0.1f;
constexpr float kScreenshotFrame = 1.0f / 60.0f;

bool sameText(const char* a, const char* b) {
    return a && b && SDL_strcasecmp(a, b) == 0;
}

/// True when SDL ended up on a driver that shows nothing although nobody asked for it: SDL falls back
/// to its offscreen driver when there is no display, and a player would see no window at all.
bool invisibleDriverNotAskedFor() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!sameText(driver, "offscreen") && !sameText(driver, "dummy")) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !(asked && std::strstr(asked, driver));
}

/// SDL's own choice now and then passes over an X display that is there (seen under Xvfb when a
/// window is opened again in the same process); asking for the driver by name finds it.
bool retryVisibleDriver() {
    const std::pair<const char*, const char*> drivers[] = {{"x11", "DISPLAY"},
                                                           {"wayland", "WAYLAND_DISPLAY"}};
    for (const auto& [driver, variable] : drivers) {
        if (!std::getenv(variable)) continue;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (ok) return true;
    }
    return false;
}

double seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace

bool openUrlInBrowser(const std::string& url) {
    if (!isWebAddress(url)) return false;
    return SDL_OpenURL(url.c_str()) == 0;
}

GameWindow::Pixel GameWindow::Picture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

GameWindow::GameWindow(Engine& engine, WindowOptions options)
    : engine_(engine),
      options_(std::move(options)),
      renderer_(std::make_unique<Renderer>()),
      gui_(std::make_unique<GuiLayer>()) {}

GameWindow::~GameWindow() {
    if (wired_) {
        if (auto* app = dynamic_cast<LocalApplication*>(&engine_.services().app())) {
            app->setVibrationHandler({});
            app->setUrlOpener({});
        }
        engine_.audio().setOutput({}, {});
    }
    sound_.close();
    if (context_) SDL_GL_MakeCurrent(window_, context_);
    if (context_ && gpuQueries_[0]) glDeleteQueries(2, gpuQueries_);
    gui_.reset();
    renderer_.reset();
    if (controller_) SDL_GameControllerClose(controller_);
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_Quit();
}

GameWindow::OpenResult GameWindow::open() {
#ifdef __GLIBC__
    // The OpenGL driver allocates and frees megabytes every frame; by default the C library gives
    // them back to the system at once and takes them again next frame, at a page fault a page
    // (about 2 ms a frame with 300 pieces on a software renderer). Keeping them costs no more memory
    // than the frame's peak.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("SDL video: ") + SDL_GetError();
        SDL_Quit();
        return OpenResult::NoDisplay;
    }
    sdlStarted_ = true;
    if (invisibleDriverNotAskedFor() && !retryVisibleDriver()) {
        error_ = "DISPLAY is not set or cannot be opened";
        return OpenResult::NoDisplay;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

    // OpenGL 3.3 core first; OpenGL ES 3.0 runs the same shaders with another version line.
    std::string failures;
    const GlApi order[2] = {options_.preferGles ? GlApi::Es : GlApi::Desktop,
                            options_.preferGles ? GlApi::Desktop : GlApi::Es};
    for (GlApi api : order) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            api == GlApi::Es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, api == GlApi::Es ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        const char* name = api == GlApi::Es ? "OpenGL ES 3.0" : "OpenGL 3.3 core";
        window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   std::max(options_.width, 64), std::max(options_.height, 64), flags);
        if (!window_) {
            failures += std::string(failures.empty() ? "" : "; ") + name + " window: " + SDL_GetError();
            continue;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_) {
            api_ = api;
            break;
        }
        failures += std::string(failures.empty() ? "" : "; ") + name + " context: " + SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (!context_) {
        error_ = "could not create an OpenGL context (" + failures + ")";
        return OpenResult::NoContext;
    }
    if (!failures.empty())
        engine_.services().log().write(LogLevel::Warning, "fell back to another OpenGL: " + failures);
    SDL_GL_MakeCurrent(window_, context_);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    engine_.services().log().write(LogLevel::Debug, std::string("OpenGL ") + (version ? version : "?") +
                                                        " on " + (renderer ? renderer : "?") +
                                                        ", video driver " + SDL_GetCurrentVideoDriver());

    if (const Status s = renderer_->init(api_); !s) {
        error_ = "renderer: " + s.message();
        return OpenResult::NoContext;
    }
    renderer_->setShadows(options_.shadows);
    renderer_->setAntialiasing(options_.antialiasing);
    renderer_->setViewScale(governsViewScale() ? 1.0f : options_.viewScale);
    gui_->setRenderer(renderer_.get());
    // Timer queries are core in OpenGL 3.3; OpenGL ES has them only as an extension.
    if (api_ == GlApi::Desktop) glGenQueries(2, gpuQueries_);
    if (const Status s = gui_->init(api_, options_.fontPath, engine_.services().log()); !s) {
        error_ = "GUI: " + s.message();
        return OpenResult::NoContext;
    }

    if (auto* app = dynamic_cast<LocalApplication*>(&engine_.services().app())) {
        app->setUrlOpener(&openUrlInBrowser);
        app->setVibrationHandler([this] { vibrate(); });
    }
    wired_ = true;
    for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) openController(i);

    updateDrawableSize();
    running_ = true;
    return OpenResult::Ok;
}

void GameWindow::openController(int index) {
    if (controller_ || !SDL_IsGameController(index)) return;
    controller_ = SDL_GameControllerOpen(index);
}

void GameWindow::updateDrawableSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    drawableWidth_ = std::max(w, 1);
    drawableHeight_ = std::max(h, 1);
    engine_.screen().width = drawableWidth_;
    engine_.screen().height = drawableHeight_;
    gui_->setWindowSize(drawableWidth_, drawableHeight_);
    // The governor's floor follows the window; what it measured at the old floor no longer holds.
    const float floor = viewScaleFloor(drawableWidth_, drawableHeight_);
    if (floor != governor_.floor()) {
        ViewScaleGovernor::Settings settings;
        settings.floor = floor;
        governor_ = ViewScaleGovernor(settings);
        if (governsViewScale()) renderer_->setViewScale(governor_.scale());
    }
}

Vec2 GameWindow::windowToPixel(float x, float y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    return {x * static_cast<float>(drawableWidth_) / static_cast<float>(std::max(ww, 1)),
            y * static_cast<float>(drawableHeight_) / static_cast<float>(std::max(wh, 1))};
}

void GameWindow::pointerDown(Vec2 pixel) {
    gui_->pointerDown(pixel, engine_);
}
void GameWindow::pointerMove(Vec2 pixel) {
    gui_->pointerMove(pixel, engine_);
}
void GameWindow::pointerUp(Vec2 pixel) {
    gui_->pointerUp(pixel, engine_);
}

void GameWindow::keyDown(GameKey key, bool repeat) {
    if (key == GameKey::Tap) {
        // Held down, it taps again at the key's repeat rate; the tap zone's own limit still holds.
        if (auto pixel = tapZonePixel(engine_)) tap(*pixel);
        return;
    }
    if (repeat) return;
    if (key == GameKey::FullScreen) toggleFullscreen();
    if (key == GameKey::Back) pressBackKey(engine_);
    if (key == GameKey::Mute) {
        muted_ = !muted_;
        sound_.mixer().setMasterVolume(muted_ ? 0.0f : 1.0f);
        engine_.services().log().info(muted_ ? "sound muted (M)" : "sound on (M)");
        // Muting has no widget of its own: the window says it, and keeps saying it while muted.
        gui_->showCaption(muted_ ? "Sound off (M turns it on)" : "Sound on", muted_ ? -1.0f : 1.5f);
    }
}

void GameWindow::vibrate() {
    renderer_->shake();
    if (controller_) SDL_GameControllerRumble(controller_, 0x5000, 0xC000, 250);
}

void GameWindow::setInactive(bool minimized, bool unfocused) {
    // A screenshot run must finish whatever the window manager does with focus.
    if (!options_.screenshotPath.empty()) return;
    minimized_ = minimized;
    unfocused_ = unfocused;
    const bool inactive = minimized_ || unfocused_;
    if (inactive && !paused_) {
        paused_ = true;
        gui_->cancelPointer(engine_);
        fingerDown_ = false;
        engine_.services().log().write(LogLevel::Debug, "window in the background: game paused");
        engine_.applicationPause(true);
    } else if (!inactive && paused_) {
        paused_ = false;
        engine_.services().log().write(LogLevel::Debug, "window in the foreground again: game resumed");
        engine_.applicationPause(false);
    }
}

void GameWindow::closeRequested() {
    // While paused the game has saved already and no frame ran since.
    if (running_ && !paused_) engine_.applicationPause(true);
    running_ = false;
}

void GameWindow::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        engine_.services().log().write(LogLevel::Warning,
                                       std::string("full screen could not be toggled: ") + SDL_GetError());
    updateDrawableSize();
}

void GameWindow::handleEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                closeRequested();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        closeRequested();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        updateDrawableSize();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        setInactive(true, unfocused_);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        setInactive(false, unfocused_);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        setInactive(minimized_, true);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        setInactive(minimized_, false);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN: {
                const bool repeat = e.key.repeat != 0;
                switch (e.key.keysym.sym) {
                    case SDLK_ESCAPE:
                        keyDown(GameKey::Back, repeat);
                        break;
                    case SDLK_SPACE:
                        keyDown(GameKey::Tap, repeat);
                        break;
                    case SDLK_m:
                        keyDown(GameKey::Mute, repeat);
                        break;
                    case SDLK_F11:
                        keyDown(GameKey::FullScreen, repeat);
                        break;
                    default:
                        break;
                }
                break;
            }
            // Touches also arrive as mouse events marked with SDL_TOUCH_MOUSEID; the finger events handle
            // them.
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                    pointerDown(
                        windowToPixel(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID)
                    pointerMove(
                        windowToPixel(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                    pointerUp(windowToPixel(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            // The first finger down is the primary pointer until it lifts.
            case SDL_FINGERDOWN:
                if (!fingerDown_) {
                    fingerDown_ = true;
                    finger_ = e.tfinger.fingerId;
                    pointerDown(fingerAt(e.tfinger.x, e.tfinger.y));
                }
                break;
            case SDL_FINGERMOTION:
                if (fingerDown_ && e.tfinger.fingerId == finger_)
                    pointerMove(fingerAt(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERUP:
                if (fingerDown_ && e.tfinger.fingerId == finger_) {
                    fingerDown_ = false;
                    pointerUp(fingerAt(e.tfinger.x, e.tfinger.y));
                }
                break;
            case SDL_CONTROLLERDEVICEADDED:
                openController(e.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (controller_ &&
                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_)) == e.cdevice.which) {
                    SDL_GameControllerClose(controller_);
                    controller_ = nullptr;
                }
                break;
            default:
                break;
        }
    }
}

bool GameWindow::governsViewScale() const {
    return options_.autoViewScale && options_.screenshotPath.empty() && !options_.frameTime;
}

bool GameWindow::quitAsked() const {
    const Application& app = engine_.services().app();
    return app.quitRequested();
}

bool GameWindow::frame(float dt) {
    if (!running_) return false;
    handleEvents();
    // A quit asked for by a control comes after the game's own save: no further frame runs.
    if (!running_ || quitAsked()) return running_ = false;
    if (paused_) {
        // The loop waits between paused frames, so each is shown at once; the one waiting is drawn anew.
        presentPending_ = false;
        if (!minimized_) draw(0);
        if (!minimized_) SDL_GL_SwapWindow(window_);
        return true;
    }
    if (options_.frameTime) dt = options_.frameTime(dt);
    dt = std::clamp(dt, 0.0f, kMaxFrameSeconds);
    realTime_ += dt;
    if (options_.beforeFrame) options_.beforeFrame(engine_, dt);
    const double engineStart = seconds();
    engine_.frame(dt);
    lastFrame_.engineSeconds = seconds() - engineStart;
    if (quitAsked()) return running_ = false;
    // The last frame's picture goes up only now: a software rasterizer works on it during the loop's
    // wait and this engine step, instead of the two taking turns.
    present();
    draw(dt);
    lastFrame_.frameSeconds = dt;
    presentPending_ = true;
    if (options_.finishFrames) {
        // Drawn to the end already: nothing is left to overlap, so it goes up at once, and the display
        // server copies it during the engine step rather than during the next frame's drawing.
        present();
    } else {
        // Starts the rasterizer on this frame now; the next frame presents it.
        glFlush();
    }
    return true;
}

void GameWindow::present() {
    if (!presentPending_) return;
    presentPending_ = false;
    SDL_GL_SwapWindow(window_);
    // The sound device opens once the first picture is up: opening it can take a tenth of a second on
    // a machine without a sound card, and the first sounds may as well start a moment later.
    if (options_.sound && !soundTried_) openSound();
}

void GameWindow::openSound() {
    soundTried_ = true;
    if (const Status s = sound_.open(engine_.services().log()); !s) {
        engine_.services().log().warning("the game plays without sound: " + s.message());
        return;
    }
    engine_.audio().setOutput([this](const AudioEvent& e) { sound_.mixer().play(e); },
                              [this](ObjectId source) { sound_.mixer().stop(source); });
}

void GameWindow::draw(float dt) {
    const double drawStart = seconds();
    SDL_GL_MakeCurrent(window_, context_);
    updateDrawableSize();
    const int query = gpuQueryFrame_ & 1;
    if (gpuQueries_[0]) {
        // Read the older query only once its answer is in.
        if (gpuQueryPending_[query]) {
            GLint available = 0;
            glGetQueryObjectiv(gpuQueries_[query], GL_QUERY_RESULT_AVAILABLE, &available);
            if (available) {
                GLuint64 ns = 0;
                glGetQueryObjectui64v(gpuQueries_[query], GL_QUERY_RESULT, &ns);
                lastFrame_.gpuSeconds = static_cast<double>(ns) * 1e-9;
                gpuQueryPending_[query] = false;
            }
        }
        if (!gpuQueryPending_[query]) glBeginQuery(GL_TIME_ELAPSED, gpuQueries_[query]);
    }
    // The GUI is laid out first, with this frame's view, so the 3D view skips the pixels its opaque
    // fills will cover.
    if (Scene* scene = engine_.scene()) renderer_->aim(*scene, drawableWidth_, drawableHeight_, realTime_);
    gui_->layOut(engine_, dt);
    renderer_->hideUnder(gui_->coveredBlocks());
    const double sceneStart = seconds();
    int pieces = 0, buried = 0;
    if (Scene* scene = engine_.scene()) {
        renderer_->draw(*scene, drawableWidth_, drawableHeight_, realTime_);
        buried = renderer_->stats().buried;
        pieces = renderer_->stats().instances + buried;
    } else {
        glViewport(0, 0, drawableWidth_, drawableHeight_);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    lastFrame_.sceneSeconds = seconds() - sceneStart;
    gui_->render();
    if (gpuQueries_[0] && !gpuQueryPending_[query]) {
        glEndQuery(GL_TIME_ELAPSED);
        gpuQueryPending_[query] = true;
        ++gpuQueryFrame_;
    }
    if (options_.finishFrames) glFinish();
    lastFrame_.drawSeconds = seconds() - drawStart;
    lastFrame_.triangles = renderer_->stats().triangles;
    lastFrame_.sceneDrawCalls = renderer_->stats().drawCalls;
    lastFrame_.guiDrawCalls = gui_->drawCalls();
    lastFrame_.drawCalls = lastFrame_.sceneDrawCalls + lastFrame_.guiDrawCalls;
    lastFrame_.pieces = pieces;
    lastFrame_.buriedPieces = buried;
    lastFrame_.viewScale = renderer_->viewScale();
    lastFrame_.viewWidth = renderer_->stats().viewWidth;
    lastFrame_.viewHeight = renderer_->stats().viewHeight;
}

GameWindow::Picture GameWindow::capture() {
    Picture picture;
    if (!window_ || !context_) return picture;
    draw(0);
    picture.width = drawableWidth_;
    picture.height = drawableHeight_;
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    // OpenGL's rows start at the bottom.
    const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
    std::vector<std::uint8_t> swap(row);
    for (int y = 0; y < picture.height / 2; ++y) {
        std::uint8_t* top = picture.rgba.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* bottom = picture.rgba.data() + static_cast<std::size_t>(picture.height - 1 - y) * row;
        std::memcpy(swap.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, swap.data(), row);
    }
    return picture;
}

Status GameWindow::saveScreenshot(const std::filesystem::path& path) {
    Picture picture = capture();
    return writePng(path, picture.width, picture.height, picture.rgba);
}

int GameWindow::run() {
    if (!running_) return kWindowFailed;
    if (!options_.screenshotPath.empty()) {
        SDL_GL_SetSwapInterval(0);
        const int frames =
            std::max(1, static_cast<int>(std::ceil(options_.screenshotSeconds / kScreenshotFrame - 1e-3f)));
        for (int i = 0; i < frames; ++i) {
            if (!frame(kScreenshotFrame)) {
                std::fprintf(stderr, "coinpusher: the window closed before the screenshot was taken\n");
                return kWindowFailed;
            }
        }
        const Status written = saveScreenshot(options_.screenshotPath);
        // The window closes now, and the game keeps what was played as on any close.
        closeRequested();
        if (!written) {
            std::fprintf(stderr, "coinpusher: screenshot failed: %s%s%s\n", written.message().c_str(),
                         written.advice().empty() ? "" : "; ", written.advice().c_str());
            return kWindowFailed;
        }
        std::printf("screenshot written to %s\n", options_.screenshotPath.string().c_str());
        return kWindowOk;
    }

    int swapInterval = -1;
    bool vsync = true;
    double last = seconds();
    double statsStart = last;
    int statsFrames = 0;
    double statsFrameTime = 0, statsEngine = 0, statsDraw = 0, statsSwap = 0;
    while (true) {
        const int target = engine_.time().targetFrameRate;
        // A target frame rate is kept by sleeping; otherwise the display's refresh paces the loop.
        const int wantInterval = target > 0 || !vsync ? 0 : 1;
        if (wantInterval != swapInterval) {
            swapInterval = wantInterval;
            if (SDL_GL_SetSwapInterval(swapInterval) != 0 && swapInterval == 1) {
                vsync = false;
                swapInterval = 0;
                SDL_GL_SetSwapInterval(0);
            }
        }
        const double start = seconds();
        const auto dt = static_cast<float>(start - last);
        last = start;
        if (!frame(dt)) break;
        if (governsViewScale() && !paused_) {
            // What the frame cost: the main thread's busy time (engine, drawing and the wait for the
            // last picture, which the rasterizer finishes meanwhile) or the GPU's time for a recent
            // frame where a timer query answers, whichever is longer: either one over the budget
            // drops frames.
            const double busy = seconds() - start;
            renderer_->setViewScale(governor_.addFrame(std::max(busy, lastFrame_.gpuSeconds)));
        }

        if (options_.stats) {
            ++statsFrames;
            statsFrameTime += dt;
            statsEngine += lastFrame_.engineSeconds;
            statsDraw += lastFrame_.drawSeconds;
            statsSwap += seconds() - start - lastFrame_.engineSeconds - lastFrame_.drawSeconds;
            if (start - statsStart >= 1.0) {
                // Making the frame (engine step and drawing) apart from the loop's period, which
                // includes the wait for the next frame.
                const double n = std::max(statsFrames, 1);
                char gpu[48] = "n/a";
                if (lastFrame_.gpuSeconds >= 0)
                    std::snprintf(gpu, sizeof gpu, "%.2f ms", 1000.0 * lastFrame_.gpuSeconds);
                std::printf(
                    "frame making %.2f ms (engine %.2f, drawing %.2f; GPU %s), events and present %.2f ms, "
                    "period %.2f ms; %d draw calls (3D %d, GUI %d), %d pieces (%d buried, not drawn), %lld "
                    "triangles; view scale %.2f%s (%dx%d)\n",
                    1000.0 * (statsEngine + statsDraw) / n, 1000.0 * statsEngine / n, 1000.0 * statsDraw / n,
                    gpu, 1000.0 * statsSwap / n, 1000.0 * statsFrameTime / n, lastFrame_.drawCalls,
                    lastFrame_.sceneDrawCalls, lastFrame_.guiDrawCalls, lastFrame_.pieces,
                    lastFrame_.buriedPieces, lastFrame_.triangles, lastFrame_.viewScale,
                    governsViewScale() ? " auto" : "", lastFrame_.viewWidth, lastFrame_.viewHeight);
                std::fflush(stdout);
                statsStart = start;
                statsFrames = 0;
                statsFrameTime = statsEngine = statsDraw = statsSwap = 0;
            }
        }
        if (paused_) {
            // In the background nothing moves: wait for the window to come back.
            SDL_WaitEventTimeout(nullptr, 100);
        } else {
            // Without a target, vsync paces the loop; where swapping does not wait (no display, some
            // drivers) the loop still stops at 120 frames per second rather than spin.
            const double period = target > 0 ? 1.0 / target : swapInterval == 0 ? 1.0 / 60 : 1.0 / 120;
            const double left = start + period - seconds();
            if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
        }
    }
    return kWindowOk;
}

int runWindowed(Engine& engine, const WindowOptions& options) {
    GameWindow window(engine, options);
    switch (window.open()) {
        case GameWindow::OpenResult::Ok:
            break;
        case GameWindow::OpenResult::NoDisplay:
            std::fprintf(
                stderr,
                "coinpusher: no display to open a window on (%s); use --headless to play without one\n",
                window.error().c_str());
            return kWindowNoDisplay;
        case GameWindow::OpenResult::NoContext:
            std::fprintf(stderr, "coinpusher: %s\n", window.error().c_str());
            return kWindowFailed;
    }
    return window.run();
}

}  // namespace cp
