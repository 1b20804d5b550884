/*
 * Hands five different pieces straight to the side pit's contact handler and checks that each is
 * removed and counted as lost, while wallet, experience, currency and counters stay as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/small_board.hpp"

namespace cp::test {
namespace {

using SidePits = SmallBoard;

TEST_F(SidePits, TakeAnythingAndCreditNothing) {
    play();
    Inventory& inv = inventory();
    auto* pit = this->pit().getComponent<CoinDestroyerScript>();
    std::vector<GameObject*> pieces = {
        &placeStarted(coinTemplate({.pointValue = 5, .bitcoinValue = 1}), {0, 0.1f, 0}),
        &placeStarted(prizeTemplate({}), {1, 0.3f, 0}), &place(bombTpl, {2, 5, 0}),
        &place(bigCoinTpl, {3, 5, 0}, {},
               [](GameObject& o) { o.getComponent<BigCoinScript>()->mustExplode = false; })};
    // A bare object without a tag: the pit takes it, where the collector would leave it alone.
    GameObject& stranger = scene().createObject("Stranger");
    pieces.push_back(&stranger);
    const int wallet = hub().playerActualCoins, xp = hub().playerXP;
    for (GameObject* p : pieces) pit->onContact(*p);
    for (GameObject* p : pieces) EXPECT_TRUE(p->pendingRemoval()) << p->name();
    // Five pieces but three effects: the bomb and the stranger go without one.
    EXPECT_EQ(count("LossEffect"), 3) << "coins (the big coin too) and prizes show their loss";
    for (GameObject* effect : live("LossEffect"))
        EXPECT_TRUE(inEffectZone(effect->position())) << "the rules' effect plays in the zone";
    EXPECT_EQ(hub().playerActualCoins, wallet);
    EXPECT_EQ(hub().playerXP, xp);
    EXPECT_EQ(inv.bitcoins, 0);
    EXPECT_EQ(inv.CoinsCollected + inv.prizeCount("Amethyst"), 0);
    EXPECT_EQ(pit->piecesLost(), 5);
}

}  // namespace
}  // namespace cp::test
