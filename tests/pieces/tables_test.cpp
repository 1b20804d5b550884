/*
 * Tests the weighted draws of coins and prizes, from the bare table up to the managers that use
 * it. The coin and prize tables have to be filled before play(), because the weights are added up
 * when the board is created and later changes have no influence. Random draws are judged by
 * counting tags over thousands of tries, with limits wide enough for chance. Tables that offer
 * nothing to draw must give null and a message.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/scene_contract.hpp"
#include "persistence/save_manager.hpp"
#include "support/small_board.hpp"

namespace cp::test {
namespace {

TEST(WeightedTable, ValueOnACumulativeWeightGoesToTheNextEntry) {
    WeightedTable t;
    t.build({1, 3});
    EXPECT_EQ(t.cumulative(), (std::vector<float>{1, 4}));
    // A value picks the first entry whose cumulative weight is greater. With {1, 4}, 0.999 gives
    // entry 0 and 1 gives entry 1; with {0, 2}, even 0 passes over the first entry.
    EXPECT_EQ(t.pick(0), 0);
    EXPECT_EQ(t.pick(0.999f), 0);
    EXPECT_EQ(t.pick(1), 1);
    EXPECT_EQ(t.pick(3.999f), 1);
    t.build({0, 2});
    EXPECT_EQ(t.pick(0), 1) << "weight 0 is never picked";
    t.build({});
    EXPECT_EQ(t.pick(0), -1);
}

struct Tables : SmallBoard {
    /// Tags of `n` draws.
    std::map<std::string, int> draws(TemplateRef (CoinsManagerScript::*draw)(), int n) {
        std::map<std::string, int> out;
        for (int i = 0; i < n; ++i)
            if (TemplateRef t = (coins().*draw)()) ++out[t->tag];
        return out;
    }
};

TEST_F(Tables, OneEntryIsAlwaysDrawn) {
    for (float weight : {0.001f, 1.0f, 250.0f}) {
        coinTable = {Coin("only", coinTpl, weight)};
        prizeTable = {Prize("only", prizeTpl, weight)};
        play();
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(coins().GetOneCoin(), coinTpl);
            EXPECT_EQ(prizes().GetOnePrize(), prizeTpl);
        }
    }
}

TEST_F(Tables, DrawsFollowTheWeightsFixedAtCreation) {
    TemplateRef doge = coinTemplate({.tag = "DogeCoin"});
    coinTable = {Coin("a", coinTpl, 2), Coin("wall", wallCoinTpl, 0), Coin("b", doge, 2)};
    play();
    // Changed after creation: the draws keep the weights they were built with.
    coins().coinS[0].coinWeight = 0;
    coins().coinS[1].coinWeight = 100;
    auto tags = draws(&CoinsManagerScript::GetOneCoin, 4000);
    // count() is used here since operator[] would add the tag to the map.
    EXPECT_EQ(tags.count("CoinWall"), 0u);
    // Equal weights give 2000 of 4000 on average with a spread of about 32, so 150 is hardly ever
    // exceeded by chance.
    EXPECT_NEAR(tags["CoinStandard"], 2000, 150);
    EXPECT_NEAR(tags["DogeCoin"], 2000, 150);
}

TEST_F(Tables, SpecialDrawIgnoresWeightsAndYieldsOnlyWallAndPrizeCoins) {
    play();
    auto tags = draws(&CoinsManagerScript::GetOneSpecialCoin, 2000);
    // Checked before the lookups below, which would insert a missing tag and change the size.
    EXPECT_EQ(tags.size(), 2u);
    EXPECT_NEAR(tags["CoinWall"], 1000, 120);
    EXPECT_NEAR(tags["CoinPrize"], 1000, 120);
}

TEST_F(Tables, WeightZeroPiecesAreFoundAndSaved) {
    play();
    GameObject& wall = place(wallCoinTpl, {0, 0.1f, 0});
    EXPECT_EQ(hub().FindAllCoinsOnTheGround(), (std::vector<GameObject*>{&wall}));
    GameData saved = contract::onHub<SaveManagerScript>(scene())->snapshot();
    EXPECT_EQ(saved.goCoinTag, (std::vector<std::string>{"CoinWall"}));
}

TEST_F(Tables, TablesThatCannotBeDrawnFromReturnNothing) {
    struct Case {
        const char* name;
        std::vector<Coin> coins;
        std::vector<Prize> prizes;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"weightless", {Coin("a", coinTpl, 0), Coin("b", coinTpl, 0)}, {Prize("a", prizeTpl, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coinTable = c.coins;
        prizeTable = c.prizes;
        play();
        // Cleared after play(), so the messages found below come from the draws.
        doubles.log.clear();
        EXPECT_EQ(coins().GetOneCoin(), nullptr);
        EXPECT_EQ(prizes().GetOnePrize(), nullptr);
        // Both tables lack a wall or prize coin, so a draw that simply tried again until it found
        // one would never end.
        EXPECT_EQ(coins().GetOneSpecialCoin(), nullptr) << "must not hang";
        EXPECT_TRUE(doubles.log.contains("The coin table has no weight to draw from"));
        EXPECT_TRUE(doubles.log.contains("The prize table has no weight to draw from"));
        EXPECT_TRUE(doubles.log.contains("The coin table has no wall or prize coin"));
    }
}

}  // namespace
}  // namespace cp::test
