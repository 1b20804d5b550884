#include "platform/audio.hpp"

#include "platform/engine.hpp"

namespace cp {

namespace {
/// A spread in [-1, 1] drawn from the source and the mixer's play count: the same on every run, and
/// apart from the game's own random draws, so sounds never change how a board plays.
float spread(ObjectId source, int plays, std::uint32_t salt) {
    std::uint64_t h = (static_cast<std::uint64_t>(source.index) << 32) ^ static_cast<std::uint64_t>(plays) ^
                      (static_cast<std::uint64_t>(salt) << 48);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<float>(h & 0xffffff) / static_cast<float>(0x7fffff) - 1.0f;
}
}  // namespace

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

AudioEvent AudioSource::event(const ClipRef& c, float volumeScale, bool oneShot) const {
    AudioEvent e{.clip = c, .source = objectId(), .volume = volume * volumeScale, .oneShot = oneShot};
    if (variation > 0) {
        const int plays = scene().engine().audio().totalPlays();
        e.pitch = 1 + variation * spread(objectId(), plays, 1);
        e.volume *= 1 + variation * spread(objectId(), plays, 2);
    }
    return e;
}

void AudioSource::play() {
    if (!clip) return;
    playEnds_ = time().unscaledTime + clip->length;
    scene().engine().audio().play(event(clip, 1, false));
}

void AudioSource::playOneShot(const ClipRef& c, float volumeScale) {
    if (!c) return;
    scene().engine().audio().play(event(c, volumeScale, true));
}

void AudioSource::stop() {
    playEnds_ = -1;
    scene().engine().audio().stop(objectId());
}

bool AudioSource::isPlaying() const {
    return playEnds_ > time().unscaledTime;
}

}  // namespace cp
