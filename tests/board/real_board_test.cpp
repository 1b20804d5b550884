#include <gtest/gtest.h>

#include <cmath>

#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/collector.hpp"
#include "scenes/board.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

struct RealBoard : ::testing::Test, BoardFixture {
    /// The newest coin piece, by creation: the one a press just dropped.
    GameObject* newestCoin() {
        GameObject* newest = nullptr;
        for (GameObject* o : scene().objects())
            if (o->getComponent<CoinStandardScript>() && (!newest || o->position().y > newest->position().y))
                newest = o;
        return newest;
    }
};

TEST_F(RealBoard, FirstPlayFromInformationToCredit) {
    openBoard();
    runFrames(1);
    GameManagerScript& h = hub();
    EXPECT_TRUE(scene().findByName("InfoPanel")->activeSelf());
    EXPECT_FALSE(tapZone().enabled);
    EXPECT_EQ(engine().time().timeScale, 0);
    tapZoneCentre();
    runFrames(1);
    EXPECT_EQ(tapZone().coinsDropped(), 0) << "taps are off behind the information";

    closeInfo();
    EXPECT_FALSE(scene().findByName("InfoPanel")->activeSelf());
    EXPECT_TRUE(tapZone().enabled);
    EXPECT_EQ(engine().time().timeScale, 1);

    const int wallet = h.playerActualCoins;
    tapZoneCentre();
    runFrames(1);
    ASSERT_EQ(tapZone().coinsDropped(), 1);
    EXPECT_EQ(h.playerActualCoins, wallet - 1);
    GameObject* coin = newestCoin();
    ASSERT_NE(coin, nullptr);
    const ObjectId dropped = coin->id();

    // It falls through the tap zone onto the board behind the pusher's front and lies there.
    runSeconds(2);
    coin = scene().get(dropped);
    ASSERT_NE(coin, nullptr);
    const BoardLayout& L = boardLayout();
    EXPECT_GT(coin->position().y, 0.0f);
    EXPECT_LT(coin->position().y, 1.2f);
    EXPECT_GT(coin->position().x, L.groundBackX);
    EXPECT_LT(coin->position().x, L.groundFrontX);
    EXPECT_LT(std::fabs(coin->position().z), L.halfWidth);

    // Keep dropping while the pusher works: pieces go over the front edge and are paid out.
    auto* collector = scene().findByName("Collector")->getComponent<CoinCollectorScript>();
    for (int i = 0; i < 40 && collector->coinsCollected() == 0; ++i) {
        tapZoneCentre();
        runSeconds(0.25);
    }
    EXPECT_GT(collector->coinsCollected(), 0);
    EXPECT_EQ(inventory().CoinsCollected, collector->coinsCollected());
    EXPECT_GT(h.playerXP, 0);
    EXPECT_EQ(h.playerActualCoins, wallet - tapZone().coinsDropped() + collector->walletCredited());
}

}  // namespace
}  // namespace cp
