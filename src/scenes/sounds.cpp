/*
 * Synthesises the game's sound effects as sample buffers, with no audio files. Every recipe
 * creates a Clip of fixed length, layers decaying tones, filtered noise or a hum into it by
 * addition, and ends with finish(), which sets the loudness and moves the samples out, so nothing
 * may be added afterwards. Because finish() scales to a peak, amplitudes in a recipe matter only
 * relative to one another. The noise seeds are constants, so repeated calls produce the same
 * clips. makeGameSounds runs all the recipes on each call.
 */
#include "scenes/sounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cp {

namespace {

constexpr int kRate = 44100;
constexpr float kTwoPi = 6.28318530718f;

/// sin(2π·turns) for turns ≥ 0, within about 0.1 %; much cheaper than std::sin per sample.
float fastSin(float turns) {
    // Moves the fraction of a turn to x in -1 to 1, where a parabola approximates the sine and the
    // last step bends it closer. For turns = 0.125, x is -0.75, y goes from -0.75 to about -0.708,
    // and the result 0.708 is close to the true 0.707. The sign flips because x = 0 stands for
    // half a turn.
    float x = 2.0f * (turns - static_cast<float>(static_cast<int>(turns))) - 1.0f;
    float y = 4.0f * x * (1.0f - std::fabs(x));
    y += 0.225f * (y * std::fabs(y) - y);
    return -y;
}

class Noise {
  public:
    // A zero state would stay zero through every shift and xor, so seed 0 becomes 1.
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ & 0xffffff) / static_cast<float>(0x7fffff) - 1.0f;
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * (next() * 0.5f + 0.5f); }

  private:
    std::uint32_t state_;
};

class Clip {
  public:
    Clip(std::string name, float seconds)
        : name_(std::move(name)), samples_(static_cast<std::size_t>(seconds * kRate), 0.0f) {}

    /// A decaying partial: starts at `at` seconds, sweeps exponentially from `f0` to `f1` Hz over its
    /// `span`, and decays with time constant `decay`.
    void tone(float at, float f0, float f1, float amplitude, float decay, float span = 0,
              float attack = 0.002f) {
        std::size_t start = static_cast<std::size_t>(at * kRate);
        if (span <= 0) span = decay * 6.0f;
        // The part past the clip's end is dropped, and the inner min keeps a late start from
        // wrapping the unsigned subtraction. In coinLoss the second tone asks for max(0.3, 0.08 *
        // 5) = 0.4 seconds but gets the clip's 0.35.
        std::size_t count = std::min(samples_.size() - std::min(start, samples_.size()),
                                     static_cast<std::size_t>(std::max(span, decay * 5.0f) * kRate));
        // Multiplying step by this once per sample reaches f1 after span seconds, so f0 must not
        // be 0; past sweepEnd the pitch holds while the tone rings on.
        const float sweep = std::pow(f1 / f0, 1.0f / (span * kRate));
        const float fall = std::exp(-1.0f / (decay * kRate));
        const std::size_t attackSamples = std::max<std::size_t>(1, static_cast<std::size_t>(attack * kRate));
        const std::size_t sweepEnd = std::min(count, static_cast<std::size_t>(span * kRate));
        const float attackStep = 1.0f / static_cast<float>(attackSamples);
        float* out = samples_.data() + start;
        float phase = 0, step = f0 / kRate, env = amplitude;
        // The partial is cut where it has decayed to under 1 %; its last stretch fades so the cut is silent.
        const std::size_t fadeStart = count - count / 8;
        const float fadeStep = 1.0f / static_cast<float>(std::max<std::size_t>(count - fadeStart, 1));
        for (std::size_t i = 0; i < count; ++i) {
            float a = i < attackSamples ? static_cast<float>(i) * attackStep : 1.0f;
            if (i >= fadeStart) a *= static_cast<float>(count - i) * fadeStep;
            out[i] += fastSin(phase) * env * a;
            phase += step;
            // Keeping phase within one turn preserves float precision over long tones.
            phase -= phase >= 1.0f ? 1.0f : 0.0f;
            if (i < sweepEnd) step *= sweep;
            if (i >= attackSamples) env *= fall;
        }
    }

