/*
 * Checks which identifiers the achievements component reports to a doubled game service, and when.
 * A launch starts a board over the preference store, a test writes counters straight into the
 * inventory, and CheckAchievements turns the reached thresholds into reports that the double
 * records. Launching also calls the service, so reportsFor clears the records before it checks.
 * The identifier table has fourteen rows, numbered from 1 in the expectations and from 0 in the
 * code.
 */
#include "online/achievements.hpp"

#include <gtest/gtest.h>

#include <set>

#include "persistence/save_fixture.hpp"

namespace cp {
namespace {

struct AchievementsTest : test::SaveBoard {
    Achievements& achievements() { return *controller().getComponent<Achievements>(); }

    // Returns the identifiers reported for one counter alone. The four counters are zeroed first;
    // otherwise the purchase rows would still carry identifiers 1 to 5 from the 10000 coins before
    // them.
    std::vector<std::string> reportsFor(int Inventory::*counter, int value) {
        inventory().CoinsCollected = inventory().TimesBitcoinSpent = inventory().CollectionsSold =
            inventory().BitcoinsSpent = 0;
        inventory().*counter = value;
        gameService.clearRecords();
        achievements().CheckAchievements();
        return gameService.reportedIds();
    }
};

// Rows count from 1, so ids({1, 5}) picks entries 0 and 4; a row of 0 would read before the
// table's start.
std::vector<std::string> ids(std::initializer_list<int> rows) {
    std::vector<std::string> out;
    for (int row : rows) out.push_back(Achievements::identifiers()[row - 1]);
    return out;
}

TEST_F(AchievementsTest, ReportsGoUnderTheIdentifiersOfTheSettingsOrTheDefaultsWhenUnusable) {
    std::string custom;
    // Sixteen fixed characters, a letter from b to o and an x make fourteen distinct entries of
    // 18.
    for (int i = 1; i <= 14; ++i)
        custom += (i > 1 ? "," : "") + std::string("QZ7FK2M9XW4LBT0A") + char('a' + i) + "x";
    const struct {
        const char* name;
        std::string setting;
        std::string firstId;
        bool warned;
    } cases[] = {
        {"custom", custom, "QZ7FK2M9XW4LBT0Abx", false},
        {"thirteen", custom.substr(0, custom.rfind(',')), Achievements::identifiers()[0], true},
        {"one too short", "X" + custom.substr(2), Achievements::identifiers()[0], true},
        {"twice the same", custom.substr(0, 19) + custom.substr(0, custom.rfind(',')),
         Achievements::identifiers()[0], true},
    };
    // Of the bad settings, one has thirteen entries, one a first entry of 17 characters, and one
    // fourteen entries with the first repeated. In that last case the first entry is itself well
    // formed, yet the default is expected: the list is taken whole or not at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        prefs.setString(OnlineSettings::kAchievementIdsKey, c.setting);
        launch();
        // 100 coins reach row 1 alone, so the single report shows which table is in use.
        inventory().CoinsCollected = 100;
        gameService.clearRecords();
        achievements().CheckAchievements();
        EXPECT_EQ(gameService.reportedIds(), std::vector<std::string>{c.firstId});
        EXPECT_EQ(log.contains("not fourteen distinct 18-character identifiers"), c.warned);
        EXPECT_EQ(prefs.getString(OnlineSettings::kAchievementIdsKey), c.setting)
            << "left for the player to mend";
    }
}

TEST_F(AchievementsTest, TheClientIsActivatedOnceBeforeTheHubsLoadSignsIn) {
    prefs.setInt("LoggedIn", 1);
    launch();
    EXPECT_EQ(gameService.calls, (std::vector<std::string>{"activate", "authenticate"}));
}

TEST_F(AchievementsTest, EachReachedConditionIsReportedInOrderWithFullProgress) {
    launch();
    const struct {
        const char* name;
        int Inventory::*counter;
        int value;
        std::vector<std::string> expected;
    } cases[] = {
        {"99 coins", &Inventory::CoinsCollected, 99, {}},
        {"100 coins", &Inventory::CoinsCollected, 100, ids({1})},
        {"9999 coins", &Inventory::CoinsCollected, 9999, ids({1, 2, 3, 4})},
        {"10000 coins", &Inventory::CoinsCollected, 10000, ids({1, 2, 3, 4, 5})},
        {"4 purchases", &Inventory::TimesBitcoinSpent, 4, ids({6})},
        {"5 purchases", &Inventory::TimesBitcoinSpent, 5, ids({6, 7})},
        {"25 purchases", &Inventory::TimesBitcoinSpent, 25, ids({6, 7, 8, 9})},
        {"24 sets sold", &Inventory::CollectionsSold, 24, ids({10, 11, 12})},
        {"25 sets sold", &Inventory::CollectionsSold, 25, ids({10, 11, 12, 13})},
        {"249 spent", &Inventory::BitcoinsSpent, 249, {}},
        {"250 spent", &Inventory::BitcoinsSpent, 250, ids({14})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reportsFor(c.counter, c.value), c.expected);
        for (const auto& r : gameService.reports) EXPECT_EQ(r.progress, 100.0);
    }
}

TEST_F(AchievementsTest, EveryCallReportsAgainWhateverTheSignInState) {
    launch();
    inventory().loggedIn = 0;
    inventory().CoinsCollected = 99;
    achievements().CheckAchievements();
    EXPECT_TRUE(gameService.reports.empty());
    // Goes from 99 to 100. The two calls then give two identical reports, since the component does
    // not hold back one already sent.
    ++inventory().CoinsCollected;
    achievements().CheckAchievements();
    achievements().CheckAchievements();
    EXPECT_EQ(gameService.reportedIds(), ids({1, 1}));
    gameService.completeReports(false);  // failures are ignored
}

}  // namespace
}  // namespace cp
