#pragma once
// The window front end: an SDL2 window with an OpenGL 3.3 core context (OpenGL ES 3.0 as a fallback),
// the 3D view, the GUI, the pointer, sound, vibration and screenshots around the engine's frame loop.
//
// runWindowed() is what the program calls. GameWindow is the same thing one frame at a time, for tests
// and tools that drive frames themselves.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/result.hpp"
#include "render/gui_layer.hpp"
#include "render/keyboard.hpp"
#include "render/renderer.hpp"
#include "render/sound_device.hpp"
#include "render/view_scale.hpp"

struct SDL_Window;
struct _SDL_GameController;

namespace cp {

struct WindowOptions {
    std::string title = "Coin Pusher";
    /// Window size in screen units; the drawable size in pixels may be larger on high-density screens.
    int width = 540;
    int height = 960;
    bool resizable = true;
    bool fullscreen = false;
    /// With a path: run `screenshotSeconds` on fixed 1/60 s frames (so the picture is the same on any
    /// machine), write a PNG, save as a close does, and return.
    std::filesystem::path screenshotPath;
    float screenshotSeconds = 3;
    /// Prints once a second what making a frame cost (engine, drawing, GPU) apart from the loop's
    /// waiting, with draw calls, pieces and triangles.
    bool stats = false;
    /// Waits for the GPU at the end of each frame's drawing, so the drawing time is the real cost
    /// (benchmarks); a normal run lets the driver overlap it with the next frame.
    bool finishFrames = false;
    /// The share of the window's width and height the 3D view is drawn at (kMinViewScale to 1); the
    /// GUI is always drawn at the window's full resolution.
    float viewScale = 1;
    /// In real-time play, picks the view scale from what frames cost instead (starting at 1). A fixed
    /// picture stays fixed: a screenshot run or a replay (frameTime set) keeps viewScale.
    bool autoViewScale = false;
    bool sound = true;
    bool shadows = true;
    /// How the 3D view's edges are smoothed.
    Antialiasing antialiasing = Antialiasing::Auto;
    /// Tries OpenGL ES 3.0 before OpenGL 3.3 core (the phone path, for checking the shaders here).
    bool preferGles = false;
    /// Called before each engine frame with its frame time (autoplay injects presses here).
    std::function<void(Engine&, float dt)> beforeFrame;
    /// When set, gives each frame's time in place of the real one (a replay plays its recorded times).
    std::function<float(float realDt)> frameTime;
    std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
};

/// Exit codes of runWindowed().
inline constexpr int kWindowOk = 0;
inline constexpr int kWindowFailed = 1;
inline constexpr int kWindowNoDisplay = 3;

/// Opens `url` in the system browser through SDL (http and https only); false when it could not.
bool openUrlInBrowser(const std::string& url);

struct FrameStats {
    float frameSeconds = 0;
    /// CPU time of the last frame's engine step and of its drawing (scene, GUI and, with
    /// finishFrames, waiting for the GPU).
    double engineSeconds = 0;
    double drawSeconds = 0;
    /// CPU time to send the 3D view to the driver; the GPU works on it meanwhile and during the GUI.
    double sceneSeconds = 0;
    /// GPU time of a recent frame's drawing from a timer query; negative where it cannot be measured.
    double gpuSeconds = -1;
    /// Triangles of the 3D view (both passes).
    long long triangles = 0;
    /// Scene and GUI draw calls of the last frame.
    int drawCalls = 0;
    int sceneDrawCalls = 0;
    int guiDrawCalls = 0;
    /// Objects with a visible MeshRenderer in the view, and how many of them lay buried under the
    /// pile where the eye cannot see them, so they were not drawn.
    int pieces = 0;
    int buriedPieces = 0;
    /// The scale the 3D view was drawn at, and its pixels.
    float viewScale = 1;
    int viewWidth = 0, viewHeight = 0;
};

/// Lives inside the engine's lifetime. Open the first scene after open(), so creation hooks that
/// read the screen size (camera placement) see the window's.
class GameWindow {
  public:
    enum class OpenResult { Ok, NoDisplay, NoContext };

    GameWindow(Engine& engine, WindowOptions options);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    /// Creates the window, the context, the renderer, the GUI and sound; wires the application's
    /// URL opener and vibration; sets the engine's screen size. On failure `error()` says why.
    OpenResult open();
    const std::string& error() const { return error_; }

