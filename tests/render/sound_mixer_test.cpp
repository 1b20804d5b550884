/*
 * Checks the sound mixer by arithmetic, with no sound device: clips of constant level are played,
 * a few frames are mixed into a buffer, and the sample values tell which voices are sounding. Each
 * mix moves the voices forward, so later checks in a test depend on the frames already mixed. The
 * last test goes one step further back and listens to the events that an AudioSource sends through
 * an engine's audio output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine.hpp"
#include "render/sound_device.hpp"

namespace cp {
namespace {

/// A clip of constant level, so a mixed sample tells how many voices sound.
ClipRef steady(float level, int samples, int rate = 44100) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "steady";
    clip->sampleRate = rate;
    clip->samples.assign(static_cast<std::size_t>(samples), level);
    // In seconds: 100 samples at 22050 Hz give about 0.0045.
    clip->length = static_cast<float>(samples) / static_cast<float>(rate);
    return clip;
}

float firstSample(SoundMixer& mixer, int frames = 1) {
    // Two floats a frame, left and right interleaved, so frame i starts at index 2 * i.
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    mixer.mix(out.data(), frames);
    EXPECT_EQ(out[0], out[1]) << "mono clips sound the same on both sides";
    return out[0];
}

TEST(SoundMixer, OneShotsOverlapAndAPlainPlayRestartsItsSourceVoice) {
    SoundMixer mixer;
    ClipRef clip = steady(0.1f, 1000);
    ObjectId source{3, 1};
    // After the clip and its source come the volume, the pitch and whether it is a one-shot.
    mixer.play({clip, source, 1, 1, true});
    mixer.play({clip, source, 1, 1, true});
    EXPECT_EQ(mixer.voiceCount(), 2);
    EXPECT_NEAR(firstSample(mixer), 0.2f, 1e-6f);

    mixer.play({clip, source, 1, 1, false});
    mixer.play({clip, source, 0.5f, 1, false});
    EXPECT_EQ(mixer.voiceCount(), 3) << "the second plain play replaced the first";
    // Two one-shots at 0.1 and one plain voice at half volume: 0.1 + 0.1 + 0.05 = 0.25.
    EXPECT_NEAR(firstSample(mixer), 0.25f, 1e-6f);

    mixer.play({clip, ObjectId{4, 1}, 1, 1, false});
    EXPECT_EQ(mixer.voiceCount(), 4) << "another source has its own voice";
    // Stopping a source ends its one-shots as well as its plain voice, so 4 - 3 = 1 remains.
    mixer.stop(source);
    EXPECT_EQ(mixer.voiceCount(), 1);
}

TEST(SoundMixer, VoicesEndWithTheirClipAndTheCapDropsTheOldest) {
    SoundMixer mixer(44100, 4);
    mixer.play({steady(0.5f, 10), ObjectId{1, 1}, 1, 1, true});
    // With a cap of 4, these push out the 0.5 voice and leave 4 * 0.01 = 0.04. Dropping the newest
    // instead would give 0.53.
    for (int i = 0; i < 4; ++i) mixer.play({steady(0.01f, 1000), ObjectId{1, 1}, 1, 1, true});
    EXPECT_EQ(mixer.voiceCount(), 4);
    EXPECT_NEAR(firstSample(mixer), 0.04f, 1e-6f) << "the loud first voice was dropped";

    SoundMixer shortOne;
    shortOne.play({steady(0.3f, 8), ObjectId{1, 1}, 1, 1, true});
    // Sixteen frames for an 8-sample clip: frame 6 still sounds, frame 12 is past the end.
    std::vector<float> out(2 * 16);
    shortOne.mix(out.data(), 16);
    EXPECT_NEAR(out[2 * 6], 0.3f, 1e-6f);
    EXPECT_EQ(out[2 * 12], 0.0f);
    EXPECT_EQ(shortOne.voiceCount(), 0);
}

TEST(SoundMixer, ResamplesToTheOutputRateAndLimitsLoudMoments) {
    SoundMixer mixer(44100);
    // A 22.05 kHz clip lasts twice as many output frames.
    mixer.play({steady(0.2f, 100, 22050), ObjectId{1, 1}, 1, 1, true});
    // The 100 samples fill 200 output frames, so frames 190 and 210 lie on either side of the end.
    std::vector<float> out(2 * 300);
    mixer.mix(out.data(), 300);
    EXPECT_NEAR(out[2 * 190], 0.2f, 1e-6f);
    EXPECT_EQ(out[2 * 210], 0.0f);

    // Ten voices at 0.9 add up to 9, which has to come out above one voice's level but within 1.0.
    for (int i = 0; i < 10; ++i) mixer.play({steady(0.9f, 100), ObjectId{1, 1}, 1, 1, true});
    float loud = firstSample(mixer);
    EXPECT_GT(loud, 0.9f);
    EXPECT_LE(loud, 1.0f);
}

TEST(SoundMixer, IgnoresClipsWithoutSamples) {
    SoundMixer mixer;
    mixer.play({nullptr, ObjectId{1, 1}, 1, 1, true});
    auto empty = std::make_shared<AudioClip>();
    // A length without samples must not be enough to start a voice.
    empty->length = 1;
    mixer.play({empty, ObjectId{1, 1}, 1, 1, true});
    EXPECT_EQ(mixer.voiceCount(), 0);
    EXPECT_EQ(firstSample(mixer), 0.0f);
}

TEST(SoundMixer, PitchPlaysTheClipFasterOrSlower) {
    // 100 samples at the output rate: twice the pitch ends after 50 frames, half after 200.
    for (auto [pitch, frames] : {std::pair{2.0f, 50}, std::pair{0.5f, 200}, std::pair{1.0f, 100}}) {
        SCOPED_TRACE(pitch);
        SoundMixer mixer;
        mixer.play({steady(0.5f, 100), ObjectId{1, 1}, 1, pitch, true});
        std::vector<float> out(2 * 400);
        mixer.mix(out.data(), 400);
        int sounding = 0;
        for (int i = 0; i < 400; ++i) sounding += out[2 * static_cast<std::size_t>(i)] > 0.1f ? 1 : 0;
        // Two frames of slack allow for where exactly the last sample is cut off.
        EXPECT_NEAR(sounding, frames, 2);
    }
}

TEST(AudioSourceVariation, RepeatsVaryWithinTheBoundTheSameWayEveryRun) {
    auto plays = [](float variation) {
        std::vector<AudioEvent> heard;
        Engine engine(Services{}, {{"s", [](Scene& s) { s.createObject("speaker"); }}});
        engine.openScene(0);
        engine.audio().setOutput([&heard](const AudioEvent& e) { heard.push_back(e); }, {});
        auto& source = engine.scene()->findByName("speaker")->addComponent<AudioSource>();
        source.clip = steady(0.5f, 100);
        source.volume = 0.8f;
        source.variation = variation;
        for (int i = 0; i < 20; ++i) source.playOneShot(source.clip);
        // The output writes into the local `heard`, so it is taken off before the list is
        // returned.
        engine.audio().setOutput({}, {});
        return heard;
    };
    const auto first = plays(0.05f), again = plays(0.05f), none = plays(0);
    ASSERT_EQ(first.size(), 20u);
    int differ = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(first[i].pitch, 1.0f, 0.05f + 1e-5f);
        // The bound is relative to the source's volume: 0.8 * 0.05 = 0.04, so 0.76 to 0.84.
        EXPECT_NEAR(first[i].volume, 0.8f, 0.8f * 0.05f + 1e-5f);
        EXPECT_EQ(first[i].pitch, again[i].pitch);
        EXPECT_EQ(first[i].volume, again[i].volume);
        EXPECT_EQ(none[i].pitch, 1.0f);
        EXPECT_EQ(none[i].volume, 0.8f);
        // Twenty plays make 19 neighbouring pairs; at least 16 must differ in pitch.
        if (i > 0 && first[i].pitch != first[i - 1].pitch) ++differ;
    }
    EXPECT_GT(differ, 15) << "repeats do not sound the same";
}

}  // namespace
}  // namespace cp
