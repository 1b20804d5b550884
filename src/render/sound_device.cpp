/*
 * Mixes playing clips into stereo floats and feeds them to an SDL audio device. The game thread
 * adds and stops voices, while SDL's audio thread pulls buffers through the callback into mix();
 * one mutex guards the voices, rate and volume they share. Opening picks a driver first, and falls
 * back to the dummy driver if that fails.
 */
#include "render/sound_device.hpp"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/services.hpp"

namespace cp {

namespace {

// Keeps loud moments (many coins at once) from clipping hard.
float softLimit(float x) {
    // Samples up to the knee pass unchanged; above it tanh bends the rest towards 1 with no jump
    // in slope. An input of 1.0 comes out near 0.94.
    constexpr float kKnee = 0.75f;
    float m = std::fabs(x);
    if (m <= kKnee) return x;
    float y = kKnee + (1.0f - kKnee) * std::tanh((m - kKnee) / (1.0f - kKnee));
    return x < 0 ? -y : y;
}

}  // namespace

SoundMixer::SoundMixer(int outputRate, int maxVoices)
    : outputRate_(std::max(outputRate, 1)), maxVoices_(static_cast<std::size_t>(std::max(maxVoices, 1))) {}

void SoundMixer::play(const AudioEvent& event) {
    // mix() relies on this check: it takes samples.size() - 1, which would wrap around for an
    // empty clip.
    if (!event.clip || event.clip->samples.empty() || event.clip->sampleRate <= 0) return;
    std::lock_guard lock(mutex_);
    Voice v;
    v.clip = event.clip;
    v.source = event.source;
    v.oneShot = event.oneShot;
    v.volume = std::max(event.volume, 0.0f);
    // Pitch is playback speed: the clip is read faster or slower, with linear interpolation.
    const double pitch =
        std::isfinite(event.pitch) ? std::clamp(static_cast<double>(event.pitch), 0.25, 4.0) : 1.0;
    // Clip samples advanced per output frame: a 22050 Hz clip on a 44100 Hz device at pitch 2
    // gives 0.5 * 2 = 1.
    v.step = static_cast<double>(event.clip->sampleRate) / outputRate_ * pitch;
    // Kept so setOutputRate can work the step out again.
    v.pitch = pitch;
    v.order = nextOrder_++;
    if (!event.oneShot) {
        for (Voice& existing : voices_)
            if (!existing.oneShot && existing.source == event.source) {
                // The new voice starts at position 0 with a fresh order, so a restarted sound
                // counts as the newest. The voice count does not grow, so the cap need not be
                // checked.
                existing = std::move(v);
                return;
            }
    }
    if (voices_.size() >= maxVoices_) {
        auto oldest = std::min_element(voices_.begin(), voices_.end(),
                                       [](const Voice& a, const Voice& b) { return a.order < b.order; });
        *oldest = std::move(v);
        return;
    }
    voices_.push_back(std::move(v));
}

void SoundMixer::stop(ObjectId source) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return v.source == source; });
}

void SoundMixer::setMasterVolume(float volume) {
    std::lock_guard lock(mutex_);
    master_ = std::max(volume, 0.0f);
}

void SoundMixer::setOutputRate(int rate) {
    std::lock_guard lock(mutex_);
    outputRate_ = std::max(rate, 1);
    // Positions count clip samples, not output frames, so only the steps depend on the rate.
    for (Voice& v : voices_) v.step = static_cast<double>(v.clip->sampleRate) / outputRate_ * v.pitch;
}

int SoundMixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(voices_.size());
}

void SoundMixer::mix(float* out, int frames) {
    std::fill(out, out + 2 * static_cast<std::size_t>(std::max(frames, 0)), 0.0f);
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        const std::vector<float>& s = v.clip->samples;
        const double last = static_cast<double>(s.size() - 1);
        const float gain = v.volume * master_;
        // A voice that ends inside the buffer simply stops adding; the rest stays as other voices
        // left it.
        for (int i = 0; i < frames && v.position <= last; ++i) {
            auto index = static_cast<std::size_t>(v.position);
            float frac = static_cast<float>(v.position - static_cast<double>(index));
            float a = s[index];
            // The index reaches the last sample only when the fraction is 0, so this zero just
            // prevents a read past the end.
            float b = index + 1 < s.size() ? s[index + 1] : 0.0f;
            float sample = (a + (b - a) * frac) * gain;
            out[2 * i] += sample;
            out[2 * i + 1] += sample;
            v.position += v.step;
        }
    }
    // Same bound as the loop above, so a voice is dropped exactly when it has nothing left to
    // play.
    std::erase_if(
        voices_, [](const Voice& v) { return v.position > static_cast<double>(v.clip->samples.size() - 1); });
    // Applied to the finished sum, since voices that are quiet alone can be too loud together.
    for (int i = 0; i < 2 * frames; ++i) out[i] = softLimit(out[i]);
}

// ---------------------------------------------------------------------------------------------

SoundDevice::~SoundDevice() {
    // The audio thread uses mixer_, so the device must be closed before the members are destroyed.
    close();
}

void SoundDevice::callback(void* self, std::uint8_t* stream, int bytes) {
    auto* device = static_cast<SoundDevice*>(self);
    // A frame is two floats, 8 bytes: a buffer of 1024 frames arrives as 8192 bytes.
    device->mixer_.mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

bool SoundDevice::tryOpen() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SoundDevice::callback;
    want.userdata = this;
    // No allowed changes: SDL converts to whatever the card takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        // Undoes the init above, so the next attempt starts SDL audio afresh and reads the driver
        // variable again.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return false;
    }
    // Must come before the unpause below, so the first callback already mixes at the device's
    // rate.
    mixer_.setOutputRate(have.freq);
    const char* name = SDL_GetCurrentAudioDriver();
    driver_ = name ? name : "";
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

/// Picks the audio back end by what the machine has, so that SDL does not try one that is not there
/// and let it print its complaints on the terminal. A driver the user named is kept.
void chooseQuietDriver() {
    if (SDL_getenv("SDL_AUDIODRIVER")) return;
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    const bool pulse =
        SDL_getenv("PULSE_SERVER") || (runtime && exists(std::string(runtime) + "/pulse/native"));
    const bool cards = exists("/dev/snd");
    // PulseAudio wins over direct ALSA when both are present. The choice stays in the environment,
    // so a later open() keeps it.
    SDL_setenv("SDL_AUDIODRIVER", pulse ? "pulseaudio" : cards ? "alsa" : "dummy", 1);
}

}  // namespace

Status SoundDevice::open(Log& log) {
    if (device_) return Status::ok();
    chooseQuietDriver();
    if (tryOpen()) {
        log.debug("sound: " + driver_ + " driver");
        return Status::ok();
    }
    // Copied now, because the second attempt can overwrite SDL's error text.
    const std::string reason = SDL_GetError();
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (tryOpen()) {
        log.debug("no sound device (" + reason + "); sound goes to SDL's dummy driver");
        return Status::ok();
    }
    return Status::failure("no sound device could be opened (" + reason + "; " + SDL_GetError() + ")",
                           "check the sound settings of the system, or set SDL_AUDIODRIVER");
}

// Can be called repeatedly: each part is released only if held, the device before its subsystem.
void SoundDevice::close() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

}  // namespace cp
