/*
 * Feeds pieces to the coin collector's contact handler on a small board and compares wallet,
 * experience, currency, counters and effects before and after. Nearly all tests deliver the
 * contact themselves through `collect`, so the outcome does not hang on physics; one test lets
 * bodies fall onto the collector instead. Each test starts a run with `play()`, and loops over
 * cases do so again, since their exact counts hold only from a fresh start. Combos and delayed
 * effects follow game time, which the tests advance themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/achievements.hpp"
#include "support/small_board.hpp"

namespace cp::test {
namespace {

struct Collector : SmallBoard {
    // Runs the handler at once, with no physics step between, so the credit can be checked on the
    // next line.
    void collect(GameObject& piece) { collector().getComponent<CoinCollectorScript>()->onContact(piece); }
};

TEST_F(Collector, CoinIsCreditedAndRemoved) {
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled);
        play();
        Inventory& inv = inventory();
        inv.XPperCoin = 3;
        inv.dogeValue = 2.0f;
        // Doubling applies to the coin's points alone: 1 becomes 2, while currency and experience
        // come out the same in both passes.
        if (doubled) hub().DoublepValueTime();
        GameObject& coin = placeStarted(
            coinTemplate(
                {.tag = "DogeCoin", .pointValue = 1, .xPValue = 2, .bitcoinValue = 0.5f, .coinType = 1}),
            {0, 0.1f, 0});
        const int wallet = hub().playerActualCoins, xp = hub().playerXP, counted = inv.CoinsCollected;
        const float bitcoins = inv.bitcoins;

        collect(coin);
        EXPECT_EQ(hub().playerActualCoins, wallet + (doubled ? 2 : 1));
        EXPECT_EQ(inv.CoinsCollected, counted + 1);
        // The coin's 0.5 times a `dogeValue` of 2.0 gives 1.0; experience below is the coin's own
        // 2 plus the 3 of `XPperCoin`.
        EXPECT_FLOAT_EQ(inv.bitcoins, bitcoins + 1.0f) << "no multiplier of the hub on currency";
        EXPECT_EQ(hub().playerXP, xp + 5);
        // Removal is only pending, so `coin` can still be asked for its position below.
        EXPECT_TRUE(coin.pendingRemoval());
        ASSERT_EQ(count("CollectEffect"), 1);
        EXPECT_TRUE(inEffectZone(live("CollectEffect")[0]->position()))
            << "the rules' effect plays in the zone";
        EXPECT_NE(live("CollectEffect")[0]->position(), coin.position());
    }
}

TEST_F(Collector, FourCoinsWithinASecondPayAComboBonusOnceABurst) {
    struct Case {
        const char* what;
        // The wait comes before the coin, so {0, 0.3, 0.3, 0.3} puts the fourth coin 0.9 s after
        // the first and earns the bonus, while gaps of 0.4 make it 1.2 s and earn none.
        std::vector<double> gaps;  // seconds before each coin
        int bonuses;
    };
    // In the burst of eight the later coins also have three others within the second before them,
    // yet they add no second bonus. In the last case coins fall at 0, 0.1, 1.6, 1.7, 1.8 and 1.9
    // s: the first two are too old to count, and the last four make the one combo.
    const Case cases[] = {
        {"three quick coins", {0, 0.2, 0.2}, 0},
        {"four within a second", {0, 0.3, 0.3, 0.3}, 1},
        {"four spread over more than a second", {0, 0.4, 0.4, 0.4}, 0},
        {"a burst of eight quick coins pays once", {0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1},
        {"two bursts a pause apart pay twice", {0, 0.1, 0.1, 0.1, 1.2, 0.1, 0.1, 0.1}, 2},
        {"a slow one resets nothing that was not already old", {0, 0.1, 1.5, 0.1, 0.1, 0.1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play();
        auto* script = collector().getComponent<CoinCollectorScript>();
        float bonusSeen = 0;
        script->onCredit = [&](const Credit& credit) { bonusSeen += credit.comboBonus; };
        const int wallet = hub().playerActualCoins;
        const float currency = inventory().bitcoins;
        for (double gap : c.gaps) {
            if (gap > 0) runSeconds(gap);
            collect(placeStarted(coinTemplate({.pointValue = 1}), {0, 0.1f, 0}));
        }
        EXPECT_EQ(script->combos(), c.bonuses);
        EXPECT_FLOAT_EQ(bonusSeen, c.bonuses * CoinCollectorScript::kComboBonus);
        EXPECT_FLOAT_EQ(inventory().bitcoins, currency + c.bonuses * CoinCollectorScript::kComboBonus)
            << "plain coins pay no currency of their own";
        EXPECT_EQ(hub().playerActualCoins, wallet + static_cast<int>(c.gaps.size()))
            << "the wallet gets the coins only";
    }
}

TEST_F(Collector, PrizeRaisesItsCounter) {
    struct Case {
        std::string tag;
        const char* counter;  // stored key
    };
    for (const Case& c : {Case{"Amethyst", "Amethyst"}, Case{"Garnet", "Garnet"},
                          Case{"Type A Yellow", "Type_A_Yellow"}, Case{"DogeMinerD", "DogeMinerD"}}) {
        SCOPED_TRACE(c.tag);
        play();
        Inventory& inv = inventory();
        GameObject& prize =
            placeStarted(prizeTemplate({.tag = c.tag, .pointValue = 3, .xPValue = 4}), {0, 0.3f, 0});
        // Set so that a per-coin bonus would show: experience would rise by 7 instead of 4.
        inv.XPperCoin = 3;
        const int wallet = hub().playerActualCoins, xp = hub().playerXP;
        collect(prize);
        EXPECT_EQ(hub().playerActualCoins, wallet + 3);
        EXPECT_EQ(hub().playerXP, xp + 4) << "no bonus per coin for prizes";
        EXPECT_EQ(inv.prizeCount(c.counter), 1);
        EXPECT_EQ(inv.prizeCount("Type_A_Black"), 0);
        EXPECT_EQ(inv.CoinsCollected, 0);
        EXPECT_TRUE(prize.pendingRemoval());
        EXPECT_TRUE(doubles.gameService.reports.empty());
    }
}

TEST_F(Collector, SpecialCoinsStartTheirEffect) {
    struct Case {
        std::string tag;
        // A pointer to member lets each row name the counter its tag must raise;
        // `hub().effects.*c.started` reads it.
        int EffectCounts::*started;
        // Seconds from the credit to the effect; 0 means it has happened by the time `collect`
        // returns.
        float delay;
    };
    const Case cases[] = {
        {"CoinWall", &EffectCounts::wallsRaised, 0},
        {"CoinPrize", &EffectCounts::prizesSpawned, 1},
        {"CoinJoker", &EffectCounts::jokers, 0},
        {"CoinBigToken", &EffectCounts::bigCoins, 2},
        {"CoinDoubleXp", &EffectCounts::xpDoublings, 0},
        {"CoinDoubleValue", &EffectCounts::valueDoublings, 0},
        {"CoinShower", &EffectCounts::showers, 0},
        {"CoinExpand", &EffectCounts::expansions, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        play();
        GameObject& coin = placeStarted(coinTemplate({.tag = c.tag}), {0, 0.1f, 0});
        const double t = now();
        collect(coin);
        EXPECT_EQ(inventory().CoinsCollected, 1) << "credited as a coin first";
        EXPECT_TRUE(coin.pendingRemoval()) << "every credited piece leaves";
        if (c.delay > 0) {
            EXPECT_EQ(hub().effects.*c.started, 0);
            // Looks 0.04 s either side of the due time: the prize, due after 1 s, must be absent
            // at 0.96 and there at 1.04.
            runUntil(t + c.delay - 0.04);
            EXPECT_EQ(hub().effects.*c.started, 0);
            runUntil(t + c.delay + 0.04);
        }
        EXPECT_EQ(hub().effects.*c.started, 1);
        if (c.tag == "CoinBigToken") {
            EXPECT_EQ(count("BitCoin"), 1);
        }
        if (c.tag == "CoinPrize") {
            EXPECT_EQ(count("Amethyst"), 1);
        }
    }
}

TEST_F(Collector, EveryScheduledPrizeArrives) {
    play();
    collect(placeStarted(coinTemplate({.tag = "CoinPrize"}), {0, 0.1f, 0}));
    runSeconds(0.1);
    collect(placeStarted(coinTemplate({.tag = "CoinPrize"}), {1, 0.1f, 0}));
    // The prizes fall due 1.0 and 1.1 s after the first coin, and the clock stops at 1.3. Were the
    // second to replace the first while it waits, only one would come.
    runSeconds(1.2);
    EXPECT_EQ(hub().effects.prizesSpawned, 2);
    EXPECT_EQ(count("Amethyst"), 2);
}

TEST_F(Collector, TagsMatchExactlyAndStrangersAreLeftAlone) {
    play();
    const int wallet = hub().playerActualCoins;
    // "amethyst" differs from a counted tag only in case, and "Type_A_Red" is written with the
    // underscores of a stored key.
    for (const char* tag : {"Bitcoin", "bitcoin", "amethyst", "Type_A_Red", "Stray"}) {
        GameObject& o = scene().createObject(tag);
        o.setTag(tag);
        collect(o);
        EXPECT_FALSE(o.pendingRemoval()) << tag;
    }
    EXPECT_EQ(hub().playerActualCoins, wallet);
    EXPECT_EQ(inventory().prizeCount("Amethyst") + inventory().prizeCount("Type_A_Red"), 0);
}

// Before sounds are on, pieces do not remove themselves; the collector must, or a piece lying on it
// is credited and sets off its effect again at every launch.
TEST_F(Collector, EveryCreditedPieceLeavesTheBoardOnce) {
    play();
    ASSERT_FALSE(hub().EnableSound);
    std::vector<Credit> credits;
    auto* c = collector().getComponent<CoinCollectorScript>();
    c->onCredit = [&](const Credit& credit) { credits.push_back(credit); };
    // Resting just above the collector's top (y = -2.5): one gentle landing, no bounce.
    const ObjectId xp =
        placeStarted(coinTemplate({.tag = "CoinDoubleXp", .body = true}), {7.5f, -2.4f, 0}).id();
    const ObjectId expand =
        placeStarted(coinTemplate({.tag = "CoinExpand", .body = true}), {7.5f, -2.4f, 1.5f}).id();
    const ObjectId prize = placeStarted(prizeTemplate({.body = true}), {7.5f, -2.3f, -1.5f}).id();
    const int wallet = hub().playerActualCoins;
    runSeconds(1.5);
    // Ids are kept instead of references because the objects are gone by now.
    EXPECT_FALSE(scene().alive(xp));
    EXPECT_FALSE(scene().alive(expand));
    EXPECT_FALSE(scene().alive(prize));
    EXPECT_EQ(hub().effects.xpDoublings, 1);
    EXPECT_EQ(hub().effects.expansions, 1);
    EXPECT_EQ(inventory().prizeCount("Amethyst"), 1);
    // One for each coin and two for the prize; a piece credited on two steps would push the sum
    // higher.
    EXPECT_EQ(hub().playerActualCoins, wallet + 1 + 1 + 2);
    EXPECT_EQ(credits.size(), 3u) << "one credit each";
}

/// Records what the statistics and the wallet were when achievements were tested.
struct ProbeClient : FakeGameServiceClient {
    std::function<void()> onReport;
    void reportProgress(const std::string& id, double progress, std::function<void(bool)> done) override {
        // Runs ahead of the fake's own recording, and may be left empty: calling an empty
        // `std::function` throws.
        if (onReport) onReport();
        FakeGameServiceClient::reportProgress(id, progress, std::move(done));
    }
};

TEST_F(Collector, AchievementsAreTestedAfterTheCountAndBeforeTheWallet) {
    ProbeClient probe;
    gameService = &probe;
    play();
    // One short of 100, so the single coin below brings on the report.
    inventory().CoinsCollected = 99;
    const int wallet = hub().playerActualCoins;
    int countSeen = -1, walletSeen = -1;
    probe.onReport = [&] {
        countSeen = inventory().CoinsCollected;
        walletSeen = hub().playerActualCoins;
    };
    collect(placeStarted(coinTemplate({.pointValue = 4}), {0, 0.1f, 0}));
    ASSERT_FALSE(probe.reports.empty());
    EXPECT_EQ(probe.reports[0].id, Achievements::identifiers()[0]);
    EXPECT_EQ(countSeen, 100);
    // The report comes between the two updates: the count already stands at 100, the wallet has
    // yet to get its 4.
    EXPECT_EQ(walletSeen, wallet);
    EXPECT_EQ(hub().playerActualCoins, wallet + 4);
}

}  // namespace
}  // namespace cp::test