    /// Low-passed noise whose cutoff moves exponentially from `c0` to `c1` Hz, shaped by an attack, a
    /// hold and an exponential decay.
    void noise(float at, float seconds, float c0, float c1, float amplitude, float attack, float decay,
               std::uint32_t seed) {
        Noise rng(seed);
        std::size_t start = static_cast<std::size_t>(at * kRate);
        std::size_t count = std::min(samples_.size() - std::min(start, samples_.size()),
                                     static_cast<std::size_t>(seconds * kRate));
        // Unlike in tone(), the sweep is spread over the samples that actually fit, so c1 is
        // reached at the end even when the noise is cut short.
        const float sweep = std::pow(c1 / c0, 1.0f / static_cast<float>(std::max<std::size_t>(count, 1)));
        const float fall = std::exp(-1.0f / (decay * kRate));
        const std::size_t attackSamples = std::max<std::size_t>(1, static_cast<std::size_t>(attack * kRate));
        const float attackStep = 1.0f / static_cast<float>(attackSamples);
        float* out = samples_.data() + start;
        float cutoff = c0, env = amplitude, y1 = 0, y2 = 0, k = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // The filter follows the cutoff every few samples; closer is not audible.
            if ((i & 15) == 0) {
                // w / (1 + w) stays below 1 for any positive cutoff, so the filter cannot
                // overshoot: at 6000 Hz w is about 0.855 and k about 0.46.
                float w = kTwoPi * cutoff / kRate;
                k = w / (1.0f + w);
            }
            // Two one-pole stages: a softer, rumblier slope than one.
            y1 += k * (rng.next() - y1);
            y2 += k * (y1 - y2);
            float a = i < attackSamples ? static_cast<float>(i) * attackStep : 1.0f;
            out[i] += y2 * env * a * 2.5f;
            cutoff *= sweep;
            if (i >= attackSamples) env *= fall;
        }
    }

    /// A swelling tone for the walls: fades in, holds and fades out over the whole clip.
    void hum(float f0, float f1, float amplitude) {
        const std::size_t n = samples_.size();
        const float sweep = std::pow(f1 / f0, 1.0f / static_cast<float>(n));
        const float invN = 1.0f / static_cast<float>(n);
        float p1 = 0, p2 = 0, p3 = 0, step = f0 / kRate;
        for (std::size_t i = 0; i < n; ++i) {
            float t = static_cast<float>(i) * invN;
            // Rises over the first 15 % and falls over the last 30 %: t = 0.075 gives 0.5, and so
            // does t = 0.85.
            float env = std::min({1.0f, t / 0.15f, (1.0f - t) / 0.3f});
            samples_[i] += (fastSin(p1) + 0.35f * fastSin(p2) + 0.15f * fastSin(p3)) * amplitude * env;
            p1 += step;
            p2 += 2.0f * step;
            p3 += 3.0f * step;
            p1 -= p1 >= 1.0f ? 1.0f : 0.0f;
            p2 -= p2 >= 1.0f ? 1.0f : 0.0f;
            p3 -= p3 >= 1.0f ? 1.0f : 0.0f;
            step *= sweep;
        }
    }

    /// Scales to the given peak, fades the last milliseconds out and hands the clip over.
    ClipRef finish(float peak) {
        float top = 0;
        for (float s : samples_) top = std::max(top, std::fabs(s));
        // An entirely silent clip gets gain 0 instead of a division by zero.
        const float gain = top > 0 ? peak / top : 0.0f;
        const std::size_t fade = std::min<std::size_t>(samples_.size(), kRate / 100);
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            float g = gain;
            std::size_t left = samples_.size() - i;
            if (left < fade) g *= static_cast<float>(left) / static_cast<float>(fade);
            samples_[i] *= g;
        }
        auto clip = std::make_shared<AudioClip>();
        clip->name = name_;
        clip->sampleRate = kRate;
        // The length is read before the move below empties samples_.
        clip->length = static_cast<float>(samples_.size()) / kRate;
        clip->samples = std::move(samples_);
        return clip;
    }

  private:
    std::string name_;
    std::vector<float> samples_;
};

void clink(Clip& c, float at, float pitch, float amplitude) {
    // Each row is frequency, relative level and decay: higher partials are quieter and die sooner.
    const float partials[][3] = {
        {2630, 1.0f, 0.060f}, {3920, 0.7f, 0.045f}, {5410, 0.5f, 0.030f}, {7050, 0.3f, 0.020f}};
    for (const auto& p : partials) c.tone(at, p[0] * pitch, p[0] * pitch, p[1] * amplitude, p[2]);
}

void bell(Clip& c, float at, float freq, float amplitude, float decay) {
    c.tone(at, freq, freq, amplitude, decay);
    c.tone(at, freq * 2.0f, freq * 2.0f, amplitude * 0.3f, decay * 0.6f);
    c.tone(at, freq * 3.01f, freq * 3.01f, amplitude * 0.12f, decay * 0.4f);
}

ClipRef coinDrop() {
    Clip c("coinDrop", 0.28f);
    c.noise(0, 0.004f, 6000, 6000, 0.6f, 0.0005f, 0.002f, 11);
    clink(c, 0, 1.0f, 1.0f);
    clink(c, 0.07f, 1.02f, 0.45f);
    clink(c, 0.115f, 0.99f, 0.18f);
    return c.finish(0.7f);
}

