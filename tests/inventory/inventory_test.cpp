/*
 * The tests run an inventory on a fixture-built board: they set counters, levels or stored keys,
 * call a sale, purchase, load, save or setting, then compare the inventory, its labels, the hub's
 * effects and the fake services with expected values. Tables of cases feed the parameterised and
 * looping tests, so a new sale, upgrade or stored key needs a row here. Labels are written during
 * a frame, so a test runs one before reading text. A second launch() rebuilds the scene over the
 * same services, which is how saved values come back, and references to the former inventory must
 * not be used after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <variant>

#include "inventory_fixture.hpp"

namespace cp::test {
namespace {

using Member = int Inventory::*;

// --- sales ---------------------------------------------------------------------------------------

struct SaleCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    // A member pointer lets one test body run whichever sale the row names.
    void (Inventory::*sell)();
    std::array<const char*, 4> counters;  // stored keys, in the order the sale tests them
    // Five rows share the same text, so the message alone does not tell which sale was refused.
    const char* missingMessage;
    // Added to the balance on success; it is 0 for the five sales that raise a multiplier instead.
    float bitcoinGain;
    float Inventory::*raisedMultiplier;  // +0.75, or null
    // Effects expected from one sale on a quiet board. A nonzero bomb count also tells the sale
    // test that this row raises all five multipliers by 0.25.
    int showers, specialShowers, bombs;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SaleCase; otherwise failures print raw bytes.
void PrintTo(const SaleCase& c, std::ostream* os) {
    *os << c.name;
}

// A row reads as one complete sale: Gems takes one of four stones, pays 20 and starts one shower,
// while BitcoinMiner pays 15 and causes one special shower and one bomb.
const SaleCase kSales[] = {
    {"Gems",
     &Inventory::SellGemStones,
     {"Amethyst", "Sapphire", "Emerald", "Garnet"},
     "There are gems missing",
     20,
     nullptr,
     1,
     0,
     0},
    {"TypeA",
     &Inventory::SellTypeA,
     {"Type_A_Black", "Type_A_Blue", "Type_A_Red", "Type_A_Yellow"},
     "There are Type A's missing",
     15,
     nullptr,
     0,
     1,
     0},
    {"BitcoinMiner",
     &Inventory::SellBitcoinMiner,
     {"BitcoinMinerA", "BitcoinMinerB", "BitcoinMinerC", "BitcoinMinerD"},
     "There are BitcoinMiner's missing",
     15,
     nullptr,
     0,
     1,
     1},
    {"BlackStaker",
     &Inventory::SellBlackStaker,
     {"BlackcoinStakerA", "BlackcoinStakerB", "BlackcoinStakerC", "BlackcoinStakerD"},
     "There are miners missing",
     0,
     &Inventory::blackCoinValue,
     1,
     0,
     0},
    {"LitecoinMiner",
     &Inventory::SellLitecoinMiner,
     {"LitecoinMinerA", "LitecoinMinerB", "LitecoinMinerC", "LitecoinMinerD"},
     "There are miners missing",
     0,
     &Inventory::liteCoinValue,
     1,
     0,
     0},
    {"EthereumMiner",
     &Inventory::SellEthereumMiner,
     {"EthereumMinerA", "EthereumMinerB", "EthereumMinerC", "EthereumMinerD"},
     "There are miners missing",
     0,
     &Inventory::ethereumValue,
     1,
     0,
     0},
    {"DashMiner",
     &Inventory::SellDashMiner,
     {"DashMinerA", "DashMinerB", "DashMinerC", "DashMinerD"},
     "There are miners missing",
     0,
     &Inventory::dashValue,
     1,
     0,
     0},
    {"DogeMiner",
     &Inventory::SellDogeMiner,
     {"DogeMinerA", "DogeMinerB", "DogeMinerC", "DogeMinerD"},
     "There are miners missing",
     0,
     &Inventory::dogeValue,
     1,
     0,
     0},
};

// The tests walk through all five after a sale, so one that raises the wrong multiplier, or one
// too many, fails.
constexpr std::array<float Inventory::*, 5> kMultipliers{&Inventory::blackCoinValue,
                                                         &Inventory::liteCoinValue, &Inventory::ethereumValue,
                                                         &Inventory::dashValue, &Inventory::dogeValue};

// InventoryBoard already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
struct SaleTest : InventoryBoard, ::testing::WithParamInterface<SaleCase> {
    int showers() { return hub().effects.showers; }
    int specialShowers() { return hub().effects.specialShowers; }
    int bombs() { return hub().effects.bombs; }
};

// Covers payment, counters, effects, multipliers and achievements of one successful sale. For Gems
// the balance goes from 3 to 23 and the counters from 2, 1, 1, 1 to 1, 0, 0, 0.
TEST_P(SaleTest, SellsOneOfEachPieceAndPays) {
    const SaleCase& c = GetParam();
    Inventory& inv = this->inv();
    // The first piece gets a spare, so a sale that zeroed its counters instead of taking one from
    // each would leave 0 here and fail.
    inv.prizeCount(c.counters[0]) = 2;
    for (int i = 1; i < 4; ++i) inv.prizeCount(c.counters[i]) = 1;
    // A nonzero start shows that the payment is added to the balance and does not replace it.
    inv.bitcoins = 3;

    (inv.*c.sell)();

    EXPECT_EQ(inv.prizeCount(c.counters[0]), 1);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(inv.prizeCount(c.counters[i]), 0);
    EXPECT_EQ(inv.CollectionsSold, 1);
    EXPECT_EQ(inv.bitcoins, 3 + c.bitcoinGain);
    EXPECT_EQ(showers(), c.showers);
    EXPECT_EQ(specialShowers(), c.specialShowers);
    EXPECT_EQ(bombs(), c.bombs);
    // The hub's count says a bomb was asked for; this says it is really in the scene, found by the
    // tag the fixture gave the bomb template.
    EXPECT_EQ(scene().findAllWithTag("Bomb").size(), static_cast<std::size_t>(c.bombs));
    EXPECT_EQ(reportsOf(9), 1) << "achievements are checked after a sale";
    for (auto multiplier : kMultipliers) {
        // Multipliers start at 1. The row's own one becomes 1 + 0.75 = 1.75, and the sale with a
        // bomb lifts all five to 1 + 0.25 = 1.25. No row has both, so the second test cannot hide
        // the first, and these values are exact in a float.
        float expected = 1.0f;
        if (multiplier == c.raisedMultiplier) expected = 1.75f;
        if (c.bombs) expected = 1.25f;
        EXPECT_EQ(inv.*multiplier, expected);
    }
    // The BitcoinMiner sale also changes multipliers but leaves the derived totals alone, so rows
    // without a single raised multiplier are left out here.
    if (c.raisedMultiplier) {
        // The miner and staker sales recompute the derived totals at once.
        EXPECT_EQ(inv.totalBlackCoinValue, inv.blackCoinValue * 0.0006f);
        // Checked whichever multiplier rose, because the recompute covers the other totals as
        // well.
        EXPECT_EQ(inv.totalDogeValue, inv.dogeValue * 0.0001f);
    }
    EXPECT_FALSE(log.contains(c.missingMessage));
}

// A refusal must come before any change: with one piece missing, the other three counters may not
// already be reduced.
TEST_P(SaleTest, AnyMissingPieceRefusesAndChangesNothing) {
    const SaleCase& c = GetParam();
    Inventory& inv = this->inv();
    for (int missing = 0; missing < 4; ++missing) {
        // The log is emptied each round so that the expected count of 1 belongs to this refusal
        // alone.
        log.clear();
        // The missing piece is 0 in rounds 0 and 2 and -1 in rounds 1 and 3, so a negative counter
        // has to count as missing too. The other three hold 3.
        for (int i = 0; i < 4; ++i) inv.prizeCount(c.counters[i]) = i == missing ? (missing % 2 ? -1 : 0) : 3;
        inv.bitcoins = 7;

        (inv.*c.sell)();

        EXPECT_EQ(log.count(c.missingMessage), 1) << "piece " << missing;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(inv.prizeCount(c.counters[i]), i == missing ? (missing % 2 ? -1 : 0) : 3);
        // The same inventory lives through the four rounds, so one wrongly accepted sale would
        // still show in the later ones.
        EXPECT_EQ(inv.CollectionsSold, 0);
        EXPECT_EQ(inv.bitcoins, 7);
        for (auto multiplier : kMultipliers) EXPECT_EQ(inv.*multiplier, 1.0f);
        EXPECT_EQ(showers() + specialShowers() + bombs(), 0);
        // Achievements are not checked after a refusal, so no report at all may have gone out.
        EXPECT_TRUE(gameService.reports.empty());
    }
}

// Eight rows times two tests give sixteen, with names such as
// Sets/SaleTest.SellsOneOfEachPieceAndPays/Gems.
INSTANTIATE_TEST_SUITE_P(Sets, SaleTest, ::testing::ValuesIn(kSales),
                         [](const auto& info) { return std::string(info.param.name); });

using SaleStory = InventoryBoard;

// A sale may not depend on its reward effect: the pieces are taken and paid for even when the
// shower cannot start.
TEST_F(SaleStory, GemSaleDuringARunningShowerPaysButStartsNoSecondShower) {
    hub().CoinShower();
    // Without a shower already running, the sale's own would start and the counts below would mean
    // nothing.
    ASSERT_TRUE(hub().showerOn);
    // prizeCount returns a reference to the counter, which is what makes the chained assignment
    // work.
    inv().prizeCount("Amethyst") = inv().prizeCount("Garnet") = inv().prizeCount("Emerald") =
        inv().prizeCount("Sapphire") = 1;
    inv().SellGemStones();
    EXPECT_EQ(inv().bitcoins, 20);
    EXPECT_EQ(inv().CollectionsSold, 1);
    // This one is the shower started by hand; the one from the sale is counted as dropped.
    EXPECT_EQ(hub().effects.showers, 1);
    EXPECT_EQ(hub().effects.showersDropped, 1);
}

// Raises add up: 1 + 0.75 + 0.75 = 2.5. Multiplying by 1.75 twice would give 3.0625.
TEST_F(SaleStory, TwoDogecoinSalesGiveTwoAndAHalf) {
    for (int sale = 0; sale < 2; ++sale) {
        // Refilled inside the loop because each sale takes one of every piece; otherwise the
        // second would be refused.
        inv().prizeCount("DogeMinerA") = inv().prizeCount("DogeMinerB") = inv().prizeCount("DogeMinerC") =
            inv().prizeCount("DogeMinerD") = 1;
        inv().SellDogeMiner();
    }
    EXPECT_EQ(inv().dogeValue, 2.5f);
    // Kept in float arithmetic, as the inventory's total is, because a product worked out in
    // double need not round to the same bits.
    const float product = 2.5f * 0.0001f;
    // Comparing bits shows that the total is one product of the final multiplier, not a sum of
    // rounded parts.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(inv().totalDogeValue), std::bit_cast<std::uint32_t>(product));
    runFrames(1);
    EXPECT_EQ(text(inv().uiDogeValue), "0.00025");
}

// The sale lifts the multipliers to 1.25 without recomputing the totals that the value labels
// show, so the raise stays hidden until some other action recomputes them.
TEST_F(SaleStory, BitcoinMinerSaleLeavesTheValueLabelsUntilTheNextRecompute) {
    inv().prizeCount("BitcoinMinerA") = inv().prizeCount("BitcoinMinerB") =
        inv().prizeCount("BitcoinMinerC") = inv().prizeCount("BitcoinMinerD") = 1;
    inv().SellBitcoinMiner();
    runFrames(1);
    // Still 1.0 x 0.0006, although the multiplier behind it is already 1.25.
    EXPECT_EQ(text(inv().uiBlackcoinValue), "0.0006");
    EXPECT_EQ(text(inv().uiDogeValue), "0.0001");

    inv().prizeCount("BlackcoinStakerA") = inv().prizeCount("BlackcoinStakerB") =
        inv().prizeCount("BlackcoinStakerC") = inv().prizeCount("BlackcoinStakerD") = 1;
    // This sale adds 0.75 to the blackcoin multiplier and recomputes every total, so the earlier
    // 0.25 raise appears in the doge label too.
    inv().SellBlackStaker();
    runFrames(1);
    EXPECT_EQ(text(inv().uiBlackcoinValue), "0.0012");  // 2.0 x 0.0006
    EXPECT_EQ(text(inv().uiDogeValue), "0.000125");     // 1.25 x 0.0001
}

// --- shop ----------------------------------------------------------------------------------------

struct PurchaseCase {
    // Used as the test name suffix, under the same limits as in SaleCase.
    const char* name;
    void (Inventory::*buy)();
    Member price;
    // The scene price the fixture sets, hence the cost of the first purchase.
    int firstPrice;
    // The least amount by which the price rises; 0 marks a price that stays fixed.
    int step;
    Member level;          // null for the bomb
    bool Inventory::*cap;  // null where there is none
    // Levels from 0 to the cap. It is 0 where there is no cap, and the series test then picks its
    // own number of purchases.
    int purchasesToCap;
    // The derived member that follows the level, or null where the inventory keeps none.
    Member total;
    // The total at the last level: seven wall time levels on a base of 8 give 15, and six shower
    // levels on a base of 6 give 12.
    int totalAtCap;
};

// The rows cover three shapes: a level without a cap (MoreDrops), levels with a cap, and the bomb
// with neither. The tests therefore check these pointers for null before using them.
const PurchaseCase kPurchases[] = {
    {"MoreDrops", &Inventory::BuyMoreDrops, &Inventory::BuyMoreDropsPrice, kMoreDropsPrice, 1,
     &Inventory::MaxDrops, nullptr, 0, nullptr, 0},
    {"QuickerDrops", &Inventory::BuyQuickerDrops, &Inventory::BuyQuickerDropsPrice, kQuickerDropsPrice, 5,
     &Inventory::TimeToRegenerate, &Inventory::MaxedOutRegenerationTime, 10, nullptr, 0},
    {"MoreWalltime", &Inventory::BuyMoreWalltime, &Inventory::BuyMoreWalltimePrice, kWalltimePrice, 8,
     &Inventory::WallTime, &Inventory::MaxedOutWallTime, 7, &Inventory::TotalWallTime, 15},
    {"MoreXpPerCoin", &Inventory::BuyMoreXpPerCoin, &Inventory::BuyMoreXpPerCoinPrice, kXpPerCoinPrice, 5,
     &Inventory::XPperCoin, &Inventory::MaxedOutXP, 4, &Inventory::TotalXPperCoin, 5},
    {"MoreCoinsInCoinshower", &Inventory::BuyMoreCoinsInCoinshower, &Inventory::BuyMoreCoinsInCoinshowerPrice,
     kShowerPrice, 10, &Inventory::CoinsInCoinshower, &Inventory::MaxedOutShower, 6,
     &Inventory::TotalCoinsInShower, 12},
    {"Bomb", &Inventory::BuyBomb, &Inventory::BuyBombPrice, kBombPrice, 0, nullptr, nullptr, 0, nullptr, 0},
};

// Test names say which case ran; the listing need not dump the case's bytes.
void PrintTo(const PurchaseCase& c, std::ostream* os) {
    *os << c.name;
}

/// The upgrades that have a maximum level.
std::vector<PurchaseCase> cappedPurchases() {
    std::vector<PurchaseCase> capped;
    // A non-null cap flag is the test, which keeps four of the six rows. These four also have a
    // level, so the capped tests use it without a check.
    for (const PurchaseCase& c : kPurchases)
        if (c.cap) capped.push_back(c);
    return capped;
}

// The alias below gives GoogleTest a second suite name for the same fixture, so the capped rows
// can be instantiated from their own shorter list.
struct ShopTest : InventoryBoard, ::testing::WithParamInterface<PurchaseCase> {};
using CappedShopTest = ShopTest;

/// The next price as the shop states it: half as dear again, at least the upgrade's step more; a step
/// of 0 stays.
int nextPrice(int price, int step) {
    // Needed first, because the 1.5 factor would otherwise raise a fixed price of 5 to 8.
    if (step == 0) return price;
    // For 10 and step 1 the share wins: max(11, 15) = 15. For 5 and step 5 the step wins: max(10,
    // 8) = 10. This is worked out apart from the inventory's own function, so a slip there is not
    // repeated here.
    return std::max(price + step, static_cast<int>(std::ceil(price * 1.5)));
}

// The lower edge of affordability: a balance equal to the price is enough and ends at exactly 0.
// MoreDrops with 10 leaves 0, level 1 and a next price of 15.
TEST_P(ShopTest, ExactBalanceBuys) {
    const PurchaseCase& c = GetParam();
    Inventory& inv = this->inv();
    inv.bitcoins = static_cast<float>(c.firstPrice);
    (inv.*c.buy)();
    EXPECT_EQ(inv.bitcoins, 0.0f);
    // The amount spent is the price before its rise; adding the new price would give 15 instead of
    // 10 for MoreDrops.
    EXPECT_EQ(inv.BitcoinsSpent, c.firstPrice);
    EXPECT_EQ(inv.TimesBitcoinSpent, 1);
    EXPECT_EQ(inv.*c.price, nextPrice(c.firstPrice, c.step));
    // The bomb has no level to raise.
    if (c.level) {
        EXPECT_EQ(inv.*c.level, 1);
    }
    EXPECT_EQ(reportsOf(5), 1) << "achievements are checked after a purchase";
    EXPECT_FALSE(log.contains("not enough Bitcoins"));
}

TEST_P(ShopTest, ACentBelowThePriceRefuses) {
    const PurchaseCase& c = GetParam();
    Inventory& inv = this->inv();
    // Kept in a variable so that the later check compares the very same float. For a price of 10
    // this is about 9.99, which a rounding comparison would wrongly accept.
    const float balance = static_cast<float>(c.firstPrice) - 0.01f;
    inv.bitcoins = balance;
    (inv.*c.buy)();
    EXPECT_EQ(log.count("not enough Bitcoins"), 1);
    EXPECT_EQ(inv.bitcoins, balance);
    EXPECT_EQ(inv.BitcoinsSpent, 0);
    EXPECT_EQ(inv.TimesBitcoinSpent, 0);
    EXPECT_EQ(inv.*c.price, c.firstPrice);
    if (c.level) {
        EXPECT_EQ(inv.*c.level, 0);
    }
    // Matters for the bomb row: a refused purchase may not drop one.
    EXPECT_EQ(hub().effects.bombs, 0);
    EXPECT_TRUE(gameService.reports.empty());
}

// Calls the static price function directly, so it needs no board.
TEST(ShopPrices, RiseByAShareWithTheStepAsTheLeastRise) {
    struct Case {
        int price, step, next;
    };
    // Examples of each rule: 3 gives ceil(4.5) = 5, 101 gives ceil(151.5) = 152, 5 with step 5
    // gives 10 by the step, and 10 with step 0 stays. The last case would pass the int range and
    // has to stop at its maximum.
    const Case cases[] = {
        {3, 1, 5},   {4, 1, 6},
        {10, 1, 15}, {5, 5, 10},
        {20, 5, 30}, {101, 8, 152},
        {10, 0, 10}, {std::numeric_limits<int>::max() - 1, 5, std::numeric_limits<int>::max()}};
    for (const Case& c : cases)
        EXPECT_EQ(Inventory::nextPrice(c.price, c.step), c.next) << c.price << "+" << c.step;
}

// Buys up to the cap, compares the bill with a separately computed ladder, then tries once more.
TEST_P(ShopTest, ASeriesCostsTheLadderAndStopsAtTheCap) {
    const PurchaseCase& c = GetParam();
    Inventory& inv = this->inv();
    // Twelve is long enough to show an uncapped price still rising by the same rule.
    const int n = c.cap ? c.purchasesToCap : 12;
    // Far above the dearest ladder, the twelve MoreDrops purchases at 2711, so no purchase fails
    // for lack of currency. Whole numbers of this size are exact in a float, which allows the
    // equality check further down.
    constexpr float kBalance = 100000;
    inv.bitcoins = kBalance;
    for (int i = 0; i < n; ++i) {
        if (c.cap) {
            // The flag has to be down before the last purchase as well, so a cap reached one level
            // early fails here.
            EXPECT_FALSE(inv.*c.cap) << "before purchase " << i + 1;
        }
        (inv.*c.buy)();
    }
    // Wall time, for example, costs 15 + 23 + 35 + 53 + 80 + 120 + 180 = 506.
    int cost = 0, price = c.firstPrice;
    for (int i = 0; i < n; ++i) {
        cost += price;
        price = nextPrice(price, c.step);
    }
    EXPECT_EQ(inv.BitcoinsSpent, cost);
    EXPECT_EQ(inv.bitcoins, kBalance - static_cast<float>(cost));
    EXPECT_EQ(inv.TimesBitcoinSpent, n);
    EXPECT_EQ(inv.*c.price, price);
    if (c.level) {
        EXPECT_EQ(inv.*c.level, n);
    }
    EXPECT_FALSE(log.contains("not enough Bitcoins"));
    // From here on the row has a cap, and with it a level.
    if (!c.cap) return;

    EXPECT_TRUE(inv.*c.cap);
    if (c.total) {
        EXPECT_EQ(inv.*c.total, c.totalAtCap);
    }
    (inv.*c.buy)();
    // The balance is still ample, so this refusal comes from the cap; it is logged with the same
    // words as an unaffordable price.
    EXPECT_EQ(log.count("not enough Bitcoins"), 1);
    EXPECT_EQ(inv.*c.level, n);
    EXPECT_EQ(inv.BitcoinsSpent, cost);
    EXPECT_EQ(inv.TimesBitcoinSpent, n);
}

// Reaches the cap from a level set directly, so the flag has to follow the level and not a count
// of purchases made.
TEST_P(CappedShopTest, OnePurchaseBelowTheCapReachesIt) {
    const PurchaseCase& c = GetParam();
    Inventory& inv = this->inv();
    inv.*c.level = c.purchasesToCap - 1;
    // Writing the level leaves its total and flag stale; they must be recomputed before the flag
    // can be relied on.
    inv.UpdateValues();
    ASSERT_FALSE(inv.*c.cap);
    // Enough for both attempts, so the second can fail only because of the cap.
    inv.bitcoins = 1e6f;
    (inv.*c.buy)();
    EXPECT_EQ(inv.*c.level, c.purchasesToCap);
    EXPECT_TRUE(inv.*c.cap);
    if (c.total) {
        EXPECT_EQ(inv.*c.total, c.totalAtCap);
    }
    (inv.*c.buy)();
    EXPECT_EQ(log.count("not enough Bitcoins"), 1);
    EXPECT_EQ(inv.*c.level, c.purchasesToCap);
}

// Six rows run through the three ShopTest tests.
INSTANTIATE_TEST_SUITE_P(Upgrades, ShopTest, ::testing::ValuesIn(kPurchases),
                         [](const auto& info) { return std::string(info.param.name); });
// The prefix may repeat because the suite name differs.
INSTANTIATE_TEST_SUITE_P(Upgrades, CappedShopTest, ::testing::ValuesIn(cappedPurchases()),
                         [](const auto& info) { return std::string(info.param.name); });

using ShopStory = InventoryBoard;

TEST_F(ShopStory, BombsKeepTheirPriceAndDropABombEach) {
    // Three bombs at 5 each spend 15 and leave the price where it was.
    inv().bitcoins = 100;
    for (int i = 0; i < 3; ++i) inv().BuyBomb();
    EXPECT_EQ(inv().BuyBombPrice, kBombPrice);
    EXPECT_EQ(inv().BitcoinsSpent, 3 * kBombPrice);
    EXPECT_EQ(inv().TimesBitcoinSpent, 3);
    EXPECT_EQ(hub().effects.bombs, 3);
    EXPECT_EQ(scene().findAllWithTag("Bomb").size(), 3u);
}

TEST_F(ShopStory, RegenerationUpgradesShowOnTheNextFrame) {
    // Gives the labels their starting text: the board's 10 coins and 30 seconds, with no upgrade
    // bought.
    runFrames(1);
    EXPECT_EQ(text(inv().uiCurrentMaxDrops), "10 Drops");
    EXPECT_EQ(text(inv().uiCurrentTimeToRegenerate), "30 Sec");
    // Stale flags stay as they are: more drops never recomputes them.
    inv().CoinsInCoinshower = 6;
    inv().bitcoins = 1000;
    inv().BuyMoreDrops();
    inv().BuyQuickerDrops();
    // The regeneration follows the purchase at once, before any frame: 10 + 1 coins and 30 - 1
    // seconds. The labels need the frame below.
    EXPECT_EQ(regen().onlineMaxCoins(), 11);
    EXPECT_EQ(regen().onlineInterval(), 29);
    runFrames(1);
    EXPECT_EQ(text(inv().uiCurrentMaxDrops), "11 Drops");
    EXPECT_EQ(text(inv().uiCurrentTimeToRegenerate), "29 Sec");
    // Prices after one purchase: 10 becomes 15 and 20 becomes 30.
    EXPECT_EQ(text(inv().uiBuyMoreDropsPrice), "15");
    EXPECT_EQ(text(inv().uiBuyQuickerDropsPrice), "30");
}

TEST_F(ShopStory, QuickerDropsTakeAShareOffTheIntervalDownToItsLimit) {
    // The first level takes 15 percent of 30 seconds, 4.5, which leaves 25.5. With this tuning the
    // interval no longer falls by whole seconds.
    hub().tuning.quickerDropsStep = {0.15f, 0.25f};
    hub().tuning.quickerDropsLimit = 0.5f;
    inv().bitcoins = 100000;
    inv().BuyQuickerDrops();
    EXPECT_FLOAT_EQ(regen().onlineIntervalSeconds(), 25.5f);
    runFrames(1);
    EXPECT_EQ(text(inv().uiCurrentTimeToRegenerate), "25.5 Sec");

    // The half second is carried: the countdowns take turns between 25 and 26 seconds.
    hub().SetPlayerActualCoins(0, true);
    std::vector<double> coinTimes;
    int wallet = 0;
    // At 0.1 seconds a frame this allows 140 seconds, while five coins at 25.5 seconds need about
    // 127.5. The limit ends the loop if regeneration stalls.
    for (int i = 0; i < 1400 && coinTimes.size() < 5; ++i) {
        runFrames(1);
        // A coin is noticed by the wallet growing since the previous frame. Five coins stay below
        // the board's maximum of 10, so regeneration does not pause in between.
        if (hub().playerActualCoins > wallet) coinTimes.push_back(engine->time().time);
        wallet = hub().playerActualCoins;
    }
    // Fatal on purpose: with fewer coins the gap list below would say nothing useful.
    ASSERT_EQ(coinTimes.size(), 5u);
    std::vector<long> gaps;
    // Starts at the second coin, since the first countdown was already running when timing began.
    // Rounding removes the error of up to a frame in each time.
    for (std::size_t i = 1; i < coinTimes.size(); ++i)
        gaps.push_back(std::lround(coinTimes[i] - coinTimes[i - 1]));
    // Two intervals of 25.5 make 51 seconds, split as 25 + 26. Dropping the half second would give
    // 25 each time.
    EXPECT_EQ(gaps, (std::vector<long>{25, 26, 25, 26}));

    // Nine more make ten purchases, the cap of this upgrade.
    for (int i = 0; i < 9; ++i) inv().BuyQuickerDrops();
    EXPECT_TRUE(inv().MaxedOutRegenerationTime);
    EXPECT_FLOAT_EQ(regen().onlineIntervalSeconds(), 15.0f) << "half the board's interval at most";
}

TEST_F(ShopStory, MoreDropsNeverTouchesTheFlags) {
    // The level is at its cap, but the total the flag depends on is not recomputed, so the flag
    // has reason to stay down.
    inv().CoinsInCoinshower = 6;  // TotalCoinsInShower is still 6
    inv().bitcoins = 1000;
    for (int i = 0; i < 3; ++i) inv().BuyMoreDrops();
    EXPECT_FALSE(inv().MaxedOutShower);
    // Raised by hand against what the level justifies: it survives more drops and is cleared by
    // the next purchase that recomputes the flags.
    inv().MaxedOutXP = true;
    inv().BuyMoreDrops();
    EXPECT_TRUE(inv().MaxedOutXP);
    // Another purchase recomputes all four from the totals as they stand.
    inv().BuyQuickerDrops();
    EXPECT_FALSE(inv().MaxedOutShower);
    EXPECT_FALSE(inv().MaxedOutXP);
}

// --- derived values and labels -------------------------------------------------------------------

struct UpdateCase {
    Member level;
    // The last level with the flag down and the first with it up.
    int below, atCap;
    bool Inventory::*flag;
    Member total;
    // The total at the lower level; one level more adds exactly 1.
    int totalBelow;
};

// Checks both sides of each cap without the shop. Wall time 6 gives total 14 and no flag, and 7
// gives 15 and the flag.
TEST_F(SaleStory, UpdateValuesSetsTheFlagsAtTheirBoundaries) {
    const UpdateCase cases[] = {
        {&Inventory::XPperCoin, 3, 4, &Inventory::MaxedOutXP, &Inventory::TotalXPperCoin, 4},
        {&Inventory::CoinsInCoinshower, 5, 6, &Inventory::MaxedOutShower, &Inventory::TotalCoinsInShower, 11},
        {&Inventory::WallTime, 6, 7, &Inventory::MaxedOutWallTime, &Inventory::TotalWallTime, 14},
        {&Inventory::TimeToRegenerate, 9, 10, &Inventory::MaxedOutRegenerationTime, nullptr, 0},
    };
    Inventory& inv = this->inv();
    for (const UpdateCase& c : cases) {
        inv.*c.level = c.below;
        inv.UpdateValues();
        EXPECT_FALSE(inv.*c.flag) << c.below;
        if (c.total) {
            EXPECT_EQ(inv.*c.total, c.totalBelow);
        }
        inv.*c.level = c.atCap;
        inv.UpdateValues();
        EXPECT_TRUE(inv.*c.flag) << c.atCap;
        if (c.total) {
            EXPECT_EQ(inv.*c.total, c.totalBelow + 1);
        }
    }
}

// The flags are read from totals, not levels: a shower level of 6 counts as capped once
// UpdateValues has turned it into a total of 12. Code that changes a level must therefore
// recompute first.
TEST_F(SaleStory, CheckMaxedOutValuesUsesTheTotalsAsTheyStand) {
    inv().CoinsInCoinshower = 6;
    inv().CheckMaxedOutValues();
    EXPECT_FALSE(inv().MaxedOutShower);
    inv().UpdateValues();
    EXPECT_TRUE(inv().MaxedOutShower);
}

using LabelTest = InventoryBoard;

TEST_F(LabelTest, EveryLabelShowsItsValueInItsForm) {
    Inventory& inv = this->inv();
    inv.XPperCoin = 4;
    inv.WallTime = 7;
    inv.CoinsInCoinshower = 6;
    // The XP total has to be recomputed before its label can show the new level.
    inv.UpdateValues();
    inv.bitcoins = 35.5f;
    inv.prizeCount("Garnet") = 3;
    // A negative counter is shown as it is, not hidden or raised to 0.
    inv.prizeCount("Type_A_Red") = -2;
    inv.prizeCount("DogeMinerD") = 12;
    inv.XPcollected = 1234567;
    inv.BitcoinsSpent = 40;
    inv.CollectionsSold = 2;
    inv.CoinsCollected = 99;
    runFrames(1);

    // A base of 1 plus four levels.
    EXPECT_EQ(text(inv.uiCurrentXPperCoin), "5 XP");
    // What this board's walls and showers really do: its 5 s and 10 coins plus the upgrades.
    EXPECT_EQ(text(inv.uiCurrentWallTime), "12 Sec");
    EXPECT_EQ(text(inv.uiCurrentCoinsInShower), "16 Coins");
    EXPECT_EQ(text(inv.uiCurrentMaxDrops), "10 Drops");
    EXPECT_EQ(text(inv.uiCurrentTimeToRegenerate), "30 Sec");
    EXPECT_EQ(text(inv.uiBitcoins), "35.5");
    EXPECT_EQ(text(inv.prizeLabel("Garnet")), "3");
    EXPECT_EQ(text(inv.prizeLabel("Amethyst")), "0");
    EXPECT_EQ(text(inv.prizeLabel("Type_A_Red")), "-2");
    EXPECT_EQ(text(inv.prizeLabel("DogeMinerD")), "12");
    EXPECT_EQ(text(inv.uiXPcollected), "1234567");
    EXPECT_EQ(text(inv.uiBitcoinsSpent), "40");
    EXPECT_EQ(text(inv.uiCollectionsSold), "2");
    EXPECT_EQ(text(inv.uiCoinsCollected), "99");
    EXPECT_EQ(text(inv.uiBuyBombPrice), "5");
    EXPECT_EQ(text(inv.uiBuyMoreDropsPrice), "10");
    EXPECT_EQ(text(inv.uiBuyQuickerDropsPrice), "20");
    EXPECT_EQ(text(inv.uiBuyMoreWalltimePrice), "15");
    EXPECT_EQ(text(inv.uiBuyMoreCoinsInCoinshowerPrice), "30");
    EXPECT_EQ(text(inv.uiBuyMoreXpPerCoinPrice), "25");
    // The five value labels show a multiplier of 1 times the fixed worth of the currency.
    EXPECT_EQ(text(inv.uiBlackcoinValue), "0.0006");
    EXPECT_EQ(text(inv.uiLitecoinValue), "0.0091");
    EXPECT_EQ(text(inv.uiEthereumValue), "0.34");
    EXPECT_EQ(text(inv.uiDashValue), "0.016");
    EXPECT_EQ(text(inv.uiDogeValue), "0.0001");

    // A whole balance is shown without a decimal point, unlike the 35.5 above.
    inv.bitcoins = 20;
    runFrames(1);
    EXPECT_EQ(text(inv.uiBitcoins), "20");
}

TEST_F(LabelTest, AMissingLabelIsSkippedAndTheOthersStillFollow) {
    runFrames(1);
    // The pointers are kept before the inventory lets go of the labels, so the test can still see
    // whether anything writes to them.
    Label* formerBitcoins = inv().uiBitcoins;
    Label* formerMaxDrops = inv().uiCurrentMaxDrops;
    const std::string bitcoinsShown = formerBitcoins->text;
    const std::string maxDropsShown = formerMaxDrops->text;
    inv().uiBitcoins = nullptr;
    inv().uiCurrentMaxDrops = nullptr;
    // The new balance and drop count differ from the texts already shown, so a write to either
    // former label would be noticed.
    inv().bitcoins = 77;
    inv().MaxDrops = 6;
    regen().UpdateTimer();
    inv().prizeCount("Garnet") = 4;
    runFrames(2);
    EXPECT_EQ(text(inv().prizeLabel("Garnet")), "4");
    EXPECT_EQ(text(inv().uiCurrentTimeToRegenerate), "30 Sec")
        << "the neighbours of a missing label still update";
    EXPECT_EQ(formerBitcoins->text, bitcoinsShown) << "an unhooked label is no longer written";
    EXPECT_EQ(formerMaxDrops->text, maxDropsShown);
}

// --- store ---------------------------------------------------------------------------------------

// A prize counter, found by its stored key.
struct PrizeCounter {};
using Field = std::variant<float Inventory::*, int Inventory::*, PrizeCounter>;
// Ties a stored key to the place of its value in the inventory. The variant also tells the
// expected stored type: the float alternative is stored as a float, the other two as ints.
struct Key {
    const char* key;
    Field field;
};

// Gives a writable reference, used for filling as well as comparing. Callers must handle float
// keys first, because std::get throws for them here.
int& intOf(Inventory& inv, const Key& k) {
    if (std::holds_alternative<PrizeCounter>(k.field)) return inv.prizeCount(k.key);
    return inv.*std::get<int Inventory::*>(k.field);
}

// The stored keys in their order, written out here on their own so that a slip in the component's
// table shows.
const Key kKeys[] = {
    {"Bitcoins", &Inventory::bitcoins},
    {"blackCoinValue", &Inventory::blackCoinValue},
    {"liteCoinValue", &Inventory::liteCoinValue},
    {"ethereumValue", &Inventory::ethereumValue},
    {"dashValue", &Inventory::dashValue},
    {"dogeValue", &Inventory::dogeValue},
    {"BuyMoreDropsPrice", &Inventory::BuyMoreDropsPrice},
    {"BuyMoreWalltimePrice", &Inventory::BuyMoreWalltimePrice},
    {"BuyQuickerDropsPrice", &Inventory::BuyQuickerDropsPrice},
    {"BuyMoreCoinsInCoinshowerPrice", &Inventory::BuyMoreCoinsInCoinshowerPrice},
    {"BuyMoreXpPerCoinPrice", &Inventory::BuyMoreXpPerCoinPrice},
    {"Amethyst", PrizeCounter{}},
    {"Garnet", PrizeCounter{}},
    {"Emerald", PrizeCounter{}},
    {"Sapphire", PrizeCounter{}},
    {"Type_A_Yellow", PrizeCounter{}},
    {"Type_A_Blue", PrizeCounter{}},
    {"Type_A_Black", PrizeCounter{}},
    {"Type_A_Red", PrizeCounter{}},
    {"BitcoinMinerA", PrizeCounter{}},
    {"BitcoinMinerB", PrizeCounter{}},
    {"BitcoinMinerC", PrizeCounter{}},
    {"BitcoinMinerD", PrizeCounter{}},
    {"BlackcoinStakerA", PrizeCounter{}},
    {"BlackcoinStakerB", PrizeCounter{}},
    {"BlackcoinStakerC", PrizeCounter{}},
    {"BlackcoinStakerD", PrizeCounter{}},
    {"LitecoinMinerA", PrizeCounter{}},
    {"LitecoinMinerB", PrizeCounter{}},
    {"LitecoinMinerC", PrizeCounter{}},
    {"LitecoinMinerD", PrizeCounter{}},
    {"EthereumMinerA", PrizeCounter{}},
    {"EthereumMinerB", PrizeCounter{}},
    {"EthereumMinerC", PrizeCounter{}},
    {"EthereumMinerD", PrizeCounter{}},
    {"DashMinerA", PrizeCounter{}},
    {"DashMinerB", PrizeCounter{}},
    {"DashMinerC", PrizeCounter{}},
    {"DashMinerD", PrizeCounter{}},
    {"DogeMinerA", PrizeCounter{}},
    {"DogeMinerB", PrizeCounter{}},
    {"DogeMinerC", PrizeCounter{}},
    {"DogeMinerD", PrizeCounter{}},
    {"MaxDrops", &Inventory::MaxDrops},
    {"CoinsInCoinshower", &Inventory::CoinsInCoinshower},
    {"TimeToRegenerate", &Inventory::TimeToRegenerate},
    {"XPperCoin", &Inventory::XPperCoin},
    {"WallTime", &Inventory::WallTime},
    {"XPcollected", &Inventory::XPcollected},
    {"BitcoinsSpent", &Inventory::BitcoinsSpent},
    {"CollectionsSold", &Inventory::CollectionsSold},
    {"CoinsCollected", &Inventory::CoinsCollected},
    {"TimesBitcoinSpent", &Inventory::TimesBitcoinSpent},
    {"LoggedIn", &Inventory::loggedIn},
};
// Six floats, five prices, 32 prize counters, five levels and six tallies. The counters sit at
// positions 11 to 42, which the tag test at the end relies on, so a row added before them shifts
// its range.
static_assert(std::size(kKeys) == 54);

// Distinct values, floats with awkward bit patterns.
void fillDistinct(Inventory& inv) {
    // One value for each of the six float keys, taken in table order; another float key needs
    // another entry or the index runs past the end. Negative zero shows whether the sign bit
    // survives.
    const float floats[] = {35.123457f, 0.1f, 1e-7f, 12345.678f, -0.0f, 999999.94f};
    // The upgrade levels stay within what the shop sells.
    const std::map<std::string, int> caps{
        {"CoinsInCoinshower", 6}, {"TimeToRegenerate", 10}, {"XPperCoin", 4}, {"WallTime", 7}};
    int nextFloat = 0;
    // The same fixed sequence on each call, so filling a second inventory gives the expected
    // values for comparison.
    int nextInt = 2;
    for (const Key& k : kKeys) {
        if (auto* f = std::get_if<float Inventory::*>(&k.field)) {
            inv.** f = floats[nextFloat++];
        } else {
            // Yields 17, 24, 31 and so on, so two keys swapped by mistake show up.
            const int value = nextInt++ * 7 + 3;
            auto cap = caps.find(k.key);
            // Brings a capped level into 0 to its cap, since loading would clamp a larger one and
            // break the round trip. CoinsInCoinshower gets 283 % 7 = 3.
            intOf(inv, k) = cap == caps.end() ? value : value % (cap->second + 1);
        }
    }
}

using StoreTest = InventoryBoard;

TEST_F(StoreTest, SaveThenLoadGivesBackEveryValueBitForBit) {
    fillDistinct(inv());
    inv().loggedIn = 0;  // no sign-in on the load
    // Given an odd value to show that it is neither stored nor brought back.
    inv().BuyBombPrice = 999;
    for (const Key& k : kKeys) prefs.remove(k.key);  // the first play's own save wrote them
    const int writesBefore = prefs.writeCount();
    // Both baselines are taken after the removals, so the differences below belong to the save
    // alone.
    const std::size_t keysBefore = prefs.all().size();

    ASSERT_TRUE(inv().Save());
    EXPECT_EQ(prefs.writeCount() - writesBefore, 1) << "one batch";
    EXPECT_EQ(prefs.all().size(), keysBefore + 54) << "it writes the 54 keys and nothing else";
    EXPECT_FALSE(prefs.hasKey("BuyBombPrice"));

    // The stored types: floats for the balance and the multipliers, ints for the rest.
    const auto all = prefs.all();
    std::map<std::string, PrefValue> stored(all.begin(), all.end());
    for (const Key& k : kKeys) {
        // Fatal, because the lookups below use operator[], which would quietly insert a missing
        // key.
        ASSERT_TRUE(stored.count(k.key)) << k.key;
        const bool isFloat = std::holds_alternative<float Inventory::*>(k.field);
        EXPECT_EQ(std::holds_alternative<float>(stored[k.key]), isFloat) << k.key;
        EXPECT_EQ(std::holds_alternative<int>(stored[k.key]), !isFloat) << k.key;
    }

    Inventory saved;  // never placed in a scene: only holds the expected values
    // Repeats the filling instead of copying, so the expectation does not depend on the inventory
    // that was saved.
    fillDistinct(saved);
    saved.loggedIn = 0;
    // From here inv() is a new object in a new scene, and what it holds came through the store.
    launch();  // a resumed game loads the inventory on the hub's first frame
    for (const Key& k : kKeys) {
        // Floats are compared by bits because -0.0 equals 0.0 in an ordinary comparison and a lost
        // sign would go unnoticed.
        if (auto* f = std::get_if<float Inventory::*>(&k.field))
            EXPECT_EQ(std::bit_cast<std::uint32_t>(inv().**f), std::bit_cast<std::uint32_t>(saved.**f))
                << k.key;
        else
            EXPECT_EQ(intOf(inv(), k), intOf(saved, k)) << k.key;
    }
    EXPECT_EQ(inv().BuyBombPrice, kBombPrice) << "the bomb price comes from the scene again";
}

TEST_F(StoreTest, AbsentKeysKeepTheBoardsOwnValuesNotZero) {
    // A store no whole save wrote (a first session killed before its save, in older builds):
    // prices of 0 would sell every upgrade for nothing and multipliers of 0 pay nothing.
    for (const Key& k : kKeys) prefs.remove(k.key);
    // Puts other values in memory first, so the checks show that loading resets them to the
    // board's own: the drops price goes from 17 back to 10.
    fillDistinct(inv());
    inv().loggedIn = 0;
    inv().Load();
    EXPECT_EQ(inv().BuyMoreDropsPrice, kMoreDropsPrice);
    EXPECT_EQ(inv().BuyMoreXpPerCoinPrice, kXpPerCoinPrice);
    EXPECT_EQ(inv().blackCoinValue, 1.0f);
    EXPECT_EQ(inv().dogeValue, 1.0f);
    EXPECT_EQ(inv().bitcoins, 0.0f);
    EXPECT_EQ(inv().prizeCount("Garnet"), 0);
    // Loading also recomputes the totals from the restored multipliers.
    EXPECT_EQ(inv().totalBlackCoinValue, 0.0006f);
    EXPECT_EQ(log.count(LogLevel::Warning, "Inventory: no stored Bitcoins;"), 1);
    // The second load finds the same key absent and may not repeat its warning.
    inv().Load();
    EXPECT_EQ(log.count(LogLevel::Warning, "Inventory: no stored Bitcoins;"), 1) << "warned once per key";
}

TEST_F(StoreTest, AValueStoredAsAnotherTypeIsConvertedWhenExactElseRefused) {
    const struct Case {
        const char* key;
        PrefValue stored;
        double expected;
    } cases[] = {
        {"Bitcoins", PrefValue(500), 500.0},     // an int where a float belongs
        {"Garnet", PrefValue(3.0f), 3.0},        // a whole float where an int belongs
        {"Garnet", PrefValue(2.5f), 0.0},        // no whole int: the board's value
        {"Bitcoins", PrefValue(16777217), 0.0},  // no exact float
        {"BuyMoreDropsPrice", PrefValue(std::string("12")), kMoreDropsPrice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Replaces this key alone; keys from earlier cases stay stored, so each round looks only
        // at its own.
        prefs.setMany({{c.key, c.stored}});
        inv().Load();
        // A double holds both the int and the float members exactly, so one comparison serves all
        // cases.
        const double loaded = std::string_view(c.key) == "Bitcoins" ? inv().bitcoins
                              : std::string_view(c.key) == "Garnet" ? inv().prizeCount("Garnet")
                                                                    : inv().BuyMoreDropsPrice;
        EXPECT_EQ(loaded, c.expected);
    }
    EXPECT_TRUE(log.contains("Inventory: stored Garnet is a float 2.5 that is no whole int"));
}

TEST_F(StoreTest, StoredValuesTheGameCouldNeverWriteAreReplacedAndLevelsClampedToTheirCaps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Not finite, finite but far too large, and negative: each has to give way to the board's
    // value, 0 for the balance and 1 for the multiplier.
    for (float bad : {nan, inf, -inf, 1e30f, -1e30f, -1.0f}) {
        SCOPED_TRACE(bad);
        prefs.setMany({{"Bitcoins", bad}, {"ethereumValue", bad}});
        inv().Load();
        EXPECT_EQ(inv().bitcoins, 0.0f);
        EXPECT_EQ(inv().ethereumValue, 1.0f);
    }
    // Negative prices and counters are replaced, levels that are too high are cut to their cap,
    // and the wall time of 5, which is in range, has to pass unchanged.
    prefs.setMany({{"BuyQuickerDropsPrice", -1000000},
                   {"Emerald", -3},
                   {"XPperCoin", std::numeric_limits<int>::max()},
                   {"MaxDrops", std::numeric_limits<int>::max()},
                   {"TimeToRegenerate", 2000000000},
                   {"WallTime", 5},
                   {"Volume", -2.0f}});
    inv().Load();
    EXPECT_EQ(inv().BuyQuickerDropsPrice, kQuickerDropsPrice);
    EXPECT_EQ(inv().prizeCount("Emerald"), 0);
    EXPECT_EQ(inv().XPperCoin, 4);
    EXPECT_TRUE(inv().MaxedOutXP);
    EXPECT_EQ(inv().TimeToRegenerate, 10);
    EXPECT_EQ(inv().WallTime, 5);
    // The shop sets no limit here, but loading bounds the value so that adding the board's 10
    // stays within an int.
    EXPECT_EQ(inv().MaxDrops, 100000);
    EXPECT_EQ(regen().onlineMaxCoins(), 10 + 100000) << "no overflow on the way";
    // The stored two billion is cut to 10 levels, which take 10 seconds off 30.
    EXPECT_EQ(regen().onlineInterval(), 20);
    // A stored volume below 0 becomes full volume, whereas an absent one loads as 0.
    EXPECT_EQ(inv().volume, 1.0f);
    EXPECT_TRUE(log.contains("Inventory: stored XPperCoin"));
    EXPECT_TRUE(log.contains("is past its cap; using 4"));
}

TEST_F(StoreTest, ASaleOrAPurchaseSavesAtOnceAndARefusedOneDoesNot) {
    // Counted from here, since the launch may have written files already.
    const int writes = files.writeCount();
    inv().BuyBomb();  // no currency: refused
    EXPECT_EQ(files.writeCount(), writes);
    inv().bitcoins = 50;
    inv().BuyBomb();
    EXPECT_EQ(files.writeCount(), writes + 1);
    // 50 less the bomb's 5, read from the store to show that the new balance is already there.
    EXPECT_EQ(prefs.getFloat("Bitcoins"), 45.0f);
    inv().prizeCount("Amethyst") = inv().prizeCount("Garnet") = inv().prizeCount("Emerald") =
        inv().prizeCount("Sapphire") = 1;
    inv().SellGemStones();
    EXPECT_EQ(files.writeCount(), writes + 2);
    EXPECT_EQ(prefs.getInt("CollectionsSold"), 1);
    EXPECT_EQ(prefs.getInt("Amethyst"), 0);
}

TEST_F(StoreTest, ANonFiniteCurrencyIsNeverStored) {
    inv().bitcoins = 12;
    // Puts a good balance in the store, which the next save can fall back on.
    ASSERT_TRUE(inv().Save());
    inv().bitcoins = std::numeric_limits<float>::quiet_NaN();  // a coin worth NaN was collected
    // The save still succeeds: only the balance falls back to 12, and the other values are written
    // as usual.
    ASSERT_TRUE(inv().Save());
    EXPECT_EQ(prefs.getFloat("Bitcoins"), 12.0f);
    // The inventory in memory is repaired too, so later sums do not carry the NaN on.
    EXPECT_EQ(inv().bitcoins, 12.0f);
    EXPECT_TRUE(log.contains("Bitcoins is not a finite number; storing 12"));
}

TEST_F(StoreTest, LoadBringsRegenerationAndSettingsUpToDate) {
    prefs.setInt("MaxDrops", 3);
    prefs.setInt("TimeToRegenerate", 4);
    prefs.setInt("XPperCoin", 4);
    prefs.remove("Volume");
    prefs.setInt("Vibrate", 0);
    // Moved away from the expected 0, so the check below shows that loading really sets the
    // slider.
    inv().slider->value = 0.8f;
    inv().Load();
    // Regeneration is current as soon as Load returns, with no frame between: 10 + 3 coins and 30
    // - 4 seconds.
    EXPECT_EQ(regen().onlineMaxCoins(), 13);
    EXPECT_EQ(regen().onlineInterval(), 26);
    EXPECT_TRUE(inv().MaxedOutXP);
    EXPECT_EQ(inv().TotalXPperCoin, 5);
    EXPECT_EQ(inv().volume, 0.0f) << "an absent volume starts silent";
    EXPECT_EQ(inv().slider->value, 0.0f);
    EXPECT_EQ(inv().enableVibrate, 0);
    EXPECT_FALSE(prefs.hasKey("Volume")) << "the load itself writes nothing";
}

TEST_F(StoreTest, ARefusedSaveKeepsTheLastGoodInventory) {
    inv().bitcoins = 12;
    ASSERT_TRUE(inv().Save());
    inv().bitcoins = 99;
    inv().prizeCount("Garnet") = 5;
    // The store now refuses writes, so the save must report failure and leave the whole earlier
    // batch in place.
    prefs.setFailWrites(true);
    EXPECT_FALSE(inv().Save());
    EXPECT_TRUE(log.contains("Inventory not saved"));
    prefs.setFailWrites(false);
    EXPECT_EQ(prefs.getFloat("Bitcoins"), 12.0f);
    EXPECT_EQ(prefs.getInt("Garnet"), 0);
}

// --- sign-in -------------------------------------------------------------------------------------

using SignInTest = InventoryBoard;

TEST_F(SignInTest, AStoredSignInIsRenewedAndItsOutcomeKept) {
    prefs.setInt("LoggedIn", 1);
    // Clears what the launch recorded, so the pending request below comes from this load.
    gameService.clearRecords();
    inv().Load();
    ASSERT_EQ(gameService.pendingAuthentications(), 1u);
    EXPECT_EQ(inv().loggedIn, 1) << "unchanged until the answer";
    // The fake client answers when the test tells it to, which lets the state between request and
    // answer be checked.
    gameService.completeAuthentication(false);
    EXPECT_EQ(inv().loggedIn, 0);

    // The check can be asked for again after a refusal, and a later success sets the value back to
    // 1.
    inv().CheckSignIn();
    gameService.completeAuthentication(true);
    EXPECT_EQ(inv().loggedIn, 1);
}

TEST_F(SignInTest, OnlyAStoredOneSignsIn) {
    for (int stored : {0, 2, -1}) {
        prefs.setInt("LoggedIn", stored);
        inv().Load();
        EXPECT_EQ(inv().loggedIn, stored);
    }
    prefs.remove("LoggedIn");
    inv().Load();
    EXPECT_EQ(inv().loggedIn, 0);
    // Four loads with values other than 1, the last with no key, have asked for no sign-in.
    EXPECT_EQ(gameService.pendingAuthentications(), 0u);
}

TEST_F(SignInTest, AnAnswerAfterTheSceneEndedIsDropped) {
    prefs.setInt("LoggedIn", 1);
    gameService.clearRecords();
    launch();  // the resumed game asks for a sign-in, after the client was activated
    ASSERT_EQ(gameService.pendingAuthentications(), 1u);
    // Fatal, because the next two lines index the calls.
    ASSERT_GE(gameService.calls.size(), 2u);
    EXPECT_EQ(gameService.calls[0], "activate");
    EXPECT_EQ(gameService.calls[1], "authenticate");
    // Keeps the next launch from asking for a sign-in, so the one request still open belongs to
    // the inventory that goes away.
    prefs.setInt("LoggedIn", 0);
    launch();  // a board change: that inventory is gone
    // The late answer must neither touch the destroyed inventory nor mark the new one as signed
    // in.
    gameService.completeAuthentication(true);
    EXPECT_EQ(inv().loggedIn, 0);
}

TEST_F(SignInTest, NoClientMeansNoSignIn) {
    // A board without a client has to log the skip and carry on.
    engine->services().gameService = nullptr;
    inv().CheckSignIn();
    EXPECT_TRUE(log.contains("sign-in skipped"));
    EXPECT_EQ(inv().loggedIn, 0);
}

// --- settings and quit ---------------------------------------------------------------------------

using SettingsTest = InventoryBoard;

TEST_F(SettingsTest, TheSliderStoresTheVolumeAtOnceAndItIsHeardAtOnceAndAfterARestart) {
    ASSERT_TRUE(press("OpenSettingsButton"));
    inv().slider->setValue(0.25f);
    EXPECT_EQ(inv().volume, 0.25f);
    EXPECT_EQ(prefs.getFloat("Volume"), 0.25f);
    // The change is stored by the slider's own call, while the speaker still has its old volume
    // until a frame runs.
    EXPECT_EQ(object("Speaker").getComponent<AudioSource>()->volume, 1.0f) << "stored before it is applied";
    runFrames(1);
    EXPECT_EQ(object("Speaker").getComponent<AudioSource>()->volume, 0.25f) << "heard from the next frame on";
    // The new speaker starts from the store, since the old scene and its volume are gone.
    launch();
    EXPECT_EQ(object("Speaker").getComponent<AudioSource>()->volume, 0.25f);
    EXPECT_EQ(inv().slider->value, 0.25f);
}

TEST_F(SettingsTest, AVolumeThatIsNotANumberIsRefused) {
    inv().SetVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(inv().volume, 1.0f);
    // The stored value is left alone as well as the one in memory.
    EXPECT_EQ(prefs.getFloat("Volume"), 1.0f);
    EXPECT_TRUE(log.contains("Volume ignored"));
}

TEST_F(SettingsTest, VibrationTogglesBetweenOneAndZeroOnly) {
    inv().ToggleVibrate();
    EXPECT_EQ(inv().enableVibrate, 0);
    EXPECT_EQ(prefs.getInt("Vibrate"), 0);
    inv().ToggleVibrate();
    EXPECT_EQ(inv().enableVibrate, 1);
    EXPECT_EQ(prefs.getInt("Vibrate"), 1);

    // Neither on nor off: toggling leaves such a value as it is and writes nothing.
    inv().enableVibrate = 2;
    const int writes = prefs.writeCount();
    inv().ToggleVibrate();
    EXPECT_EQ(inv().enableVibrate, 2);
    EXPECT_EQ(prefs.writeCount(), writes);
}

TEST_F(SettingsTest, QuitSavesEverythingThenEndsTheApplication) {
    inv().bitcoins = 42;
    inv().prizeCount("Emerald") = 3;
    ASSERT_TRUE(press("OpenSettingsButton"));
    ASSERT_TRUE(press("QuitGameButton"));
    EXPECT_EQ(app.quitCalls(), 1);
    EXPECT_EQ(prefs.getFloat("Bitcoins"), 42.0f);
    EXPECT_EQ(prefs.getInt("Emerald"), 3);
    // Quitting also stores the time stamp for offline regeneration and the board snapshot, not
    // just the inventory.
    EXPECT_TRUE(prefs.hasKey("LastDateTimeForRegenOffline"));
    EXPECT_TRUE(files.exists(files.dataDirectory() / "gameSave.dat"));
}

// --- collector lookup ----------------------------------------------------------------------------

TEST_F(SaleStory, PrizeTagsFindTheirCounters) {
    struct Case {
        // As the prize object carries it, with spaces where the stored key has underscores.
        const char* tag;
        const char* counter;  // stored key
    };
    const Case cases[] = {
        {"Amethyst", "Amethyst"},           {"Garnet", "Garnet"},
        {"Type A Red", "Type_A_Red"},       {"Type A Yellow", "Type_A_Yellow"},
        {"BitcoinMinerC", "BitcoinMinerC"}, {"BlackcoinStakerD", "BlackcoinStakerD"},
        {"DogeMinerA", "DogeMinerA"},       {"EthereumMinerB", "EthereumMinerB"},
    };
    // Addresses are compared, so the tag has to lead to the very counter that the stored key
    // names, not to another with an equal value.
    for (const Case& c : cases)
        EXPECT_EQ(inv().counterForPrizeTag(c.tag), &inv().prizeCount(c.counter)) << c.tag;
    // A stored key with underscores, another letter case, tags that are no prizes and an empty tag
    // all have to give null.
    for (const char* other : {"Type_A_Red", "amethyst", "BitCoin", "CoinShower", ""})
        EXPECT_EQ(inv().counterForPrizeTag(other), nullptr) << other;

    // All 32: a prize's tag is its store key with spaces for underscores.
    int counters = 0;
    // Positions 11 (Amethyst) to 42 (DogeMinerD) of the key table, which are the prize counters.
    for (std::size_t i = 11; i < 43; ++i) {
        std::string tag = kKeys[i].key;
        for (char& ch : tag)
            if (ch == '_') ch = ' ';
        EXPECT_EQ(inv().counterForPrizeTag(tag), &intOf(inv(), kKeys[i])) << tag;
        ++counters;
    }
    EXPECT_EQ(counters, 32);
}

}  // namespace
}  // namespace cp::test
