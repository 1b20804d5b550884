/*
 * Triggers the hub's timed and instant effects and checks what they leave on the board: showers,
 * doublings, the joker, expansion, raised walls and single drops. The coins used here do not move
 * after creation, so the tests can count them by tag and read their positions as the points where
 * they were created. Tables and most tuning are set before play(), then an effect is called on the
 * hub and game time is run up to just before and just after the moment of interest. Upgrade levels
 * come from the inventory and are turned into sizes and durations by stepping functions, which are
 * also tested without a board.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/small_board.hpp"

namespace cp::test {
namespace {

// Effects on coins that stay where they are created, so counts are counts of what was dropped.
struct Effects : SmallBoard {
    TemplateRef plain = coinTemplate({});
    TemplateRef wall = coinTemplate({.tag = "CoinWall"});
    TemplateRef prizeCoin = coinTemplate({.tag = "CoinPrize"});

    // Only the plain coin has a weight, so a normal shower yields nothing but CoinStandard. The
    // wall, prize and big coins are listed with weight 0: ordinary draws never pick them, yet
    // special showers, the joker and expansion still find them in the table.
    void SetUp() override {
        coinTable = {Coin("plain", plain, 10), Coin("wall", wall, 0), Coin("prize", prizeCoin, 0),
                     Coin("big", bigCoinTpl, 0)};
        prizeTable = {Prize("amethyst", prizeTemplate({}), 1)};
    }
    int specials() const { return count("CoinWall") + count("CoinPrize"); }
    static bool within(float v, float centre, float half) { return v >= centre - half && v <= centre + half; }
};

TEST_F(Effects, ShowerDropsACoinEveryDelayAndDropsASecondShowerWhileOneRuns) {
    play();
    hub().CoinShower();
    const double t0 = now();
    EXPECT_TRUE(hub().showerOn);
    ASSERT_EQ(count("ShowerEffect"), 1);
    EXPECT_EQ(live("ShowerEffect")[0]->position(), (Vec3{3.2f, 8, 0}));

    const Vec3 zone = object("ShowerZone").position();
    // Coin k is due 0.2 * k seconds after the call, so the first comes at 0.2 s and not at once.
    // The check 0.04 s before and 0.01 s after each due time pins both the count and the rhythm.
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        runUntil(t0 + 0.2 * k - 0.04);
        EXPECT_EQ(count("CoinStandard"), k - 1);
        runUntil(t0 + 0.2 * k + 0.01);
        EXPECT_EQ(count("CoinStandard"), k);
        if (k == 5) hub().CoinShower();  // lost, not queued
        // The last coin and the end of the shower come in the same frame.
        EXPECT_EQ(hub().showerOn, k < 10);
    }
    for (GameObject* c : live("CoinStandard")) {
        Vec3 p = c->position();
        EXPECT_TRUE(within(p.x, zone.x, 1) && within(p.y, zone.y, 0.5f) && within(p.z, zone.z, 2));
    }
    // The extra second would bring more coins if the shower asked for at coin 5 had been queued or
    // had made the running one longer.
    runSeconds(1);
    EXPECT_EQ(count("CoinStandard"), 10);
    EXPECT_EQ(hub().effects.showersDropped, 1);

    hub().CoinShower();
    // Ten coins at 0.2 s take 2 s. The counter of showers reaches 2 and not 3, because a dropped
    // request is counted in showersDropped instead.
    runSeconds(2.1);
    EXPECT_EQ(count("CoinStandard"), 20);
    EXPECT_EQ(hub().effects.showers, 2);
}

TEST_F(Effects, SpecialShowersAreAsLargeAsNormalOnesAndGrowNoLaterShower) {
    tune = [](GameManagerScript& hub, Inventory&) { hub.tuning.showerCoinDelay = 0.02f; };
    play();
    inventory().CoinsInCoinshower = 2;
    // Runs one shower to its end and returns how many coins it added. Twelve coins at 0.02 s need
    // 0.24 s, so half a second is enough. The difference is taken because coins of earlier showers
    // stay on the board.
    auto drops = [&](void (GameManagerScript::*shower)(), bool special) {
        const int before = special ? specials() : count("CoinStandard");
        (hub().*shower)();
        runSeconds(0.5);
        return (special ? specials() : count("CoinStandard")) - before;
    };
    // The base of 10 plus 2 purchased levels gives 12. The tuning value must remain at 10 after
    // each shower: the upgrade is worked out anew each time and never written back.
    EXPECT_EQ(drops(&GameManagerScript::CoinShower, false), 12);
    EXPECT_EQ(hub().tuning.showerCoinNumber, 10);
    EXPECT_EQ(drops(&GameManagerScript::SpecialCoinShower, true), 12);
    EXPECT_EQ(hub().tuning.showerCoinNumber, 10) << "sold sets would otherwise grow every shower for good";
    EXPECT_EQ(drops(&GameManagerScript::CoinShower, false), 12);
    EXPECT_EQ(drops(&GameManagerScript::SpecialCoinShower, true), 12);
    EXPECT_EQ(hub().tuning.showerCoinNumber, 10);
    EXPECT_FALSE(hub().showerOn);
}

TEST_F(Effects, ShowerStepsAddAShareOfTheShowerAndCarryTheFractionToTheNext) {
    tune = [](GameManagerScript& hub, Inventory&) {
        hub.tuning.showerCoinDelay = 0.02f;
        hub.tuning.showerCoinNumber = 4;
        hub.tuning.showerCoinsStep = {0.05f, 0.5f};  // 4.5, then 5 and 5.5
    };
    play();
    inventory().CoinsInCoinshower = 3;
    EXPECT_FLOAT_EQ(hub().showerCoinsWithUpgrade(), 5.5f);
    std::vector<int> sizes;
    for (int i = 0; i < 4; ++i) {
        const int before = count("CoinStandard");
        hub().CoinShower();
        runSeconds(0.5);
        sizes.push_back(count("CoinStandard") - before);
    }
    // The size is 5.5, and only whole coins can drop. The first shower gives 5 and keeps 0.5; the
    // second has 5.5 + 0.5 = 6 and keeps nothing, so the pattern repeats.
    EXPECT_EQ(sizes, (std::vector<int>{5, 6, 5, 6}));
}

TEST_F(Effects, ASoldSetsShowerHasTheBoardsRewardSizeOrElseAShowersSize) {
    tune = [](GameManagerScript& hub, Inventory&) { hub.tuning.showerCoinDelay = 0.02f; };
    play();
    auto drops = [&](bool special) {
        const int before = special ? specials() : count("CoinStandard");
        hub().RewardShower(special);
        runSeconds(0.5);
        return (special ? specials() : count("CoinStandard")) - before;
    };
    // No reward size has been set yet, so both kinds fall back to the size of a normal shower, 10.
    // Once rewardShowerCoins is 3, both use that instead.
    EXPECT_EQ(drops(false), 10);
    EXPECT_EQ(drops(true), 10);
    hub().tuning.rewardShowerCoins = 3;
    EXPECT_EQ(drops(false), 3);
    EXPECT_EQ(drops(true), 3);
    hub().CoinShower();
    hub().RewardShower(false);  // a normal shower runs: dropped, as any second shower
    runSeconds(0.5);
    EXPECT_EQ(hub().effects.showersDropped, 1);
    // The three showers are two plain rewards and the last CoinShower, so a plain reward counts as
    // a normal shower. The special rewards have their own counter, and the refused one is in
    // neither.
    EXPECT_EQ(hub().effects.showers, 3);
    EXPECT_EQ(hub().effects.specialShowers, 2);
}

TEST_F(Effects, ShowerOfNoCoinsEndsAtOnce) {
    tune = [](GameManagerScript& hub, Inventory&) { hub.tuning.showerCoinNumber = 0; };
    play();
    hub().CoinShower();
    // No frame has run since the call, so the flag must already be down when CoinShower returns. A
    // flag left up would make later showers count as dropped.
    EXPECT_FALSE(hub().showerOn);
    runSeconds(0.5);
    EXPECT_EQ(count("CoinStandard"), 0);
}

TEST_F(Effects, DoublingsDoNotStackOrExtend) {
    struct Case {
        const char* name;
        void (GameManagerScript::*trigger)();
        int GameManagerScript::*multiplier;
    };
    for (const Case& c :
         {Case{"value", &GameManagerScript::DoublepValueTime, &GameManagerScript::valueMultipactor},
          Case{"xp", &GameManagerScript::DoublepXPTime, &GameManagerScript::XPMultipactor}}) {
        SCOPED_TRACE(c.name);
        play();
        GameManagerScript& h = hub();
        // A doubling lasts 10 s. The second trigger at 5 s must neither raise the multiplier to 4
        // nor move the end to 15 s. When its own routine ends at 15 s the multiplier stays at 1,
        // and a later trigger doubles as usual.
        const double t0 = now();
        (h.*c.trigger)();
        runUntil(t0 + 5, 0.1f);
        (h.*c.trigger)();
        runUntil(t0 + 9.9, 0.1f);
        EXPECT_EQ(h.*c.multiplier, 2);
        runUntil(t0 + 10.1, 0.1f);
        EXPECT_EQ(h.*c.multiplier, 1) << "the first routine to end resets it";
        runUntil(t0 + 15.1, 0.1f);
        EXPECT_EQ(h.*c.multiplier, 1);
        (h.*c.trigger)();
        EXPECT_EQ(h.*c.multiplier, 2);
    }
}

TEST_F(Effects, JokerReplacesPlainCoinsInPlace) {
    for (int coinsOnBoard : {0, 3, 20}) {
        SCOPED_TRACE(coinsOnBoard);
        play();
        std::set<std::pair<float, float>> spots;
        for (int i = 0; i < coinsOnBoard; ++i) {
            // Lays the coins out in rows of five, one unit apart, each turned 10 degrees more than
            // the one before. Position and rotation both identify the coin: number 7 lies at x 0,
            // z -1 and is turned by 70 degrees.
            Vec3 at{-2.0f + static_cast<float>(i % 5), 0.1f, -2.0f + static_cast<float>(i / 5)};
            place(plain, at, Quat::axisAngle({0, 1, 0}, 10.0f * static_cast<float>(i)));
            spots.insert({at.x, at.z});
        }
        GameObject& other = place(coinTemplate({.tag = "DogeCoin"}), {5, 0.1f, 0});
        runFrames(1);

        hub().TransformXCoins();
        // The joker takes at most five coins, and fewer when the board holds fewer. With no coins
        // it does nothing.
        const int replaced = std::min(coinsOnBoard, 5);
        EXPECT_EQ(count("CoinStandard"), coinsOnBoard - replaced);
        EXPECT_EQ(specials(), replaced);
        std::set<std::pair<float, float>> used;
        for (const char* tag : {"CoinWall", "CoinPrize"})
            for (GameObject* s : live(tag)) {
                Vec3 p = s->position();
                // The set compares floats exactly, so a replacement must have the very coordinates
                // of the coin it stands for, not just be near them.
                EXPECT_TRUE(spots.count({p.x, p.z})) << "not on a coin's spot";
                used.insert({p.x, p.z});
                // The index of the spot gives the rotation the coin had.
                int i = static_cast<int>(std::lround(p.x + 2 + 5 * (p.z + 2)));
                EXPECT_LT(angleBetween(s->rotation(), Quat::axisAngle({0, 1, 0}, 10.0f * i)), 0.01f);
            }
        EXPECT_EQ(static_cast<int>(used.size()), replaced) << "a coin chosen twice";
        EXPECT_FALSE(other.pendingRemoval());
    }
}

TEST_F(Effects, ExpansionGrowsTheListedCoinsOnTheBoardOnlyUpToTheirCeiling) {
    // A copy of the template, so that the new tag and half scale do not change the plain coin the
    // other pieces are made from.
    auto small = std::make_shared<Template>(*plain);
    small->tag = "CoinSmall";
    small->scale = {0.5f, 0.5f, 0.5f};
    coinTable.push_back(Coin("small", small, 0));
    play();
    ASSERT_EQ(hub().tuning.expanderMultiplicator, 2.0f);
    ASSERT_EQ(hub().expanderCeiling, 2.25f);
    GameObject& a = place(plain, {0, 0.1f, 0});
    GameObject& big = place(bigCoinTpl, {1, 2, 0});
    GameObject& little = place(small, {-1, 0.1f, 0});
    GameObject& unlisted = place(coinTemplate({.tag = "DogeCoin"}), {2, 0.1f, 0});
    GameObject& prize = place(prizeTpl, {3, 0.3f, 0});
    // The first expansion doubles the scale and stays below the ceiling: 1 becomes 2, and the
    // half-size coin becomes 1. A second doubling would give 4, which is cut to 2.25, or to 0.5 *
    // 2.25 = 1.125 for the small kind.
    hub().CoinExpander();
    EXPECT_EQ(a.localScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(little.localScale(), (Vec3{1, 1, 1}));
    // The second and any later expansion stop at 2.25 times the kind's own template.
    for (int i = 0; i < 3; ++i) hub().CoinExpander();
    EXPECT_EQ(a.localScale(), (Vec3{2.25f, 2.25f, 2.25f}));
    EXPECT_EQ(big.localScale(), (Vec3{2.25f, 2.25f, 2.25f})) << "weight 0 is still a listed kind";
    EXPECT_EQ(little.localScale(), (Vec3{1.125f, 1.125f, 1.125f}));
    EXPECT_EQ(unlisted.localScale(), (Vec3{1, 1, 1}));
    EXPECT_EQ(prize.localScale(), (Vec3{1, 1, 1}));
    // Expansion acts on the pieces lying on the board and leaves the template as it was, so a coin
    // placed afterwards has its normal size.
    EXPECT_EQ(place(plain, {0, 0.1f, 1}).localScale(), (Vec3{1, 1, 1}));
}

TEST_F(Effects, LookupsListCoinsThenPrizesByTheTables) {
    // Two table entries now share one tag. The lookup goes entry by entry and collects the pieces
    // with that tag, so the single coin is returned twice and callers must expect duplicates. A
    // piece whose tag is in no table is not found.
    coinTable.emplace_back("plain again", plain, 1);
    play();
    GameObject& c = place(plain, {0, 0.1f, 0});
    GameObject& p = place(prizeTable[0].prizeGo, {1, 0.3f, 0});
    place(coinTemplate({.tag = "Stray"}), {2, 0.1f, 0});
    EXPECT_EQ(hub().FindAllCoinsOnTheGround(), (std::vector<GameObject*>{&c, &c}))
        << "entries sharing a tag list their pieces again";
    EXPECT_EQ(hub().FindAllPrizesOnTheGround(), (std::vector<GameObject*>{&p}));
    EXPECT_EQ(hub().FindAllCoinsAndPrizesOnTheGround(), (std::vector<GameObject*>{&c, &c, &p}));
}

TEST_F(Effects, DropsLandWhereTheyShould) {
    play();
    GameManagerScript& h = hub();
    const Vec3 p = kTapZoneCentre;
    float widest = 0;
    // Prizes appear in the middle half of the tap zone, a quarter of its size to either side, and
    // four units above it. The piece is destroyed after each draw so that exactly one is live in
    // the next.
    for (int i = 0; i < 200; ++i) {
        h.SpawnOnePrize();
        std::vector<GameObject*> prizes = live("Amethyst");
        ASSERT_EQ(prizes.size(), 1u);
        Vec3 at = prizes[0]->position();
        EXPECT_TRUE(within(at.x, p.x, kTapZoneSize.x / 4) && within(at.z, p.z, kTapZoneSize.z / 4)) << at.x;
        EXPECT_FLOAT_EQ(at.y, p.y + 4);
        widest = std::max(widest, std::fabs(at.z - p.z));
        scene().destroy(*prizes[0]);
        runFrames(1);
    }
    // Guards against a drop that always uses the centre, which would pass the range checks above.
    EXPECT_GT(widest, kTapZoneSize.z / 8);

    h.CreateTheBigCoin();
    h.ReleaseTheBomb();
    ASSERT_EQ(count("BitCoin"), 1);
    ASSERT_EQ(count("Bomb"), 1);
    EXPECT_EQ(live("BitCoin")[0]->position(), (Vec3{p.x + 3, p.y + 8, p.z}));
    EXPECT_EQ(live("Bomb")[0]->position(), (Vec3{p.x + 3, p.y + 8, p.z}));
}

TEST_F(Effects, EffectPointsFillTwiceTheZonesCollider) {
    play();
    GameManagerScript& h = hub();
    // A zone without a collider of its own uses its parent's.
    GameObject& inner = scene().createObject("Inner", &object("EffectZone"));
    for (GameObject* zone : {&object("EffectZone"), &inner}) {
        const Vec3 c = zone->position();
        // A collider of this size reaches half as far from its centre, so points spread by the
        // full size to each side fill a box twice as large. The reach checks below require some
        // points outside the collider itself.
        const Vec3 half = {1, 0.4f, 2};  // the full size of the collider
        Vec3 reach;
        for (int i = 0; i < 500; ++i) {
            Vec3 v = h.RandPosInAZone(zone);
            EXPECT_TRUE(within(v.x, c.x, half.x) && within(v.y, c.y, half.y) && within(v.z, c.z, half.z));
            reach = {std::max(reach.x, std::fabs(v.x - c.x)), std::max(reach.y, std::fabs(v.y - c.y)),
                     std::max(reach.z, std::fabs(v.z - c.z))};
        }
        EXPECT_GT(reach.x, half.x / 2);
        EXPECT_GT(reach.y, half.y / 2);
        EXPECT_GT(reach.z, half.z / 2);
    }
    const std::size_t objects = scene().objectCount();
    // An effect without a template is skipped and adds no object to the scene.
    h.CreateEffect(nullptr);
    EXPECT_EQ(scene().objectCount(), objects);
    h.CreateEffect(collectEffect);
    EXPECT_EQ(count("CollectEffect"), 1);
}

TEST_F(Effects, WallsStayUpForTheBaseTimePlusTheUpgrade) {
    play();
    inventory().WallTime = 3;
    const double t0 = now();
    hub().MoveWalls();
    EXPECT_EQ(hub().realWallDuration, 8.0f);
    EXPECT_EQ(walls().duration, 8.0f);
    EXPECT_TRUE(doubles.log.contains("8"));
    // The 8 s are the base of 5 plus 3 levels and cover just the time at the top. Rising and
    // sinking take 3 s each, so the walls are back at rest 14 s after the call.
    runUntil(t0 + 13.96);
    EXPECT_TRUE(walls().raised());
    runUntil(t0 + 14.03);
    EXPECT_FALSE(walls().raised());
    EXPECT_EQ(object("Walls").position(), kWallRest);
}

TEST_F(Effects, WallTimeStepsAreAShareOfTheWallTimeWithAFloor) {
    play();
    // Set after play(), which works because the step is read when the walls are moved. A fifth of
    // the current time is above the 0.5 s floor at each level, and the final 8.64 is rounded to
    // 8.6.
    hub().tuning.wallTimeStep = {0.2f, 0.5f};
    inventory().WallTime = 3;  // 5 s, then 6, 7.2 and 8.64
    const double t0 = now();
    hub().MoveWalls();
    EXPECT_FLOAT_EQ(hub().realWallDuration, 8.6f);
    EXPECT_FLOAT_EQ(walls().duration, 8.6f);
    runUntil(t0 + 14.56);
    EXPECT_TRUE(walls().raised());
    runUntil(t0 + 14.63);
    EXPECT_FALSE(walls().raised());
}

TEST(UpgradeSteps, EachPurchaseMovesTheValueByAShareOfItAtLeastTheFloor) {
    struct Case {
        const char* what;
        float got, want;
    };
    // Each level adds the larger of the share and the floor, and the share is taken of the value
    // reached so far. From 8 with a share of 0.1, the first level gives 8.8 and the second 9.68,
    // rounded to 9.7. From 2 the share is just 0.2, so the floor of 0.5 applies. Stepping down
    // works the same way but stops at the given limit, and a limit already above the start changes
    // nothing.
    const Case cases[] = {
        {"no purchase", steppedUp(8, 0, {0.1f, 0.5f}), 8},
        {"a share of the value", steppedUp(8, 1, {0.1f, 0.5f}), 8.8f},
        {"a share of the value it finds", steppedUp(8, 2, {0.1f, 0.5f}), 9.7f},
        {"the floor where the share is less", steppedUp(2, 1, {0.1f, 0.5f}), 2.5f},
        {"no share: whole steps", steppedUp(8, 3, {0, 1}), 11},
        {"a level from a store stops growing", steppedUp(8, 1 << 30, {0, 1}), 8 + kMaxSteppedLevels},
        {"down by a share", steppedDown(9, 1, {0.1f, 0.25f}, 4.5f), 8.1f},
        {"down to the limit and no further", steppedDown(9, 10, {0.1f, 0.25f}, 4.5f), 4.5f},
        {"down in whole steps", steppedDown(15, 3, {0, 1}, 0), 12},
        {"down to nothing without a limit", steppedDown(3, 5, {0, 1}, 0), 0},
        {"a limit above the value leaves it", steppedDown(4, 2, {0.1f, 0.25f}, 6), 4},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.want) << c.what;
}

TEST_F(Effects, BoardSurfaceIsOneMaterial) {
    play();
    // The three parts are compared with one set of values, so a part left with a material of its
    // own fails under its own name.
    for (const char* name : {"Ground", "Pusher", "WallLeft"}) {
        SCOPED_TRACE(name);
        const PhysicsMaterial& m = object(name).getComponent<Collider>()->material();
        EXPECT_FLOAT_EQ(m.dynamicFriction, 0.05f);
        EXPECT_EQ(m.staticFriction, 0);
        EXPECT_EQ(m.frictionCombine, CombineMode::Minimum);
        EXPECT_EQ(m.bounceCombine, CombineMode::Minimum);
    }
    EXPECT_EQ(object("WallRight").getComponent<Collider>()->material().frictionCombine, CombineMode::Average)
        << "only the first collider of the walls";
}

TEST_F(Effects, JokerWithoutSpecialCoinsLeavesTheBoardAlone) {
    coinTable = {Coin("plain", plain, 10)};
    play();
    for (int i = 0; i < 3; ++i) place(plain, {static_cast<float>(i), 0.1f, 0});
    hub().TransformXCoins();
    // The extra frame lets a removal that was merely pending take effect, so coins taken away
    // without a replacement would be missing from the count.
    runFrames(1);
    EXPECT_EQ(count("CoinStandard"), 3);
    EXPECT_TRUE(doubles.log.contains("no wall or prize coin"));
}

}  // namespace
}  // namespace cp::test
