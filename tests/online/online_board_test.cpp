// The online services on the real board, as a player meets them: the sign-in controls, the
// achievements screen and toast of the local game service, and the rewarded videos of the local
// advertising client.

#include <gtest/gtest.h>

#include "board/tap_here.hpp"
#include "online/achievements.hpp"
#include "online/online_settings.hpp"
#include "online/rewarded_ads.hpp"
#include "online/sign_in.hpp"
#include "online_board.hpp"
#include "platform/clock.hpp"
#include "scenes/online_screens.hpp"

namespace cp::test {
namespace {

// --- sign-in --------------------------------------------------------------------------------------

struct SignInControls : OnlineBoard {
    void expectSignedInWidgets(bool signedIn) {
        EXPECT_EQ(shown("SignInButton"), !signedIn);
        EXPECT_EQ(shown("SignOutButton"), signedIn);
        EXPECT_EQ(shown("SignedInBadge"), signedIn);
    }
};

// OnlineBoard::frame runs the engine first and pumps the service after it, so the answer lands
// behind the widgets' refresh. After one frame loggedIn is 1 while the widgets still show signed
// out, and the second frame brings them into step. Pumping before the engine frame would break
// this count.
TEST_F(SignInControls, SigningInTakesAFrameAndThenTheHudShowsIt) {
    launch();
    expectSignedInWidgets(false);
    ASSERT_TRUE(press("SignInButton"));
    EXPECT_EQ(inventory().loggedIn, 0) << "never inside the call";
    frame();  // the service answers after this frame
    EXPECT_EQ(inventory().loggedIn, 1);
    expectSignedInWidgets(false);  // the old state until the widgets refresh
    frame();
    expectSignedInWidgets(true);

    ASSERT_TRUE(press("SignOutButton"));
    EXPECT_EQ(inventory().loggedIn, 0) << "at once";
    frame();
    expectSignedInWidgets(false);
    EXPECT_FALSE(service->signedIn());
}

TEST_F(SignInControls, AStateOtherThanZeroOrOneLeavesTheWidgetsAsTheyAre) {
    launch();
    // A frame with 1 comes first so that the widgets hold the signed-in look. With 2 alone,
    // keeping the look and falling back to signed out could not be told apart.
    inventory().loggedIn = 1;
    frame();
    inventory().loggedIn = 2;
    frame();
    expectSignedInWidgets(true);
}

TEST_F(SignInControls, AnUnreachableServiceFailsQuietly) {
    launch(false, [&] { service->setReachable(false); });
    ASSERT_TRUE(press("SignInButton"));
    runSeconds(0.5);
    EXPECT_EQ(inventory().loggedIn, 0);
    expectSignedInWidgets(false);
    EXPECT_FALSE(service->signedIn());
}

TEST_F(SignInControls, TheUnreachableSettingIsReadAtStart) {
    prefs.setInt(OnlineSettings::kServiceUnreachableKey, 1);
    EXPECT_TRUE(OnlineSettings::read(prefs, log).serviceUnreachable);
    // 7 is neither of the two accepted values: it is logged and read as reachable, not taken as
    // true for being nonzero.
    prefs.setInt(OnlineSettings::kServiceUnreachableKey, 7);
    EXPECT_FALSE(OnlineSettings::read(prefs, log).serviceUnreachable);
    EXPECT_TRUE(log.contains("neither 0 nor 1"));
}

TEST_F(SignInControls, AStoredSignInSignsInAgainAtStartAndSurvivesRestarts) {
    launch();
    ASSERT_TRUE(press("SignInButton"));
    runSeconds(0.2);
    // Writes loggedIn to the preference store, where the next launch picks it up and asks the
    // service to sign in again.
    hub().SaveGame();

    launch();
    EXPECT_EQ(inventory().loggedIn, 1);
    EXPECT_TRUE(service->signedIn()) << "the service remembers its player";
    runSeconds(0.2);
    expectSignedInWidgets(true);

    // The same start with the service out of reach ends signed out once it answers.
    launch(false, [&] { service->setReachable(false); });
    // The launch itself ran a frame and a pump, so the failed answer has already put the stored 1
    // back to 0; the widgets need the frames below to follow.
    EXPECT_EQ(inventory().loggedIn, 0);
    runSeconds(0.2);
    expectSignedInWidgets(false);
}

TEST_F(SignInControls, SigningOutBeforeTheServiceAnswersStaysSignedOut) {
    prefs.setInt("LoggedIn", 1);
    launch(false, [&] { prefs.setInt(LocalGameServiceClient::kSignedInKey, 1); });
    // The start's sign-in was asked for on the first frame and answered after it; ask again and
    // sign out before the answer.
    scene().findByName("SignInButton")->getComponent<SignIn>()->GetOnline();
    // No frame passes between the request above and this press, so the request is still unanswered
    // when loggedIn drops to 0. Its later answer must not set loggedIn to 1 again.
    ASSERT_TRUE(press("SignOutButton"));
    runSeconds(0.2);
    EXPECT_EQ(inventory().loggedIn, 0);
    EXPECT_FALSE(service->signedIn());
    expectSignedInWidgets(false);
}

TEST_F(SignInControls, TheAchievementsControlWaitsWithTheOthersForTheFirstPlayInformation) {
    launch(/*firstPlay=*/true);
    EXPECT_FALSE(shown("AchievementsButton"));
    ASSERT_TRUE(press("CloseInfoButton"));
    EXPECT_TRUE(shown("AchievementsButton"));
}

// --- achievements ----------------------------------------------------------------------------------

struct AchievementsOnline : OnlineBoard {
    // 0.1 s is three frames: one for the answer, one for the widgets and one to spare.
    void signIn() {
        ASSERT_TRUE(press("SignInButton"));
        runSeconds(0.1);
        ASSERT_EQ(inventory().loggedIn, 1);
    }
    std::vector<std::string> ids(std::initializer_list<int> rows) {
        std::vector<std::string> out;
        for (int row : rows) out.push_back(Achievements::identifiers()[static_cast<std::size_t>(row - 1)]);
        return out;
    }
    Label& label(const std::string& name) { return *scene().findByName(name)->getComponent<Label>(); }
};

// The counters are not reset between steps, so a check reports the rows reached earlier again and
// the service has to leave them out of the new unlocks. At 5 purchases the coins still stand at
// 10000: rows 1 to 7 are reported and just row 7 is new. Reordering the steps would change the
// expected lists.
TEST_F(AchievementsOnline, ThresholdsUnlockThroughASignedInService) {
    launch();
    signIn();
    auto& achievements = *controller().getComponent<Achievements>();
    // Counters rise as in play; each step shows what it newly unlocks.
    const struct {
        int Inventory::*counter;
        int value;
        std::vector<std::string> unlocks;
    } steps[] = {
        {&Inventory::CoinsCollected, 99, {}},
        {&Inventory::CoinsCollected, 100, ids({1})},
        {&Inventory::CoinsCollected, 9999, ids({2, 3, 4})},
        {&Inventory::CoinsCollected, 10000, ids({5})},
        {&Inventory::TimesBitcoinSpent, 4, ids({6})},
        {&Inventory::TimesBitcoinSpent, 5, ids({7})},
        {&Inventory::BitcoinsSpent, 249, {}},
        {&Inventory::BitcoinsSpent, 250, ids({14})},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.value));
        inventory().*step.counter = step.value;
        achievements.CheckAchievements();
        service->pump();
        EXPECT_EQ(service->takeJustUnlocked(), step.unlocks);
    }
}

