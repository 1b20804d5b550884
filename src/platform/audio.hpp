#pragma once
// Sound clips, sources and the engine's mixer model. Headless runs only record what played; the window
// front end attaches an output that mixes the samples.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.hpp"

namespace cp {

struct AudioClip {
    std::string name;
    /// Length in seconds.
    float length = 0;
    int sampleRate = 44100;
    /// Mono samples in [-1, 1]; may be empty in tests.
    std::vector<float> samples;
};
using ClipRef = std::shared_ptr<const AudioClip>;

struct AudioEvent {
    ClipRef clip;
    ObjectId source;
    float volume = 1;
    /// Playback speed: 1 plays the clip as recorded; 1.05 a few per cent higher and shorter.
    float pitch = 1;
    /// One-shot plays overlap; a plain play restarts the source's own clip.
    bool oneShot = false;
};

class AudioMixer {
  public:
    void play(const AudioEvent& event);
    void stop(ObjectId source);
    /// The window program's mixer; absent headless.
    void setOutput(std::function<void(const AudioEvent&)> play, std::function<void(ObjectId)> stop) {
        output_ = std::move(play);
        stopOutput_ = std::move(stop);
    }
    /// Plays so far, by clip name.
    const std::map<std::string, int>& playCounts() const { return counts_; }
    int totalPlays() const { return total_; }

  private:
    std::function<void(const AudioEvent&)> output_;
    std::function<void(ObjectId)> stopOutput_;
    std::map<std::string, int> counts_;
    int total_ = 0;
};

class AudioSource : public Component {
  public:
    ClipRef clip;
    float volume = 1;
    /// Each play varies pitch and volume by up to this fraction (seeded), so repeats do not drill.
    float variation = 0;
    /// Play `clip` when the source is created.
    bool playOnAwake = false;

    void awake() override;
    /// Sets nothing; restarts `clip` from its start.
    void play();
    /// Plays `c` once over whatever this source plays.
    void playOneShot(const ClipRef& c, float volumeScale = 1);
    void stop();
    /// True while the last plain play has not reached the clip's end (real time).
    bool isPlaying() const;

  private:
    AudioEvent event(const ClipRef& c, float volumeScale, bool oneShot) const;
    double playEnds_ = -1;
};

}  // namespace cp
