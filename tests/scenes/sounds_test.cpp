#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/hash.hpp"
#include "scenes/sounds.hpp"

namespace cp {
namespace {

std::vector<ClipRef> all(const GameSounds& s) {
    return {s.coinDrop,    s.coinCollect, s.prizeCollect, s.prizeCoinCollect, s.coinLoss, s.prizeLoss,
            s.bigCoinDrop, s.wallUp,      s.wallDown,     s.tapEmpty,         s.explosion};
}

TEST(GameSounds, EveryClipIsNamedAudibleWithinRangeAndAsLongAsItsSamples) {
    GameSounds sounds = makeGameSounds();
    std::set<std::string> names;
    for (const ClipRef& clip : all(sounds)) {
        ASSERT_TRUE(clip);
        SCOPED_TRACE(clip->name);
        names.insert(clip->name);
        EXPECT_EQ(clip->sampleRate, 44100);
        ASSERT_FALSE(clip->samples.empty());
        EXPECT_FLOAT_EQ(clip->length, static_cast<float>(clip->samples.size()) / 44100.0f);
        EXPECT_GT(clip->length, 0.05f);
        EXPECT_LT(clip->length, 2.0f);
        float peak = 0;
        bool finite = true;
        for (float s : clip->samples) {
            peak = std::max(peak, std::fabs(s));
            finite = finite && std::isfinite(s);
        }
        EXPECT_TRUE(finite);
        EXPECT_GT(peak, 0.3f);
        EXPECT_LE(peak, 1.0f);
        // Faded out, so a clip cut at its end does not click.
        EXPECT_LT(std::fabs(clip->samples.back()), 0.01f);
    }
    EXPECT_EQ(names.size(), 11u);
}

/// The clip as 16-bit samples, hashed: what a player hears, not the last bits of a float.
std::uint64_t digest(const AudioClip& clip) {
    Fnv1a64 h;
    for (float s : clip.samples)
        h.u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
    return h.value();
}

// The clips are made in code and must sound the same on every build and every run: a digest kept
// here catches any change (a new compiler, a changed generator) that two calls in one process cannot.
TEST(GameSounds, AreTheSameOnEveryRunAndBuild) {
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {"coinDrop", 0xa37a58e48a1440ffULL},     {"coinCollect", 0x3b2b0a57e6dd65e7ULL},
        {"prizeCollect", 0x244256caad38f274ULL}, {"prizeCoinCollect", 0xfb8f097423811bc8ULL},
        {"coinLoss", 0x76b27344d80c3287ULL},     {"prizeLoss", 0x50fa7a71334f8a62ULL},
        {"bigCoinDrop", 0x66b4ea970edaf8ecULL},  {"wallUp", 0x89e2eaad39d22b1dULL},
        {"wallDown", 0x21705c8432ae75c9ULL},     {"tapEmpty", 0x5644201118f01f42ULL},
        {"explosion", 0x5429b19677b3cc07ULL},
    };
    GameSounds sounds = makeGameSounds();
    const auto clips = all(sounds);
    ASSERT_EQ(clips.size(), expected.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        EXPECT_EQ(clips[i]->name, expected[i].first);
        EXPECT_EQ(digest(*clips[i]), expected[i].second) << clips[i]->name << " sounds different";
    }
}

}  // namespace
}  // namespace cp
