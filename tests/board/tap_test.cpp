/*
 * Exercises the drop that a press makes on a small board: what it needs, what it costs and when it
 * is refused. A press aims at a point of the scene and is read by the frame that follows, so the
 * fixture pairs the two; the tests then read the tap zone's drop counter, the hub's wallet and the
 * lights. Tap actions and the wallet are separate limits: an action comes back with game time,
 * while a coin spent stays spent. Changes to coinTable or tune come before play(), which also
 * resets the counts between the cases of a loop.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/renderable.hpp"
#include "support/small_board.hpp"

namespace cp::test {
namespace {

struct Tap : SmallBoard {
    /// One press on the middle of the tap zone, and the frame that reads it.
    void press() {
        pressAt(kTapZoneCentre);
        runFrames(1);
    }
    int dropped() { return tap().coinsDropped(); }
    int wallet() { return hub().playerActualCoins; }
    // Adds up the enabled flags, each 0 or 1, of the images TapAction1 to TapAction4, so the sum
    // is the number of tap actions shown as free.
    int lit() {
        int n = 0;
        for (int i = 1; i <= 4; ++i)
            n += object("TapAction" + std::to_string(i)).getComponent<Image>()->enabled;
        return n;
    }
};

TEST_F(Tap, TapActionsRunOutAndComeBackOnePerSecond) {
    play();
    // The coin belongs two units above the point the press hits. Working this out before the press
    // keeps the dropped coin itself from having any part in the expected value.
    const Vec3 expected = hitPoint(kTapZoneCentre) + Vec3{0, 2, 0};
    press();
    const double first = now();
    // The coin is created exactly above the hit point, with its template's rotation.
    std::vector<GameObject*> coins = live("CoinStandard");
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0]->position(), expected);
    EXPECT_LT(angleBetween(coins[0]->rotation(), coinTpl->rotation), 0.01f);

    // One press has already been made, so three lights are expected on entry. The passes for 3, 2
    // and 1 press again and the pass for 0 just checks, which makes four drops and takes the
    // wallet from 10 to 6.
    for (int lights : {3, 2, 1, 0}) {
        EXPECT_EQ(lit(), lights);
        if (lights) press();
    }
    EXPECT_EQ(dropped(), 4);
    EXPECT_EQ(wallet(), 6);
    EXPECT_EQ(tap().tapActionLeft, 0);
    EXPECT_FALSE(tap().canTap);

    // Two presses inside the first second, one at once and one at 0.9 s after the first drop, find
    // no action to use.
    press();
    runUntil(first + 0.9);
    press();
    EXPECT_EQ(dropped(), 4) << "no tap action left";
    EXPECT_EQ(wallet(), 6) << "a refused press costs nothing";

    runUntil(first + 1.0);
    EXPECT_EQ(tap().tapActionLeft, 1);
    press();
    EXPECT_EQ(dropped(), 5);
    EXPECT_EQ(wallet(), 5);

    // The press at 1.0 s spent the regained action, so the count climbs from 0 to 4 again. That
    // takes about four seconds, with 0.3 s to spare.
    runSeconds(4.3);
    EXPECT_EQ(tap().tapActionLeft, 4) << "one back per second, up to the limit";
    EXPECT_EQ(lit(), 4);
}

TEST_F(Tap, EmptyWalletTogglesTheMoreDropsPanel) {
    play();
    hub().SetPlayerActualCoins(0, true);
    GameObject& panel = object("MoreDrops");
    press();
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_TRUE(doubles.log.contains("Toggle"));
    // A refused press toggles the panel, so a second one closes it again. Neither uses up a tap
    // action.
    press();
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(dropped(), 0);
    EXPECT_EQ(tap().tapActionLeft, 4);
    EXPECT_EQ(wallet(), 0);
}

TEST_F(Tap, ADropCostsOneCoinWhileValueIsDoubledAndNeverTakesTheWalletBelowZero) {
    play();
    hub().SetPlayerActualCoins(1, true);
    // Doubling is active while the cost is taken: a doubled cost would ask for 2 from a wallet
    // holding 1.
    hub().DoublepValueTime();
    press();
    EXPECT_EQ(dropped(), 1);
    EXPECT_EQ(wallet(), 0);
    EXPECT_EQ(hub().coinText->text, "0");
    press();
    EXPECT_EQ(dropped(), 1) << "an empty wallet drops nothing";
    EXPECT_EQ(wallet(), 0);
    EXPECT_TRUE(object("MoreDrops").activeSelf());
}

TEST_F(Tap, NoEffectOrMultiplierLetsPressesTakeTheWalletBelowZero) {
    using Effect = void (GameManagerScript::*)();
    const Effect effects[] = {&GameManagerScript::MoveWalls,         &GameManagerScript::SpawnOnePrize,
                              &GameManagerScript::TransformXCoins,   &GameManagerScript::CreateTheBigCoin,
                              &GameManagerScript::ReleaseTheBomb,    &GameManagerScript::DoublepXPTime,
                              &GameManagerScript::DoublepValueTime,  &GameManagerScript::CoinShower,
                              &GameManagerScript::SpecialCoinShower, &GameManagerScript::CoinExpander};
    for (bool doubled : {false, true}) {
        for (std::size_t e = 0; e < std::size(effects); ++e) {
            SCOPED_TRACE("effect " + std::to_string(e) + (doubled ? ", value doubled" : ""));
            play();
            hub().SetPlayerActualCoins(3, true);
            if (doubled) hub().DoublepValueTime();
            (hub().*effects[e])();
            // The lowest value is sampled after each of the 40 presses, because a payout from the
            // effect could lift the wallet again and hide a dip below zero from a single check at
            // the end.
            int lowest = wallet();
            for (int i = 0; i < 40; ++i) {
                pressAt(kTapZoneCentre);
                runFrames(6);
                lowest = std::min(lowest, wallet());
            }
            EXPECT_GE(lowest, 0);
            EXPECT_GE(dropped(), 3) << "each coin of the wallet was dropped for one coin";
        }
    }
}

TEST_F(Tap, SwitchedOffTapZoneIgnoresPressesAndStartsNoRegain) {
    play();
    press();
    press();
    tap().Toggle();
    ASSERT_FALSE(tap().enabled);
    // With the zone switched on, a press on an empty wallet opens MoreDrops. The panel staying
    // hidden shows that a switched-off zone does not get as far as looking at the wallet.
    hub().SetPlayerActualCoins(0, true);
    press();
    EXPECT_EQ(dropped(), 2);
    EXPECT_FALSE(object("MoreDrops").activeSelf());

    runSeconds(2.5);
    EXPECT_EQ(tap().tapActionLeft, 3) << "the regain already waiting completes, no other starts";
    tap().Toggle();
    runSeconds(1.1);
    EXPECT_EQ(tap().tapActionLeft, 4);
}

TEST_F(Tap, OnlyAPressThatMeetsTheTapZoneFirstDrops) {
    struct Case {
        const char* name;
        int layer;  // of a box between the camera and the tap zone; -1: none
        Vec3 at;    // where the press aims
        int drops;
    };
    // On the camera's line to the middle of the tap zone.
    const Vec3 between{5, 3.46f, 0};
    const Case cases[] = {{"nothing in the way", -1, kTapZoneCentre, 1},
                          {"a piece in the way", kIgnoreRaycastLayer, kTapZoneCentre, 1},
                          {"a body in the way", 0, kTapZoneCentre, 0},
                          {"the ground", -1, {3, 0, 1}, 0},
                          {"the sky", -1, {-1, 40, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play();
        // Layer -1 places no box. Layer 0 stops the press at the box, while a box on the
        // ignore-raycast layer lets it through to the zone, so pieces lying in front do not block
        // taps.
        if (c.layer >= 0) {
            GameObject& blocker = scene().createObject("Blocker");
            blocker.setPosition(between);
            blocker.setLayer(c.layer);
            blocker.addComponent<Collider>(ColliderShape::Box, Vec3{0.5f, 1, 1});
        }
        const int before = wallet();
        pressAt(c.at);
        runFrames(1);
        EXPECT_EQ(dropped(), c.drops);
        EXPECT_EQ(wallet(), before - c.drops);
    }
}

TEST_F(Tap, TableWithNothingToDrawCostsNothing) {
    // A weight of 0 keeps the sole entry from being drawn. The press finds no coin to create, so
    // neither the wallet nor the tap actions may be charged.
    coinTable = {Coin("plain", coinTpl, 0)};
    play();
    press();
    EXPECT_EQ(dropped(), 0);
    EXPECT_EQ(wallet(), 10);
    EXPECT_EQ(tap().tapActionLeft, 4);
    EXPECT_TRUE(doubles.log.contains("no weight"));
}

TEST_F(Tap, TheZoneGlowsWhileADropIsFreeAndDimsWhileNoneIs) {
    tune = [](GameManagerScript& hub, Inventory&) {
        hub.scene().findByName("TapZone")->addComponent<MeshRenderer>().color = {0.4f, 0.8f, 1, 0.2f};
    };
    play();
    auto& look = *object("TapZone").getComponent<MeshRenderer>();
    EXPECT_FALSE(look.receivesShadow) << "a light, not glass that gathers shadows";
    EXPECT_FALSE(look.castsShadow);
    runFrames(1);
    EXPECT_GT(look.emissive, 0.5f);
    float low = 1, high = 0;
    for (int i = 0; i < 50; ++i) {
        runFrames(1);
        low = std::min(low, look.emissive);
        high = std::max(high, look.emissive);
    }
    EXPECT_GT(high - low, 0.2f) << "it pulses";

    for (int i = 0; i < 4; ++i) press();
    // The check on the glow means something only once the actions are really used up, hence the
    // assertion before it.
    ASSERT_EQ(tap().tapActionLeft, 0);
    EXPECT_LT(look.emissive, 0.1f) << "no drop free";
}

}  // namespace
}  // namespace cp::test