    /// Handles pending window events, runs one engine frame of `dt` seconds, presents the previous
    /// frame's picture and draws this one (presented by the next frame, so the GPU draws it while the
    /// engine steps; at once with finishFrames). False once the window was closed or the game asked
    /// to quit.
    bool frame(float dt);
    /// The whole program loop with real frame times; returns the exit code.
    int run();

    struct Pixel {
        int r = 0, g = 0, b = 0, a = 0;
    };
    /// The window's picture as RGBA rows from the top.
    struct Picture {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
        Pixel at(int x, int y) const;
    };
    /// Draws the current state once more (no engine frame) and reads it back.
    Picture capture();
    /// capture() written as a PNG; an empty string on success, else the reason.
    Status saveScreenshot(const std::filesystem::path& path);

    // The primary pointer, in drawable pixels; what a mouse button or a finger does.
    void pointerDown(Vec2 pixel);
    void pointerMove(Vec2 pixel);
    void pointerUp(Vec2 pixel);
    /// A finger's place, which SDL gives as a share of the window, in drawable pixels.
    Vec2 fingerAt(float x, float y) const {
        return {x * static_cast<float>(drawableWidth_), y * static_cast<float>(drawableHeight_)};
    }
    /// A press and release at a pixel.
    void tap(Vec2 pixel) {
        pointerDown(pixel);
        pointerUp(pixel);
    }
    void tapCanvas(Vec2 canvas) {
        tap(engine_.scene() ? gui_->pixelOf(*engine_.scene(), canvas) : gui_->mapping().toPixel(canvas));
    }
    /// What Esc, Space, M and F11 do (render/keyboard.hpp).
    void keyDown(GameKey key, bool repeat);

    /// Camera shake, plus a rumble on a game controller when one is attached.
    void vibrate();

    // What the window's events do. Going to the background (minimised or not focused) pauses the
    // application once and freezes the game; coming back resumes it. Closing pauses first, so the
    // game saves, unless it is paused already.
    void setMinimized(bool minimized) { setInactive(minimized, unfocused_); }
    void setFocused(bool focused) { setInactive(minimized_, !focused); }
    void closeRequested();

    int drawableWidth() const { return drawableWidth_; }
    int drawableHeight() const { return drawableHeight_; }
    const FrameStats& lastFrame() const { return lastFrame_; }
    /// Whether run() lets the governor pick the view scale, and the governor.
    bool governsViewScale() const;
    const ViewScaleGovernor& viewScaleGovernor() const { return governor_; }
    Renderer& renderer() { return *renderer_; }
    GuiLayer& gui() { return *gui_; }
    SoundMixer& sound() { return sound_.mixer(); }
    bool paused() const { return paused_; }

  private:
    void handleEvents();
    void updateDrawableSize();
    void setInactive(bool minimized, bool unfocused);
    void draw(float dt);
    void toggleFullscreen();
    Vec2 windowToPixel(float x, float y) const;
    void openController(int index);
    bool quitAsked() const;
    void openSound();
    /// Swaps in the picture drawn last frame, if one waits, and opens the sound after the first.
    void present();

    Engine& engine_;
    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool sdlStarted_ = false;
    // Both hold OpenGL objects, so they go before the context does.
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<GuiLayer> gui_;
    SoundDevice sound_;
    _SDL_GameController* controller_ = nullptr;
    std::string error_;
    int drawableWidth_ = 1, drawableHeight_ = 1;
    bool running_ = false;
    bool minimized_ = false, unfocused_ = false, paused_ = false;
    bool fingerDown_ = false;
    long long finger_ = 0;
    bool muted_ = false;
    double realTime_ = 0;
    FrameStats lastFrame_;
    ViewScaleGovernor governor_;
    bool wired_ = false;
    bool soundTried_ = false;
    bool presentPending_ = false;
    GlApi api_ = GlApi::Desktop;
    // Two timer queries used in turn, so reading one never waits for the frame in flight.
    unsigned gpuQueries_[2] = {};
    int gpuQueryFrame_ = 0;
    bool gpuQueryPending_[2] = {};
};

/// Opens the window and plays until it is closed or the game quits. Returns kWindowOk,
/// kWindowNoDisplay (no display and no offscreen driver asked for) or kWindowFailed.
int runWindowed(Engine& engine, const WindowOptions& options);

}  // namespace cp