ClipRef coinCollect() {
    Clip c("coinCollect", 0.45f);
    bell(c, 0, 1318.5f, 0.8f, 0.12f);
    bell(c, 0.08f, 1975.5f, 1.0f, 0.16f);
    return c.finish(0.75f);
}

ClipRef prizeCollect() {
    Clip c("prizeCollect", 0.75f);
    const float notes[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};
    for (int i = 0; i < 4; ++i)
        bell(c, 0.08f * static_cast<float>(i), notes[i], 0.8f + 0.1f * static_cast<float>(i), 0.2f);
    return c.finish(0.75f);
}

ClipRef prizeCoinCollect() {
    Clip c("prizeCoinCollect", 0.6f);
    bell(c, 0, 1568.0f, 0.9f, 0.15f);
    bell(c, 0.07f, 2349.3f, 1.0f, 0.2f);
    Noise rng(23);
    // The latest grain starts at about 0.42 and lasts 0.02 * 6 = 0.12 seconds, so all fit in the
    // 0.6-second clip.
    for (int i = 0; i < 14; ++i) {
        float f = rng.uniform(3000, 7000);
        c.tone(rng.uniform(0.05f, 0.42f), f, f, rng.uniform(0.15f, 0.35f), 0.02f);
    }
    return c.finish(0.7f);
}

ClipRef coinLoss() {
    Clip c("coinLoss", 0.35f);
    c.tone(0, 700, 180, 1.0f, 0.12f, 0.3f);
    c.tone(0, 2100, 540, 0.2f, 0.08f, 0.3f);
    return c.finish(0.6f);
}

ClipRef prizeLoss() {
    Clip c("prizeLoss", 0.6f);
    c.tone(0, 880, 860, 1.0f, 0.12f, 0.18f);
    c.tone(0, 2640, 2580, 0.12f, 0.08f, 0.18f);
    // Starts as the first note's sweep ends, while that note is still ringing.
    c.tone(0.18f, 698.5f, 640, 1.0f, 0.16f, 0.4f);
    c.tone(0.18f, 2095, 1920, 0.12f, 0.1f, 0.4f);
    return c.finish(0.6f);
}

ClipRef bigCoinDrop() {
    Clip c("bigCoinDrop", 0.8f);
    c.tone(0, 110, 45, 1.0f, 0.18f, 0.25f);
    c.noise(0, 0.12f, 2500, 300, 0.7f, 0.001f, 0.04f, 37);
    const float clang[] = {820, 1240, 1730, 2410};
    // With a decay of 0.25 these would ring for 1.5 seconds; the clip ends at 0.8, and tone()
    // fades whatever length fits, so the cut stays quiet.
    for (float f : clang) c.tone(0.004f, f, f, 0.3f, 0.25f);
    return c.finish(0.9f);
}

ClipRef wallUp() {
    Clip c("wallUp", 0.9f);
    c.hum(55, 110, 0.6f);
    c.noise(0, 0.9f, 200, 1500, 0.7f, 0.15f, 0.6f, 41);
    return c.finish(0.6f);
}

// Mirrors wallUp: both the hum and the noise cutoff fall instead of rising.
ClipRef wallDown() {
    Clip c("wallDown", 0.9f);
    c.hum(110, 50, 0.6f);
    c.noise(0, 0.9f, 1500, 200, 0.7f, 0.05f, 0.5f, 43);
    return c.finish(0.6f);
}

ClipRef tapEmpty() {
    Clip c("tapEmpty", 0.12f);
    // Odd multiples of 160 Hz at about 1, 1/3 and 1/5 of the level.
    c.tone(0, 160, 150, 1.0f, 0.03f);
    c.tone(0, 480, 450, 0.33f, 0.03f);
    c.tone(0, 800, 750, 0.2f, 0.03f);
    c.noise(0, 0.004f, 3000, 3000, 0.5f, 0.0005f, 0.002f, 47);
    return c.finish(0.5f);
}

ClipRef explosion() {
    Clip c("explosion", 1.4f);
    c.noise(0, 1.4f, 3000, 120, 1.0f, 0.005f, 0.35f, 53);
    c.tone(0, 60, 30, 1.0f, 0.4f, 0.8f, 0.005f);
    return c.finish(0.95f);
}

}  // namespace

GameSounds makeGameSounds() {
    // Filled by position, so this order has to match the fields of GameSounds.
    return {coinDrop(),    coinCollect(), prizeCollect(), prizeCoinCollect(), coinLoss(), prizeLoss(),
            bigCoinDrop(), wallUp(),      wallDown(),     tapEmpty(),         explosion()};
}

}  // namespace cp
