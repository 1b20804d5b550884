#include "online/achievements.hpp"

#include <gtest/gtest.h>

#include <set>

#include "persistence/save_fixture.hpp"

namespace cp {
namespace {

struct AchievementsTest : test::SaveBoard {
    Achievements& achievements() { return *controller().getComponent<Achievements>(); }

    std::vector<std::string> reportsFor(int Inventory::*counter, int value) {
        inventory().CoinsCollected = inventory().TimesBitcoinSpent = inventory().CollectionsSold =
            inventory().BitcoinsSpent = 0;
        inventory().*counter = value;
        gameService.clearRecords();
        achievements().CheckAchievements();
        return gameService.reportedIds();
    }
};

std::vector<std::string> ids(std::initializer_list<int> rows) {
    std::vector<std::string> out;
    for (int row : rows) out.push_back(Achievements::identifiers()[row - 1]);
    return out;
}

TEST(AchievementIds, AreFourteenEighteenCharacterTextsSharingTheirFirstSixteen) {
    const auto& all = Achievements::identifiers();
    std::set<std::string> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), 14u);
    for (const std::string& id : all) {
        EXPECT_EQ(id.size(), 18u) << id;
        EXPECT_EQ(id.substr(0, 16), all[0].substr(0, 16)) << id;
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
    ++inventory().CoinsCollected;
    achievements().CheckAchievements();
    achievements().CheckAchievements();
    EXPECT_EQ(gameService.reportedIds(), ids({1, 1}));
    gameService.completeReports(false);  // failures are ignored
}

}  // namespace
}  // namespace cp
