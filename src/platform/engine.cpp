#include "platform/engine.hpp"

#include <algorithm>

#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace cp {

Engine::Engine(Services services, std::vector<SceneEntry> scenes)
    : services_(services), scenes_(std::move(scenes)), audio_(std::make_unique<AudioMixer>()) {}

Engine::~Engine() {
    scene_.reset();
}

bool Engine::openScene(int index) {
    if (index < 0 || index >= static_cast<int>(scenes_.size())) {
        if (services_.log) services_.log->warning("No scene with number " + std::to_string(index));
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
    time_.deltaTime = std::min(realSeconds, time_.maximumDeltaTime) * time_.timeScale;
    time_.time += time_.deltaTime;
    ++time_.frameCount;
    if (scene_) scene_->frame();
    input_.endFrame();
    if (pendingScene_ >= 0) {
        int next = pendingScene_;
        pendingScene_ = -1;
        openScene(next);
    }
}

void Engine::applicationPause(bool paused) {
    if (scene_) scene_->applicationPause(paused);
}

}  // namespace cp
