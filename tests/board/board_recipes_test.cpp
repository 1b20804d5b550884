#include <gtest/gtest.h>

#include "board/pusher.hpp"
#include "board/tap_here.hpp"
#include "board/walls.hpp"
#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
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
    }
}

}  // namespace
}  // namespace cp
