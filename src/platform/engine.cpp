/*
 * Owns the running scene and drives it one frame at a time. The constructor fills missing services
 * before a scene can exist; frame() then advances time, runs the scene, clears the pointer press
 * and last of all carries out a requested scene change.
 */
#include "platform/engine.hpp"

#include <algorithm>

#include "platform/audio.hpp"
#include "platform/null_services.hpp"
#include "platform/prefs_sqlite.hpp"
#include "platform/scene.hpp"

namespace cp {

// Held through a pointer, so the addresses put into services_ stay valid for the engine's life.
struct FallbackServices {
    NullLog log;
    MemoryPreferenceStore prefs;
    StoppedClock clock;
    Random random{0};
    NoFiles files;
    NullApplication app;
    NullRatingPrompt rating;
};

namespace {

template <class T, class Fallback>
void fill(ServiceSlot<T>& slot, Fallback& fallback) {
    if (!slot.get()) slot = &fallback;
}

}  // namespace

Engine::Engine(Services services, std::vector<SceneEntry> scenes)
    : fallback_(std::make_unique<FallbackServices>()),
      services_(services),
      scenes_(std::move(scenes)),
      audio_(std::make_unique<AudioMixer>()) {
    FallbackServices& f = *fallback_;
    fill(services_.log, f.log);
    fill(services_.prefs, f.prefs);
    fill(services_.clock, f.clock);
    fill(services_.random, f.random);
    fill(services_.files, f.files);
    fill(services_.app, f.app);
    fill(services_.rating, f.rating);
}

Engine::~Engine() {
    // Ends the scene while the other members its components can reach are still alive.
    scene_.reset();
}

bool Engine::openScene(int index) {
    // A bad index is refused before anything is torn down, so the current scene keeps running.
    if (index < 0 || index >= static_cast<int>(scenes_.size())) {
        services_.log().warning("No scene with number " + std::to_string(index));
        return false;
    }
    // The old scene and all its components end before the new one is built.
    scene_.reset();
    scene_ = std::make_unique<Scene>(*this, index, scenes_[index].name);
    scenes_[index].build(*scene_);
    scene_->finishBuilding();
    if (onSceneOpened) onSceneOpened(*scene_);
    return true;
}

void Engine::frame(float realSeconds) {
    realSeconds = std::max(realSeconds, 0.0f);
    time_.unscaledDeltaTime = realSeconds;
    time_.unscaledTime += realSeconds;
    // With a timeScale of 1, a stall of 2 s moves game time by 1/3 s but unscaledTime by the full
    // 2 s.
    time_.deltaTime = std::min(realSeconds, time_.maximumDeltaTime) * time_.timeScale;
    time_.time += time_.deltaTime;
    ++time_.frameCount;
    if (scene_) scene_->frame();
    input_.endFrame();
    if (pendingScene_ >= 0) {
        int next = pendingScene_;
        // Cleared before opening, so that a request made while the new scene is built is kept for
        // the next frame.
        pendingScene_ = -1;
        openScene(next);
    }
}

void Engine::applicationPause(bool paused) {
    if (scene_) scene_->applicationPause(paused);
}

}  // namespace cp
