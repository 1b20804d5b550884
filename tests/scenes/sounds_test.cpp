#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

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
    std::uint64_t h = 1469598103934665603ULL;
    for (float s : clip.samples) {
        const auto pcm = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        for (int byte = 0; byte < 2; ++byte) {
            h ^= static_cast<std::uint8_t>(static_cast<std::uint16_t>(pcm) >> (8 * byte));
            h *= 1099511628211ULL;
        }
    }
    return h;
}

// The clips are made in code and must sound the same on every build and every run: a digest kept
// here catches any change (a new compiler, a changed generator) that two calls in one process cannot.
TEST(GameSounds, AreTheSameOnEveryRunAndBuild) {
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {"coinDrop", 0x43a186503b7a9a81ULL},     {"coinCollect", 0x688c80f13c14e815ULL},
        {"prizeCollect", 0x6fd7ec0531972772ULL}, {"prizeCoinCollect", 0x986053d15167a402ULL},
        {"coinLoss", 0xfb1fdf0ca2ab8ad5ULL},     {"prizeLoss", 0xc4882c75c6bebd30ULL},
        {"bigCoinDrop", 0x7ccc1a82178ebd52ULL},  {"wallUp", 0xca36a9cb1bd9009fULL},
        {"wallDown", 0xbd08b1135e74505bULL},     {"tapEmpty", 0x2e973ff37b1b1b5cULL},
        {"explosion", 0xe1ea175a07f3b575ULL},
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