TEST_F(AchievementsOnline, ACollectedHundredthCoinUnlocksWithAToastAndTheScreenShowsWhen) {
    clock.setNow(ticksFromCivil(2026, 1, 1, 9, 30));
    launch();
    signIn();
    // One short of the threshold, so the single coin dropped next makes 100 and unlocks row 1. Two
    // seconds, or 60 frames, cover its fall, the collection, the service's answer and the toast.
    inventory().CoinsCollected = 99;
    dropCoinOnCollector();
    runSeconds(2);
    EXPECT_EQ(service->unlockedAchievements(), ids({1}));
    EXPECT_TRUE(shown("AchievementToastPanel"));
    EXPECT_EQ(label("AchievementToastTitle").text, "Pocket Change");
    // The toast is already up, so running its full length from here is sure to outlast it.
    runSeconds(AchievementToast::kSeconds);
    EXPECT_FALSE(shown("AchievementToastPanel"));

    ASSERT_TRUE(press("AchievementsButton"));
    // The press just raises a request flag in the service; the panel follows it on the next frame,
    // when opening and when closing.
    frame();
    ASSERT_TRUE(shown("AchievementsPanel"));
    EXPECT_EQ(label("AchievementStatus1").text, "Unlocked\n2026-01-01 09:30");
    EXPECT_EQ(label("AchievementStatus2").text, "Locked");
    EXPECT_NE(label("AchievementsAccount").text.find("1 of 14"), std::string::npos);
    ASSERT_TRUE(press("CloseAchievementsButton"));
    frame();
    EXPECT_FALSE(shown("AchievementsPanel"));

    // A later start still has it, and the screen says so without a new unlock.
    launch();
    EXPECT_EQ(service->unlockedAchievements(), ids({1}));
    ASSERT_TRUE(press("AchievementsButton"));
    frame();
    EXPECT_EQ(label("AchievementStatus1").text, "Unlocked\n2026-01-01 09:30");
    EXPECT_FALSE(shown("AchievementToastPanel"));
}

