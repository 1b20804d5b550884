#include "platform/audio.hpp"

#include "platform/engine.hpp"

#include <algorithm>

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

std::pair<float, float> AudioSource::nextVariation() {
    if (variation <= 0) return {1.0f, 1.0f};
    // splitmix64 of the play's number and the source's slot: the same plays vary the same way.
    std::uint64_t z =
        (++plays_ * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::uint64_t>(objectId().index) << 32);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const float a = static_cast<float>(z & 0xFFFF) / 65535.0f * 2 - 1;
    const float b = static_cast<float>((z >> 16) & 0xFFFF) / 65535.0f * 2 - 1;
    const float v = std::min(variation, 0.5f);
    return {1.0f + v * a, 1.0f + v * b};
}

void AudioSource::play() {
    if (!clip) return;
    const auto [pitch, gain] = nextVariation();
    // A higher pitch plays faster, so the clip ends sooner.
    playEnds_ = time().unscaledTime + clip->length / pitch;
    scene().engine().audio().play({clip, objectId(), volume * gain, pitch, false});
}

void AudioSource::playOneShot(const ClipRef& c, float volumeScale) {
    if (!c) return;
    const auto [pitch, gain] = nextVariation();
    scene().engine().audio().play({c, objectId(), volume * volumeScale * gain, pitch, true});
}

void AudioSource::stop() {
    playEnds_ = -1;
    scene().engine().audio().stop(objectId());
}

bool AudioSource::isPlaying() const {
    return playEnds_ > time().unscaledTime;
}

}  // namespace cp
