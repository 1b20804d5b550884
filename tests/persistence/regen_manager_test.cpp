/*
 * Checks coin regeneration in its two forms: the countdown that pays a coin while the board runs,
 * and the coins worked out from a stored time stamp for time spent away. Scene fields and
 * preferences are set before launch(), which builds the board from them and runs its first frame.
 * After that runSeconds() steps frames for the countdown, while the offline tests store a stamp,
 * move the test clock and ask for the count. Preferences and clock outlive a launch, so a second
 * launch() acts as the next start of the same game.
 */
#include "persistence/regen_manager.hpp"

#include <gtest/gtest.h>

#include "persistence/date_binary.hpp"
#include "save_fixture.hpp"

namespace cp {
namespace {

constexpr std::int64_t kHour = 3600 * kTicksPerSecond;

using Regeneration = test::SaveBoard;

// The label after each of the next `ticks` one-second ticks.
std::vector<std::string> labels(test::SaveBoard& board, int ticks) {
    std::vector<std::string> out;
    for (int i = 0; i < ticks; ++i) {
        // One second is four frames of 0.25 s, so each pass sees one tick.
        board.runSeconds(1);
        out.push_back(board.timerText().text);
    }
    return out;
}

// Counts down to and including 0, so countdown(14) holds 15 labels and matches 15 ticks.
std::vector<std::string> countdown(int from) {
    std::vector<std::string> out;
    for (int i = from; i >= 0; --i) out.push_back(std::to_string(i));
    return out;
}

TEST_F(Regeneration, CountdownStartsFromTheCreationIntervalAndTheLoadedUpgradeShapesTheNext) {
    prefs.setInt("TimeToRegenerate", 3);  // loaded on the hub's first frame, after creation
    launch();
    EXPECT_EQ(timerText().text, "");
    // The scene's 15 s less the stored upgrade of 3.
    EXPECT_EQ(regen().onlineInterval(), 12);
    const int wallet = hub().playerActualCoins;

    // The first countdown still runs the full 15 s, 14 to 0, although the interval already reads
    // 12; the coin has been paid by the tick that shows 0.
    EXPECT_EQ(labels(*this, 15), countdown(14));
    EXPECT_EQ(hub().playerActualCoins, wallet + 1);
    EXPECT_TRUE(timeLeft().activeSelf());
    EXPECT_EQ(labels(*this, 12), countdown(11));
    EXPECT_EQ(hub().playerActualCoins, wallet + 2);
}

TEST_F(Regeneration, AtTheCapTheLabelEmptiesAndTheCountdownWaits) {
    launch();
    // The labels start at 14, so the ninth is 6.
    ASSERT_EQ(labels(*this, 9).back(), "6");
    runSeconds(1);
    ASSERT_EQ(timerText().text, "5");
    hub().SetPlayerActualCoins(regenOnlineMaxCoin, true);
    EXPECT_EQ(labels(*this, 3), (std::vector<std::string>{"", "", ""}));
    EXPECT_FALSE(timeLeft().activeSelf());
    EXPECT_EQ(hub().playerActualCoins, regenOnlineMaxCoin);

    // One coin below the cap the count goes on from 5 to 4. It was held while the wallet was full,
    // not started again at 14.
    hub().SetPlayerActualCoins(regenOnlineMaxCoin - 1, true);
    EXPECT_EQ(labels(*this, 1), (std::vector<std::string>{"4"}));
    EXPECT_TRUE(timeLeft().activeSelf());
}

TEST_F(Regeneration, TheMoreDropsUpgradeRaisesTheOnlineCap) {
    sceneMaxDrops = 5;
    prefs.setInt("MaxDrops", 5);
    launch();
    EXPECT_EQ(regen().onlineMaxCoins(), regenOnlineMaxCoin + 5);
    EXPECT_EQ(regen().offlineMaxCoins(), regenOfflineMaxCoin + 5);
}

TEST_F(Regeneration, ARegeneratedCoinCountsTwiceWhileTheValueIsDoubled) {
    launch();
    const int wallet = hub().playerActualCoins;
    hub().valueMultipactor = 2;
    // Fifteen seconds complete one countdown, so the 2 is a single coin at double value.
    runSeconds(15);
    EXPECT_EQ(hub().playerActualCoins, wallet + 2);
}

TEST_F(Regeneration, TheStoredTimeStampIsTheBinaryFormOfALocalTime) {
    clock.setOffset(2 * kHour);
    launch();
    regen().StoreTimeStamp();
    const std::string text = prefs.getString(kRegenTimeStampKey);
    ASSERT_FALSE(text.empty());
    // The minus sign shows that the top bit of the 64-bit value is set.
    EXPECT_EQ(text.front(), '-');
    const auto value = parseStampText(text);
    ASSERT_TRUE(value);
    // Unsigned, so that the masks below work on the plain bit pattern of a negative number.
    const auto bits = static_cast<std::uint64_t>(*value);
    EXPECT_NE(bits & kStampLocalBit, 0u);
    // The ticks hold UTC although the clock's zone is two hours ahead; the offset must not leak
    // into them.
    EXPECT_EQ(static_cast<std::int64_t>(bits & kStampTicksMask), clock.nowUtcTicks());
}

TEST_F(Regeneration, OfflineCoinsAreWholeIntervalsOfTheRoundedElapsedTime) {
    launch();
    const struct {
        double elapsed;
        int coins;
    } cases[] = {{125.4, 2}, {119.5, 2}, {120.5, 2}, {180.5, 3}, {59.4, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        // A new stamp for each case, or the elapsed times would add up.
        regen().StoreTimeStamp();
        clock.advanceSeconds(c.elapsed);
        EXPECT_EQ(regen().GetTotalCoinRegenOffline(), c.coins);
        EXPECT_EQ(regen().totalCoinRegenOffline, c.coins);
    }
}

TEST_F(Regeneration, OfflineCoinsNeverExceedTheCap) {
    sceneMaxDrops = 5;
    launch();
    regen().StoreTimeStamp();
    // Thirty days at 60 s a coin would be 43,200 coins; the cap is 50 + 5.
    clock.advanceSeconds(86400.0 * 30);
    EXPECT_EQ(regen().GetTotalCoinRegenOffline(), regenOfflineMaxCoin + 5);
}

TEST_F(Regeneration, AClockSetBackGivesNoCoinsRatherThanTakingSome) {
    launch();
    regen().StoreTimeStamp();
    clock.advanceSeconds(-3600);
    EXPECT_EQ(regen().GetTotalCoinRegenOffline(), 0);
    EXPECT_TRUE(log.contains("later than now"));
}

TEST_F(Regeneration, AChangeOfTimeZoneBetweenSaveAndStartChangesNothing) {
    const std::int64_t saveAt = clock.nowUtcTicks();
    const struct {
        const char* name;
        std::int64_t before, after;
    } cases[] = {{"daylight saving starts", 1 * kHour, 2 * kHour},
                 {"daylight saving ends", 2 * kHour, 1 * kHour},
                 {"flight west", 9 * kHour, -8 * kHour}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same instant, as the one before moved the clock on.
        clock.setNow(saveAt);
        // The offset changes 60 s after the save, inside the 125.4 s away. Subtracting local times
        // would turn the first case into 3,725 s, or 62 coins before the cap, instead of 2.
        clock.setOffsetTable(c.before, {{saveAt + 60 * kTicksPerSecond, c.after}});
        launch();
        regen().StoreTimeStamp();
        clock.advanceSeconds(125.4);
        EXPECT_EQ(regen().GetTotalCoinRegenOffline(), 2);
    }
}

TEST_F(Regeneration, AnUnusableTimeStampGivesNoCoinsAndSaysWhy) {
    launch();
    const struct {
        const char* name;
        // nullopt removes the key, which is a different case from a stored empty text.
        std::optional<std::string> text;
        const char* logged;
    } cases[] = {
        {"absent", std::nullopt, "no time stamp"},
        {"empty", "", "not a decimal integer"},
        {"words", "yesterday", "not a decimal integer"},
        {"grouped", "-8,586,237,700,854,775,808", "not a decimal integer"},
        {"too long for 64 bits", "-99999999999999999999", "not a decimal integer"},
        {"past the year 9999", std::to_string(kMaxStampTicks + kTicksPerDay), "outside the range of dates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Four cases expect the same message, so one left over from the case before would hide a
        // missing one.
        log.clear();
        if (c.text)
            prefs.setString(kRegenTimeStampKey, *c.text);
        else
            prefs.remove(kRegenTimeStampKey);
        EXPECT_EQ(regen().GetTotalCoinRegenOffline(), 0);
        EXPECT_TRUE(log.contains(c.logged));
    }
    // An int stored under the key reads as an empty text.
    prefs.setInt(kRegenTimeStampKey, 5);
    EXPECT_EQ(regen().GetTotalCoinRegenOffline(), 0);
}

TEST_F(Regeneration, AResumedGameAddsTheOfflineCoinsUpToTheHubsCap) {
    launch();
    hub().SetPlayerActualCoins(40, true);
    ASSERT_TRUE(saver().SaveAllData());
    clock.advanceSeconds(3600);  // 60 coins at 60 s each
    launch();
    // 40 saved coins and the offline ones would pass 50; the limit holds for the wallet as a
    // whole, not just for the coins added.
    EXPECT_EQ(hub().playerActualCoins, regenOfflineMaxCoin);
}

}  // namespace
}  // namespace cp