// --- rewarded videos -------------------------------------------------------------------------------

struct Videos : OnlineBoard {
    RewardedAdsButton& offers() { return *controller().getComponent<RewardedAdsButton>(); }
    TapHereScript& tapZone() { return *scene().findWithTag("TapZone")->getComponent<TapHereScript>(); }
    void waitForVideo() {
        // The extra 0.1 s gives three more frames, since the client is pumped after the engine and
        // the control can appear no sooner than the frame after the ready event.
        runSeconds(adsClient->readyDelay + 0.1);
        ASSERT_TRUE(shown("WatchVideoButton"));
    }
    /// Starts a video from the HUD control and plays it for `seconds`.
    void watch(double seconds) {
        waitForVideo();
        ASSERT_TRUE(press("WatchVideoButton"));
        runSeconds(seconds);
    }
};

TEST_F(Videos, NoVideoEverReadyKeepsTheControlsHiddenAndAPressDoesNothing) {
    launch(false, [&] { adsClient->setNeverReady(true); });
    runSeconds(10);
    EXPECT_FALSE(shown("WatchVideoButton"));
    // activeSelf reads the control's own flag. shown() would also be false here for an inactive
    // parent and so prove less.
    EXPECT_FALSE(scene().findByName("MoreDropsVideoButton")->activeSelf());
    offers().ShowRewardedVideo();
    frame();
    EXPECT_EQ(adsClient->tally().started, 0);
    EXPECT_FALSE(shown("VideoPanel"));
}

TEST_F(Videos, AVideoReadyForAnotherPlacementLeavesTheControlsHidden) {
    launch();
    // Set after the launch, while the client goes on to load its usual video, so the offer has to
    // compare placements. Merely asking whether some video is ready would show the controls.
    offers().myPlacementId = "bannerVideo";
    runSeconds(adsClient->readyDelay + 1);
    EXPECT_FALSE(offers().adsAvailable());
    EXPECT_FALSE(shown("WatchVideoButton"));
    offers().ShowRewardedVideo();
    EXPECT_FALSE(adsClient->showing());
}

