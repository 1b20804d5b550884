#include "platform/audio.hpp"

#include "platform/engine.hpp"

namespace cp {

void AudioMixer::play(const AudioEvent& event) {
    if (!event.clip) return;
    ++counts_[event.clip->name];
    ++total_;
    if (output_) output_(event);
}

void AudioMixer::stop(ObjectId source) {
    if (stopOutput_) stopOutput_(source);
}

void AudioSource::awake() {
    if (playOnAwake) play();
}

void AudioSource::play() {
    if (!clip) return;
    playEnds_ = time().unscaledTime + clip->length;
    scene().engine().audio().play({clip, objectId(), volume, false});
}

void AudioSource::playOneShot(const ClipRef& c, float volumeScale) {
    if (!c) return;
    scene().engine().audio().play({c, objectId(), volume * volumeScale, true});
}

void AudioSource::stop() {
    playEnds_ = -1;
    scene().engine().audio().stop(objectId());
}

bool AudioSource::isPlaying() const {
    return playEnds_ > time().unscaledTime;
}

}  // namespace cp
