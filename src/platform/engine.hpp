#pragma once
// The engine: services, time, input, the scene list and the scene that runs now.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/assert.hpp"
#include "platform/background.hpp"
#include "platform/math.hpp"
#include "platform/services.hpp"

namespace cp {

class Scene;
class AudioMixer;
class GameServiceClient;
class AdsClient;
struct FallbackServices;

/// A service every component can count on. The program and the tests set it from a pointer
/// (`services.log = &log`, `Services{.log = &log}`); one left out is filled by the engine with a
/// do-nothing version (platform/null_services.hpp), so `services().log()` is always a usable reference.
template <class T>
class ServiceSlot {
  public:
    ServiceSlot() = default;
    ServiceSlot(T* service) : service_(service) {}  // NOLINT: implicit, so the fill-in reads as a pointer
    ServiceSlot& operator=(T* service) {
        service_ = service;
        return *this;
    }

    T& operator()() const {
        CP_ASSERT(service_, "a service used before the engine filled it in");
        return *service_;
    }
    /// The pointer as set; nullptr only before the engine filled it in.
    T* get() const { return service_; }

  private:
    T* service_ = nullptr;
};

/// Every platform service a component can reach. The program and the tests fill it in.
struct Services {
    ServiceSlot<Log> log{};
    ServiceSlot<PreferenceStore> prefs{};
    ServiceSlot<Clock> clock{};
    ServiceSlot<Random> random{};
    ServiceSlot<Files> files{};
    ServiceSlot<Application> app{};
    ServiceSlot<RatingPrompt> rating{};
    /// The online service and the ad network may be absent on a platform, and the game shows that
    /// (sign-in skipped, no video offered), so these two stay pointers that may be null.
    GameServiceClient* gameService = nullptr;
    AdsClient* ads = nullptr;
    /// Where slow writes go off the game thread; null runs them in place, within the frame, as the
    /// headless runs and most tests want: then nothing depends on a thread's timing.
    BackgroundWork* background = nullptr;
};

struct Time {
    /// Game time since the engine started, in seconds.
    double time = 0;
    /// Elapsed game time of this frame (of the physics step inside fixed hooks).
    float deltaTime = 0;
    float fixedDeltaTime = 0.02f;
    /// 0 freezes everything driven by game time; controls still work.
    float timeScale = 1;
    /// A longer real frame is cut to this, as phone engines do, so a stall never explodes the physics.
    float maximumDeltaTime = 1.0f / 3.0f;
    /// Frames per second the front end aims for; -1 leaves it to the platform.
    int targetFrameRate = -1;
    double unscaledTime = 0;
    float unscaledDeltaTime = 0;
    std::uint64_t frameCount = 0;
    bool inFixedStep = false;
};

struct Screen {
    int width = 1080;
    int height = 1920;
};

struct Vec2 {
    float x = 0, y = 0;
};

/// The primary pointer. Screen coordinates are pixels from the top-left corner.
class Input {
  public:
    bool pointerPressed() const { return pressed_; }
    bool pointerDown() const { return down_; }
    Vec2 pointerPosition() const { return position_; }

    void pressPointer(Vec2 at) {
        pressed_ = true;
        down_ = true;
        position_ = at;
    }
    void movePointer(Vec2 at) { position_ = at; }
    void releasePointer() { down_ = false; }
    /// Called by the engine after every frame: a press counts in one frame only.
    void endFrame() { pressed_ = false; }

  private:
    bool pressed_ = false;
    bool down_ = false;
    Vec2 position_;
};

struct SceneEntry {
    std::string name;
    std::function<void(Scene&)> build;
};

class Engine {
  public:
    Engine(Services services, std::vector<SceneEntry> scenes);
    ~Engine();

    Services& services() { return services_; }
    Time& time() { return time_; }
    Input& input() { return input_; }
    Screen& screen() { return screen_; }
    AudioMixer& audio() { return *audio_; }
    Scene* scene() { return scene_.get(); }
    const std::vector<SceneEntry>& sceneList() const { return scenes_; }

    /// Opens scene `index` now: the current scene ends, its components with it, and the new one is
    /// built, its creation hooks run, and its first-frame hooks run on the next frame.
    bool openScene(int index);
    /// Asks for a scene change at the end of the current frame.
    void requestScene(int index) { pendingScene_ = index; }

    /// One frame of `realSeconds` of real time.
    void frame(float realSeconds);
    void applicationPause(bool paused);

    /// Called after each scene is built and its creation hooks ran (the input recorder watches its
    /// controls from here).
    std::function<void(Scene&)> onSceneOpened;

  private:
    /// The do-nothing versions of the services the caller left out; declared before services_,
    /// which points into it.
    std::unique_ptr<FallbackServices> fallback_;
    Services services_;
    std::vector<SceneEntry> scenes_;
    Time time_;
    Input input_;
    Screen screen_;
    std::unique_ptr<AudioMixer> audio_;
    std::unique_ptr<Scene> scene_;
    int pendingScene_ = -1;
};

}  // namespace cp