TEST_F(Videos, AWatchedVideoFreezesTheGameThenPaysSixCoinsTwelveWhileDoubled) {
    // Each round launches anew, so coinsCredited starts from 0 again: it ends at 6 and then at 12,
    // not 18.
    for (int multiplier : {1, 2}) {
        SCOPED_TRACE(multiplier);
        launch();
        waitForVideo();
        ASSERT_TRUE(press("WatchVideoButton"));
        frame();
        EXPECT_TRUE(shown("VideoPanel"));
        EXPECT_FALSE(shown("WatchVideoButton"));
        EXPECT_FALSE(shown("SkipVideoButton"));
        // Read after the frame that opened the video, the point from which game time must not
        // move.
        const double gameTime = engine->time().time;
        // Set while the video is running: the payout uses the multiplier in force when the video
        // ends, not the one at the press.
        hub().valueMultipactor = multiplier;
        const int wallet = hub().playerActualCoins;
        // Halfway is past skipAfter, so the skip control has appeared, but nothing is paid yet.
        runSeconds(adsClient->videoLength / 2);
        EXPECT_EQ(engine->time().time, gameTime) << "game time stands still";
        EXPECT_FALSE(tapZone().enabled) << "and the board takes no taps";
        EXPECT_TRUE(shown("SkipVideoButton"));
        EXPECT_EQ(hub().playerActualCoins, wallet);
        runSeconds(adsClient->videoLength / 2 + 0.1);
        EXPECT_EQ(hub().playerActualCoins, wallet + 6 * multiplier);
        EXPECT_TRUE(shown("RewardText"));
        EXPECT_FALSE(shown("VideoPanel"));
        EXPECT_EQ(engine->time().timeScale, 1);
        EXPECT_TRUE(tapZone().enabled);
        EXPECT_EQ(offers().coinsCredited(), 6 * multiplier);
    }
}

TEST_F(Videos, TwoWatchedVideosPayTwice) {
    launch();
    const int wallet = hub().playerActualCoins;
    watch(adsClient->videoLength + 0.1);
    // The first video is used up, so this call waits through readyDelay again. Both pay 6 at the
    // plain multiplier, 12 in all.
    watch(adsClient->videoLength + 0.1);
    EXPECT_EQ(hub().playerActualCoins, wallet + 12);
    EXPECT_EQ(adsClient->tally().finished, 2);
}

TEST_F(Videos, ASkipComesOnlyAfterFiveSecondsAndPaysNothing) {
    launch();
    const int wallet = hub().playerActualCoins;
    // Four of the five seconds have passed, so both ways to skip must refuse: the control on the
    // HUD and the client itself. The 1.1 s below brings the video to 5.1 s.
    watch(adsClient->skipAfter - 1);
    EXPECT_FALSE(press("SkipVideoButton"));
    EXPECT_FALSE(adsClient->skip());
    runSeconds(1.1);
    ASSERT_TRUE(press("SkipVideoButton"));
    runSeconds(0.1);
    EXPECT_FALSE(shown("VideoPanel"));
    EXPECT_EQ(hub().playerActualCoins, wallet);
    EXPECT_FALSE(shown("RewardText"));
    EXPECT_TRUE(shown("VideoNote"));
    EXPECT_EQ(adsClient->tally().skipped, 1);
    EXPECT_EQ(engine->time().timeScale, 1);
}

TEST_F(Videos, AFailedVideoPaysNothingAndLeavesItsWarning) {
    launch(false, [&] { adsClient->setResult(ShowResult::Failed); });
    const int wallet = hub().playerActualCoins;
    // Half a second in, the video is still up with its failure showing. Running failAfter more
    // from here ends it.
    watch(0.5);
    EXPECT_TRUE(shown("VideoFailure"));
    runSeconds(adsClient->failAfter);
    EXPECT_FALSE(shown("VideoPanel"));
    EXPECT_EQ(hub().playerActualCoins, wallet);
    EXPECT_FALSE(shown("RewardText"));
    EXPECT_TRUE(log.contains("The ad did not finish due to an error."));
    EXPECT_TRUE(shown("VideoNote"));
    EXPECT_EQ(adsClient->tally().failed, 1);
}

TEST_F(Videos, TheOutOfCoinsPanelOffersTheVideoToo) {
    launch();
    waitForVideo();
    // With an empty wallet the expected balance is the reward itself, 0 + 6. The video is loaded
    // beforehand, because the panel offers one that is ready.
    hub().playerActualCoins = 0;
    tapZone().ToggleMoreDrops();
    frame();
    ASSERT_TRUE(shown("MoreDropsVideoButton"));
    ASSERT_TRUE(press("MoreDropsVideoButton"));
    runSeconds(adsClient->videoLength + 0.1);
    EXPECT_EQ(hub().playerActualCoins, 6);
}

}  // namespace
}  // namespace cp::test
