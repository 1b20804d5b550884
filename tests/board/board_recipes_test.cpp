#include <gtest/gtest.h>

#include <array>

#include "board/pusher.hpp"
#include "board/tap_here.hpp"
#include "board/walls.hpp"
#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "inventory/prizes.hpp"
#include "platform/physics.hpp"
#include "scenes/board_recipes.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

// Every board, first opened on fresh storage, holds its recipe's tuning and prices, in the hub and in
// the parts that copy a value at start-up. (Prices are stored across boards, hence a fresh one each.)
TEST(BoardRecipes, EveryOpenBoardUsesItsRecipe) {
    ASSERT_FALSE(boardRecipes().empty());
    for (const BoardRecipe& recipe : boardRecipes()) {
        SCOPED_TRACE(std::string(recipe.name));
        ASSERT_NE(recipe.hub, HubTuning{}) << "a recipe that sets nothing checks nothing";
        BoardFixture board;
        board.open(recipe.scene);
        board.runFrames(1);
        GameManagerScript& h = board.hub();
        EXPECT_EQ(h.tuning, recipe.hub);

        const Inventory& inv = board.inventory();
        const ShopPrices live{
            inv.BuyMoreDropsPrice,     inv.BuyQuickerDropsPrice,          inv.BuyMoreWalltimePrice,
            inv.BuyMoreXpPerCoinPrice, inv.BuyMoreCoinsInCoinshowerPrice, inv.BuyBombPrice};
        EXPECT_EQ(live, recipe.prices);

        const HubTuning& t = recipe.hub;
        ASSERT_NE(h.walls, nullptr);
        EXPECT_EQ(h.walls->getComponent<WallsScript>()->wallHightMove, t.wallMoveHeight);
        ASSERT_NE(h.pusher, nullptr);
        EXPECT_EQ(h.pusher->getComponent<PusherScript>()->pusherSpeed, t.pusherSpeed);
        EXPECT_EQ(board.tapZone().tapActionLimit, t.tapActionLimit);
        EXPECT_EQ(board.tapZone().tapActionRegenTime, t.tapActionRegenTime);
        ASSERT_NE(h.ground, nullptr);
        const PhysicsMaterial& ground = h.ground->getComponent<Collider>()->material();
        EXPECT_EQ(ground.dynamicFriction, t.groundFriction);
        EXPECT_EQ(ground.bounciness, t.groundBounciness);

        // A part the builder forgot to hand over would make its calls do nothing, silently.
        const BoardContext& parts = h.board;
        EXPECT_EQ(parts.pusher, h.pusher->getComponent<PusherScript>());
        EXPECT_EQ(parts.walls, h.walls->getComponent<WallsScript>());
        EXPECT_EQ(parts.ledger, &board.inventory());
        EXPECT_NE(parts.store, nullptr) << "the save manager";
        EXPECT_NE(parts.regeneration, nullptr) << "the regeneration";
        EXPECT_NE(parts.achievements, nullptr) << "the achievements";
    }
}

// Each board draws every prize of the table, each once, under the table's own tag: a prize missing
// from a board could never be won there, nor a snapshot holding one restored.
TEST(BoardRecipes, EveryBoardListsEachPrizeOnce) {
    for (const BoardRecipe& recipe : boardRecipes()) {
        SCOPED_TRACE(std::string(recipe.name));
        std::array<int, kPrizeCount> listed{};
        for (const PieceWeight& w : recipe.prizes) {
            const auto index = prizeIndexByTag(w.tag);
            ASSERT_TRUE(index) << w.tag;
            ++listed[*index];
            EXPECT_GT(w.weight, 0) << w.tag;
        }
        for (std::size_t i = 0; i < kPrizeCount; ++i) EXPECT_EQ(listed[i], 1) << kPrizes[i].tag;
        for (std::string_view prime : recipe.primePrizes) EXPECT_TRUE(prizeIndexByTag(prime)) << prime;
    }
}

}  // namespace
}  // namespace cp
