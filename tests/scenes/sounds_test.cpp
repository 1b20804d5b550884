#include <gtest/gtest.h>

#include <cmath>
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

TEST(GameSounds, AreTheSameOnEveryRun) {
    GameSounds a = makeGameSounds(), b = makeGameSounds();
    auto ca = all(a), cb = all(b);
    for (std::size_t i = 0; i < ca.size(); ++i) EXPECT_EQ(ca[i]->samples, cb[i]->samples) << ca[i]->name;
}

}  // namespace
}  // namespace cp
