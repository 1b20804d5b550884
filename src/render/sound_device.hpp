#pragma once
// Sound for the window program: a small mixer fed by the engine's AudioMixer output, played through an
// SDL audio device. Without a sound card SDL's dummy driver takes the stream, so nothing fails.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.hpp"
#include "platform/result.hpp"

namespace cp {

class Log;

/// Mixes clips into interleaved stereo floats. One-shot plays overlap; a plain play restarts its
/// source's own voice; at the voice cap the oldest voice gives way. Safe to call from the game thread
/// while the audio thread mixes.
class SoundMixer {
  public:
    explicit SoundMixer(int outputRate = 44100, int maxVoices = 24);

    void play(const AudioEvent& event);
    /// Stops every voice of the source.
    void stop(ObjectId source);
    void setMasterVolume(float volume);
    void setOutputRate(int rate);

    /// Writes `frames` stereo frames to `out`, replacing what was there.
    void mix(float* out, int frames);
    int voiceCount() const;

  private:
    struct Voice {
        ClipRef clip;
        ObjectId source;
        bool oneShot = false;
        float volume = 1;
        double position = 0;
        double step = 1;
        double pitch = 1;
        std::uint64_t order = 0;
    };

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    int outputRate_;
    std::size_t maxVoices_;
    float master_ = 1;
    std::uint64_t nextOrder_ = 0;
};

class SoundDevice {
  public:
    SoundDevice() = default;
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    /// Opens the default device, else SDL's dummy driver; fails only when even that fails.
    Status open(Log& log);
    void close();
    SoundMixer& mixer() { return mixer_; }
    const std::string& driver() const { return driver_; }

  private:
    static void callback(void* self, std::uint8_t* stream, int bytes);
    bool tryOpen();

    SoundMixer mixer_;
    std::uint32_t device_ = 0;
    bool subsystem_ = false;
    std::string driver_;
};

}  // namespace cp
