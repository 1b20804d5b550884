// Rewarded videos pay at most a few times an hour, and the screen says so.

#include <gtest/gtest.h>

#include "online/rewarded_ads.hpp"
#include "online_board.hpp"
#include "platform/gui.hpp"

namespace cp::test {
namespace {

struct VideoCap : OnlineBoard {
    RewardedAdsButton& offers() { return *controller().getComponent<RewardedAdsButton>(); }
    const Label& cap() { return *scene().findByName("VideoCapText")->getComponent<Label>(); }
    void watch() {
        // The extra 0.1 s is three frames, so a delay that falls between frames has surely run
        // out. The ASSERTs below leave only this helper; the calling test goes on.
        runSeconds(adsClient->readyDelay + 0.1);
        ASSERT_TRUE(shown("WatchVideoButton"));
        ASSERT_TRUE(press("WatchVideoButton"));
        runSeconds(adsClient->videoLength + 0.1);
    }
    /// Lets real time pass quickly: long frames, the ads client told of each.
    void wait(double seconds) {
        for (double t = 0; t < seconds; t += 2) {
            engine->frame(2);
            adsClient->pump(2);
        }
    }
};

TEST_F(VideoCap, ThreeVideosAnHourPayThenTheOffersRestAndTheCaptionSaysWhenTheNextComes) {
    launch();
    for (int i = 0; i < RewardedAdsButton::kVideosPerHour; ++i) watch();
    EXPECT_EQ(offers().coinsCredited(), 6 * RewardedAdsButton::kVideosPerHour);
    runSeconds(adsClient->readyDelay + 0.1);
    EXPECT_TRUE(offers().adsAvailable()) << "a video is ready";
    EXPECT_FALSE(shown("WatchVideoButton")) << "but the hour's videos are used up";
    EXPECT_TRUE(cap().enabled);
    // rfind with position 0 matches only at the start, so the time after the prefix is left open.
    EXPECT_EQ(cap().text.rfind("Videos: 3 an hour; next in ", 0), 0u) << cap().text;

    // Calls the script directly, past the hidden button: the cap must hold there too, with the
    // tally staying at 3.
    offers().ShowRewardedVideo();
    runSeconds(adsClient->videoLength + 0.1);
    EXPECT_EQ(adsClient->tally().started, RewardedAdsButton::kVideosPerHour) << "refused";

    // The wait begins after the third video, so all three are past the cap and the caption reads 3
    // of 3, not 1 of 3.
    wait(RewardedAdsButton::kCapSeconds);
    EXPECT_TRUE(shown("WatchVideoButton")) << "an hour after the first, one is offered again";
    EXPECT_EQ(cap().text, "Videos left this hour: 3 of 3");
    watch();
    EXPECT_EQ(offers().coinsCredited(), 6 * (RewardedAdsButton::kVideosPerHour + 1));
}

}  // namespace
}  // namespace cp::test
