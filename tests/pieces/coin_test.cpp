/*
 * Tests what a coin does by itself: its sounds, its removal, its vibration, its payout and its
 * first frame. Contacts go straight to the coin's own script, so the collector and the pit take no
 * part and any removal seen is the coin's doing. The fixture's sounds list and log record the
 * results, and are cleared between steps where one contact has to be judged alone. The sound
 * switch is off after play() and turns on within about a second, so tests that need sound set it
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/small_board.hpp"

namespace cp::test {
namespace {

struct Coins : SmallBoard {
    CoinStandardScript& coinOn(GameObject& o) { return *o.getComponent<CoinStandardScript>(); }
};

TEST_F(Coins, ContactSoundsWithSoundsOn) {
    struct Case {
        std::string tag;
        const char* other;
        // A pointer to a member lets the table name a clip that is looked up on the fixture when
        // the case runs.
        ClipRef SmallBoard::*clip;  // what the second contact plays; null: nothing
        bool removesItself;
    };
    const Case cases[] = {
        {"CoinStandard", "Collector", &SmallBoard::collectClip, true},
        {"CoinJoker", "Collector", &SmallBoard::collectClip, true},
        {"CoinDoubleXp", "Collector", &SmallBoard::collectClip, true},
        {"CoinWall", "Collector", &SmallBoard::prizeCoinClip, false},
        {"CoinPrize", "Collector", &SmallBoard::prizeCoinClip, false},
        {"CoinBigToken", "Collector", &SmallBoard::prizeCoinClip, false},
        {"CoinShower", "Collector", &SmallBoard::prizeCoinClip, false},
        {"CoinStandard", "PitLeft", &SmallBoard::coinLossClip, false},
        {"CoinStandard", "Ground", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag + " on " + c.other);
        play();
        hub().EnableSound = true;
        GameObject& o = placeStarted(coinTemplate({.tag = c.tag}), {0, 0.1f, 0});
        CoinStandardScript& coin = coinOn(o);

        // Only the first contact lands.
        coin.onContact(ground());
        ASSERT_EQ(played(dropClip), 1);
        EXPECT_TRUE(sounds.back().oneShot);
        // The landing sound and its log lines are dropped, so that what follows belongs to the
        // second contact.
        sounds.clear();
        doubles.log.clear();

        coin.onContact(object(c.other));
        if (c.clip) {
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_EQ(sounds[0].clip, this->*c.clip);
            EXPECT_TRUE(sounds[0].oneShot);
            EXPECT_EQ(sounds[0].source, object("AudioManager").id());
        } else {
            // The ground makes no sound the second time, because the first contact has used up the
            // landing.
            EXPECT_TRUE(sounds.empty());
        }
        // Wall, prize, big token and shower coins do not remove themselves here; the collector
        // takes them away when its own script is told of the contact.
        EXPECT_EQ(o.pendingRemoval(), c.removesItself);
        EXPECT_EQ(doubles.log.contains("Collected"), c.removesItself);
    }
}

// A coin on the collector before sounds are on was credited and left lying there: saved, restored and
// paid again at every launch. Only its sound waits for the switch.
TEST_F(Coins, AtTheCollectorACoinLeavesWhateverTheSoundSwitch) {
    for (bool soundOn : {false, true}) {
        SCOPED_TRACE(soundOn);
        play();
        hub().EnableSound = soundOn;
        GameObject& o = placeStarted(coinTemplate({.tag = "CoinDoubleXp"}), {0, 0.1f, 0});
        sounds.clear();
        coinOn(o).onContact(collector());
        EXPECT_TRUE(o.pendingRemoval());
        EXPECT_EQ(played(collectClip), soundOn ? 1 : 0);
    }
}

TEST_F(Coins, PitWithoutLossSoundMakesTheCoinRemoveItself) {
    play();
    hub().EnableSound = true;
    GameObject& o = placeStarted(coinTemplate({}), {0, 0.1f, 0});
    // With a loss sound the coin stays pending on the pit, as the PitLeft row above shows. Without
    // one it has to go at once, and the shared source is left without a clip.
    coinOn(o).looseSound = nullptr;
    coinOn(o).onContact(pit());
    EXPECT_TRUE(o.pendingRemoval());
    EXPECT_EQ(object("AudioManager").getComponent<AudioSource>()->clip, nullptr);
}

TEST_F(Coins, WithSoundsOffACoinIsSilentAndNeverLandsLater) {
    play();
    ASSERT_FALSE(hub().EnableSound);
    GameObject& o = placeStarted(coinTemplate({}), {0, 0.1f, 0});
    coinOn(o).onContact(ground());
    EXPECT_TRUE(sounds.empty());

    // Long enough for the board to turn sounds on. The contact made before that was silent but
    // still counts as the landing, so coins already lying there do not all ring out later.
    runSeconds(1.1);
    ASSERT_TRUE(hub().EnableSound);
    coinOn(o).onContact(ground());
    EXPECT_EQ(played(dropClip), 0) << "its first contact is gone";
}

TEST_F(Coins, BigCoinLandingVibratesOnlyWithVibrationOn) {
    // The setting is a number and not a flag: 1 alone means on, so both 0 and 2 must stay still.
    for (int setting : {1, 0, 2}) {
        SCOPED_TRACE(setting);
        play();
        hub().EnableSound = true;
        inventory().enableVibrate = setting;
        const int before = doubles.app.vibrationCount();
        GameObject& o = placeStarted(coinTemplate({.tag = "BitCoin"}), {0, 0.1f, 0});
        coinOn(o).onContact(ground());
        EXPECT_EQ(played(bigDropClip), 1);
        EXPECT_EQ(played(dropClip), 0);
        // The difference is compared, so vibrations from earlier rounds do not matter.
        EXPECT_EQ(doubles.app.vibrationCount() - before, setting == 1 ? 1 : 0);
    }
}

TEST_F(Coins, CoinsCreatedBelowTheBoardAreRemovedPrizesAreNot) {
    play();
    TemplateRef coin = coinTemplate({});
    // The removal is checked before a frame has run, so it happens at creation. A coin at -3.0 is
    // still kept, which puts the limit between there and -3.5.
    EXPECT_TRUE(place(coin, {0, -3.5f, 0}).pendingRemoval());
    EXPECT_FALSE(place(coin, {0, -3.0f, 0}).pendingRemoval());
    EXPECT_FALSE(place(prizeTemplate({}), {0, -3.5f, 0}).pendingRemoval());
}

TEST_F(Coins, PayoutScalesByTheMultiplierOfTheCoinType) {
    play();
    Inventory& inv = inventory();
    inv.dogeValue = 1.5f;
    inv.blackCoinValue = 1.25f;
    inv.liteCoinValue = 1.75f;
    inv.dashValue = 3;
    inv.ethereumValue = 0.5f;
    inv.XPperCoin = 2;
    GameObject& o = placeStarted(coinTemplate({.xPValue = 4, .bitcoinValue = 2.0f}), {0, 0.1f, 0});
    CoinStandardScript& coin = coinOn(o);
    // The value of 2 times the multiplier of types 0 to 5, where type 0 has none: 2 x 1.5 = 3 for
    // type 1, 2 x 1.25 = 2.5 for type 2. The multipliers all differ, so a mixed-up pair would
    // show.
    const float expected[] = {2.0f, 3.0f, 2.5f, 3.5f, 6.0f, 1.0f};
    for (int type = 0; type <= 5; ++type) EXPECT_FLOAT_EQ(coin.GetBitcoinValue(type), expected[type]) << type;
    // Types on either side of the range pay nothing and leave a message instead of using a
    // neighbour's multiplier.
    for (int type : {6, -1}) {
        doubles.log.clear();
        EXPECT_EQ(coin.GetBitcoinValue(type), 0.0f);
        EXPECT_TRUE(doubles.log.contains("Please set coin  type"));
    }
    // Experience is added and not multiplied: 4 of the coin plus the bonus of 2 per coin.
    EXPECT_EQ(coin.GetxpValue(), 6);
}

TEST_F(Coins, PiecesAreHeldStillUntilTheirFirstFrame) {
    play();
    for (const TemplateRef& tpl : {coinTpl, prizeTpl}) {
        GameObject& o = place(tpl, {0, 2, 0});
        auto* body = o.getComponent<Rigidbody>();
        // A kinematic body is not moved by gravity or pushes, so a piece stays where it was placed
        // until its first frame releases it.
        EXPECT_TRUE(body->isKinematic());
        EXPECT_EQ(o.layer(), kIgnoreRaycastLayer);
        runFrames(1);
        EXPECT_FALSE(body->isKinematic());
    }
}

TEST_F(Coins, RestoredCoinStillShowsItsDropEffect) {
    play();
    for (bool restored : {false, true}) {
        GameObject& o = place(coinTpl, {0, 2, 0}, {}, [&](GameObject& root) {
            coinOn(root).dropEffect = dropEffect;
            coinOn(root).loaded = restored;
        });
        std::vector<GameObject*> effects = live("DropEffect");
        // play() ran once, before the loop, so the effect of the first coin is still there when
        // the second one adds its own.
        ASSERT_EQ(effects.size(), restored ? 2u : 1u);
        EXPECT_EQ(effects.back()->parent(), &o);
        EXPECT_EQ(effects.back()->position(), o.position());
    }
}

}  // namespace
}  // namespace cp::test
