/*
 * Drives the game's screens the way a player would: tests press controls by object name, run
 * frames, then check which objects are shown, what their labels say and what the inventory holds.
 * Two tables feed parameterized suites, one row per collection set and one per capped upgrade, so
 * a single test body covers every row; the remaining tests use the fixture directly. Widgets
 * follow the inventory on the next frame, so a test that writes a counter, price or balance runs
 * at least one frame before it reads the screen. Controls inside a closed panel can't be pressed,
 * so tests open the right panel first.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "inventory/reward_pages.hpp"
#include "inventory_fixture.hpp"
#include "platform/renderable.hpp"
#include "settings/panels.hpp"

namespace cp::test {
namespace {

using Member = int Inventory::*;

// --- collection pages ----------------------------------------------------------------------------

struct PageCase {
    // The id must match the scene's object names exactly, since PageTest builds the names it looks
    // up from it. It also becomes the test name suffix, which GoogleTest limits to letters, digits
    // and underscores, and it must be unique in the table.
    const char* id;  // object names: Collections<id>Sellable, Sell<id>Button
    bool pageTwo;
    // Order matters: setCounters writes values[i] to counters[i], and firstCount has to be the
    // label of counters[0].
    std::array<const char*, 4> counters;  // stored keys
    const char* firstCount;               // the page's label of the first counter
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// PageCase. Without it a failing case would be reported as raw bytes instead of its id.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.id;
}

// Stored keys and label names are spelled out because they don't follow from the id: BlackStaker
// counts under BlackcoinStakerA to D, and TypeA under Type_A_Yellow while its label says
// TypeAYellow.
const PageCase kPages[] = {
    {"GemStones", false, {"Amethyst", "Garnet", "Emerald", "Sapphire"}, "CollectionsGemStonesAmethystCount"},
    {"TypeA",
     false,
     {"Type_A_Yellow", "Type_A_Blue", "Type_A_Black", "Type_A_Red"},
     "CollectionsTypeAYellowCount"},
    {"BitcoinMiner",
     false,
     {"BitcoinMinerA", "BitcoinMinerB", "BitcoinMinerC", "BitcoinMinerD"},
     "CollectionsBitcoinMinerACount"},
    {"BlackStaker",
     false,
     {"BlackcoinStakerA", "BlackcoinStakerB", "BlackcoinStakerC", "BlackcoinStakerD"},
     "CollectionsBlackStakerACount"},
    {"DogeMiner",
     true,
     {"DogeMinerA", "DogeMinerB", "DogeMinerC", "DogeMinerD"},
     "CollectionsDogeMinerACount"},
    {"LitecoinMiner",
     true,
     {"LitecoinMinerA", "LitecoinMinerB", "LitecoinMinerC", "LitecoinMinerD"},
     "CollectionsLitecoinMinerACount"},
    {"DashMiner",
     true,
     {"DashMinerA", "DashMinerB", "DashMinerC", "DashMinerD"},
     "CollectionsDashMinerACount"},
    {"EthereumMiner",
     true,
     {"EthereumMinerA", "EthereumMinerB", "EthereumMinerC", "EthereumMinerD"},
     "CollectionsEthereumMinerACount"},
};

struct PageTest : InventoryBoard, ::testing::WithParamInterface<PageCase> {
    // Returns void because ASSERT_TRUE leaves the function with a bare return. Collections opens
    // on page one, so page-two sets need one more press; the closing frame lets the page catch up
    // with the counters.
    void openPage(bool two) {
        ASSERT_TRUE(press("OpenCollectionsButton"));
        if (two) {
            ASSERT_TRUE(press("CollectionsNextPageButton"));
        }
        runFrames(1);
    }
    std::string sellable() { return std::string("Collections") + GetParam().id + "Sellable"; }
    std::string notSellable() { return std::string("Collections") + GetParam().id + "NotSellable"; }
    std::string sellButton() { return std::string("Sell") + GetParam().id + "Button"; }
    // Writes through the reference prizeCount returns, so the live counters change at once and the
    // page only after a frame.
    void setCounters(std::array<int, 4> values) {
        for (int i = 0; i < 4; ++i) inv().prizeCount(GetParam().counters[i]) = values[i];
    }
};

// Ties the page's display to the sale itself: for each pattern the sellable view, the reverse
// view, the button and the sold total must all agree. Only {1, 1, 1, 1} and {3, 2, 2, 1} are
// complete, so CollectionsSold rises by two over the whole test.
TEST_P(PageTest, ShowsTheSetSellableExactlyWhenItsSaleWouldGoAhead) {
    openPage(GetParam().pageTwo);
    // The patterns put the gap in different positions, include a negative count, and have a large
    // surplus that must not make up for a missing piece: {0, 5, 5, 5} is still incomplete.
    const std::array<std::array<int, 4>, 6> patterns{{
        {1, 1, 1, 0},
        {1, 1, 1, 1},
        {0, 5, 5, 5},
        {2, 1, -1, 3},
        {3, 2, 2, 1},
        {1, 0, 1, 1},
    }};
    for (const auto& p : patterns) {
        // All four counters are overwritten on each pass, so pieces used up by a sale in the
        // previous pass don't carry over.
        setCounters(p);
        runFrames(1);
        bool complete = true;
        // A set needs at least one of each piece, so zero and negative counts both make it
        // incomplete.
        for (int v : p) complete = complete && v >= 1;
        EXPECT_EQ(shown(sellable()), complete) << p[0] << p[1] << p[2] << p[3];
        EXPECT_EQ(shown(notSellable()), !complete);
        // The control the page shows is the sale, and only then does it sell.
        const int soldBefore = inv().CollectionsSold;
        EXPECT_EQ(press(sellButton()), complete);
        EXPECT_EQ(inv().CollectionsSold, soldBefore + (complete ? 1 : 0));
    }
}

// The sale takes one of each piece, turning {2, 1, 1, 1} into {1, 0, 0, 0}. The page still shows
// the old state until a frame has run; after that the set is not sellable and the first label
// reads 1.
TEST_P(PageTest, ASaleThatEmptiesACounterShowsNotSellableOnTheNextFrame) {
    openPage(GetParam().pageTwo);
    setCounters({2, 1, 1, 1});
    runFrames(1);
    ASSERT_TRUE(shown(sellable()));
    ASSERT_TRUE(press(sellButton()));
    EXPECT_TRUE(shown(sellable())) << "pages follow on the next frame";
    runFrames(1);
    EXPECT_FALSE(shown(sellable()));
    EXPECT_TRUE(shown(notSellable()));
    EXPECT_EQ(text(object(GetParam().firstCount).getComponent<Label>()), "1");
}

INSTANTIATE_TEST_SUITE_P(Sets, PageTest, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.id); });

// --- maxed-out indicators ------------------------------------------------------------------------

struct IndicatorCase {
    const char* id;  // Shop<id>Offer, Shop<id>Maxed, Buy<id>Button
    // A pointer to member lets one test body read and write a different Inventory field per row,
    // as inv().*GetParam().level.
    Member level;
    // The preference key the level is loaded from at launch, used to start a run with the upgrade
    // already at its cap.
    const char* key;
    // The level at which the offer gives way to the maxed sign; cap - 1 must still show the offer.
    int cap;
};

void PrintTo(const IndicatorCase& c, std::ostream* os) {
    *os << c.id;
}

const IndicatorCase kIndicators[] = {
    {"QuickerDrops", &Inventory::TimeToRegenerate, "TimeToRegenerate", 10},
    {"MoreWalltime", &Inventory::WallTime, "WallTime", 7},
    {"MoreXpPerCoin", &Inventory::XPperCoin, "XPperCoin", 4},
    {"MoreCoinsInCoinshower", &Inventory::CoinsInCoinshower, "CoinsInCoinshower", 6},
};

struct IndicatorTest : InventoryBoard, ::testing::WithParamInterface<IndicatorCase> {
    std::string offer() { return std::string("Shop") + GetParam().id + "Offer"; }
    std::string maxed() { return std::string("Shop") + GetParam().id + "Maxed"; }
    std::string buyButton() { return std::string("Buy") + GetParam().id + "Button"; }
};

// Starts one level below the cap and buys the last step through the control, for example
// QuickerDrops from 9 to 10. A second press must fail and leave the level at the cap.
TEST_P(IndicatorTest, SwapsTheOfferForTheSignOnceMaxedAndStaysSo) {
    ASSERT_TRUE(press("OpenShopButton"));
    // Far more than one purchase should need, so a refusal for lack of money can't be mistaken for
    // the cap.
    inv().bitcoins = 1e6f;
    // The level is written straight into the field, bypassing a purchase, so UpdateValues is
    // called before the frame that refreshes the shop.
    inv().*GetParam().level = GetParam().cap - 1;
    inv().UpdateValues();
    runFrames(1);
    EXPECT_TRUE(shown(offer()));
    EXPECT_FALSE(shown(maxed()));

    ASSERT_TRUE(press(buyButton()));
    runFrames(1);
    EXPECT_FALSE(shown(offer()));
    EXPECT_TRUE(shown(maxed()));
    EXPECT_FALSE(press(buyButton())) << "the buy control is gone with the offer";
    EXPECT_EQ(inv().*GetParam().level, GetParam().cap);
}

TEST_P(IndicatorTest, AStoredLevelAtTheCapShowsMaxedFromTheFirstRefresh) {
    // The preference has to be set before launch(), because the level under test is the one read
    // from storage. No purchase happens here, so the maxed sign must come from the loaded level
    // alone.
    prefs.setInt(GetParam().key, GetParam().cap);
    launch();
    ASSERT_TRUE(press("OpenShopButton"));
    runFrames(1);
    EXPECT_FALSE(shown(offer()));
    EXPECT_TRUE(shown(maxed()));
}

INSTANTIATE_TEST_SUITE_P(Upgrades, IndicatorTest, ::testing::ValuesIn(kIndicators),
                         [](const auto& info) { return std::string(info.param.id); });

// --- reward text ---------------------------------------------------------------------------------

using RewardTextTest = InventoryBoard;

// Twenty frames make up the two seconds. The second call at frame 10 must not restart the wait:
// the text is still up at frame 19 and gone at frame 20, whereas a restarted wait would keep it
// until frame 30. The log line appears once per finished wait, so its count also shows that the
// repeated call started no second one.
TEST_F(RewardTextTest, HidesTwoSecondsOfGameTimeAfterItWasShown) {
    ASSERT_FALSE(shown("RewardText"));
    inv().EnableRewardText();
    runFrames(10);
    inv().EnableRewardText();  // still shown: no new wait
    runFrames(9);
    EXPECT_TRUE(shown("RewardText"));
    EXPECT_FALSE(log.contains("Called co rot"));
    runFrames(1);
    EXPECT_FALSE(shown("RewardText"));
    EXPECT_EQ(log.count("Called co rot"), 1);

    inv().EnableRewardText();  // each showing starts its own wait
    runFrames(20);
    EXPECT_FALSE(shown("RewardText"));
    EXPECT_EQ(log.count("Called co rot"), 2);
}

TEST_F(RewardTextTest, StaysWhileGameTimeIsFrozen) {
    hub().Pause();
    inv().EnableRewardText();
    // Fifty frames is well past the twenty that normally hide the text, so it can only still be up
    // if the wait ignores frames run while paused.
    runFrames(50);
    EXPECT_TRUE(shown("RewardText"));
    hub().UnPause();
    runFrames(20);
    EXPECT_FALSE(shown("RewardText"));
}

// The set is complete from the start, so the first press can fail only because the panel is
// closed. After opening, the same press sells the set, brings the balance to 20 and shows the text
// without a further frame.
TEST_F(RewardTextTest, ASaleByItsControlShowsTheRewardText) {
    inv().prizeCount("Amethyst") = inv().prizeCount("Garnet") = inv().prizeCount("Emerald") =
        inv().prizeCount("Sapphire") = 1;
    EXPECT_FALSE(press("SellGemStonesButton")) << "hidden with its panel";
    EXPECT_EQ(inv().CollectionsSold, 0);
    ASSERT_TRUE(press("OpenCollectionsButton"));
    runFrames(1);
    ASSERT_TRUE(press("SellGemStonesButton"));
    EXPECT_EQ(inv().CollectionsSold, 1);
    EXPECT_EQ(inv().bitcoins, 20);
    EXPECT_TRUE(shown("RewardText"));
}

// --- screens -------------------------------------------------------------------------------------

using ScreensTest = InventoryBoard;

TEST_F(ScreensTest, EveryInventoryWidgetIsWired) {
    // Pointers to members let the loop check each label field for null. A label field added to
    // Inventory must be listed here, and the total below raised, to be covered.
    const std::array<Label * Inventory::*, 21> labels{
        &Inventory::uiBitcoins,
        &Inventory::uiBlackcoinValue,
        &Inventory::uiLitecoinValue,
        &Inventory::uiEthereumValue,
        &Inventory::uiDashValue,
        &Inventory::uiDogeValue,
        &Inventory::uiCurrentMaxDrops,
        &Inventory::uiCurrentCoinsInShower,
        &Inventory::uiCurrentTimeToRegenerate,
        &Inventory::uiCurrentXPperCoin,
        &Inventory::uiCurrentWallTime,
        &Inventory::uiBuyMoreDropsPrice,
        &Inventory::uiBuyMoreWalltimePrice,
        &Inventory::uiBuyBombPrice,
        &Inventory::uiBuyQuickerDropsPrice,
        &Inventory::uiBuyMoreCoinsInCoinshowerPrice,
        &Inventory::uiBuyMoreXpPerCoinPrice,
        &Inventory::uiXPcollected,
        &Inventory::uiBitcoinsSpent,
        &Inventory::uiCollectionsSold,
        &Inventory::uiCoinsCollected,
    };
    // Collects addresses, so two fields wired to the same label shrink the set and fail the count
    // even though neither is null.
    std::set<const Label*> distinct;
    for (auto label : labels) {
        ASSERT_NE(inv().*label, nullptr);
        distinct.insert(inv().*label);
    }
    for (std::size_t i = 0; i < kPrizes.size(); ++i) {
        ASSERT_NE(inv().prizeLabels[i], nullptr) << kPrizes[i].key;
        distinct.insert(inv().prizeLabels[i]);
    }
    // 21 listed labels plus one for each of the 32 prizes, all different.
    EXPECT_EQ(distinct.size(), 53u);
    ASSERT_NE(inv().testText, nullptr);
    EXPECT_NE(inv().testText->getComponent<ShowRewardText>(), nullptr);
    ASSERT_NE(inv().slider, nullptr);
    EXPECT_EQ(screens.rewardText, inv().testText);
}

// Tests look controls up by name, so a duplicate could make a press reach the wrong one. No panel
// is opened here, yet names from closed panels are expected, so the walk has to cover inactive
// objects too.
TEST_F(ScreensTest, ControlsHaveUniqueNamesAndEverythingFitsTheCanvas) {
    std::set<std::string> buttonNames;
    for (GameObject* o : scene().objects()) {
        if (o->getComponent<Button>()) {
            // insert() reports false in second when the name is already in the set, which is how a
            // duplicate is caught.
            EXPECT_TRUE(buttonNames.insert(o->name()).second) << "two controls named " << o->name();
        }
        for (Widget* w : o->getComponents<Widget>()) {
            EXPECT_GE(w->rect.x, 0) << o->name();
            EXPECT_GE(w->rect.y, 0) << o->name();
            // A widget may end exactly on the canvas edge, hence less-or-equal.
            EXPECT_LE(w->rect.x + w->rect.w, kCanvasWidth) << o->name();
            EXPECT_LE(w->rect.y + w->rect.h, kCanvasHeight) << o->name();
        }
    }
    for (const char* name : {"OpenInventoryButton",
                             "OpenShopButton",
                             "OpenCollectionsButton",
                             "OpenSettingsButton",
                             "CloseInventoryButton",
                             "CloseShopButton",
                             "CloseCollectionsButton",
                             "CloseSettingsButton",
                             "CollectionsNextPageButton",
                             "CollectionsPreviousPageButton",
                             "SellGemStonesButton",
                             "SellTypeAButton",
                             "SellBitcoinMinerButton",
                             "SellBlackStakerButton",
                             "SellLitecoinMinerButton",
                             "SellEthereumMinerButton",
                             "SellDashMinerButton",
                             "SellDogeMinerButton",
                             "BuyMoreDropsButton",
                             "BuyQuickerDropsButton",
                             "BuyMoreWalltimeButton",
                             "BuyMoreXpPerCoinButton",
                             "BuyMoreCoinsInCoinshowerButton",
                             "BuyBombButton",
                             "VibrationToggleButton",
                             "QuitGameButton"})
        EXPECT_TRUE(buttonNames.count(name)) << name;
}

// Opening a panel must close whichever one was open, and pressing its open control again must
// close it. Page switching is checked the same way, with exactly one page visible at a time.
TEST_F(ScreensTest, PanelsStartHiddenAndOpenOneAtATime) {
    const std::array<std::pair<const char*, GameObject*>, 4> panels{{
        {"OpenInventoryButton", screens.inventoryPanel},
        {"OpenShopButton", screens.shopPanel},
        {"OpenCollectionsButton", screens.collectionsPanel},
        {"OpenSettingsButton", screens.settingsPanel},
    }};
    for (auto& [open, panel] : panels) EXPECT_FALSE(panel->activeSelf()) << open;
    EXPECT_FALSE(screens.rewardText->activeSelf());
    // Nothing is closed between passes, so from the second pass on each press also has to hide the
    // previous panel.
    for (auto& [open, panel] : panels) {
        ASSERT_TRUE(press(open));
        for (auto& [other, otherPanel] : panels)
            EXPECT_EQ(otherPanel->activeSelf(), otherPanel == panel) << open;
    }
    // Relies on Settings being the last entry in the table, which leaves its panel open when the
    // loop ends.
    ASSERT_TRUE(press("OpenSettingsButton"));  // pressed again: closes
    EXPECT_FALSE(screens.settingsPanel->activeSelf());

    ASSERT_TRUE(press("OpenShopButton"));
    ASSERT_TRUE(press("CloseShopButton"));
    EXPECT_FALSE(screens.shopPanel->activeSelf());
    ASSERT_TRUE(press("OpenCollectionsButton"));
    EXPECT_TRUE(shown("CollectionsPageOne"));
    EXPECT_FALSE(shown("CollectionsPageTwo"));
    ASSERT_TRUE(press("CollectionsNextPageButton"));
    EXPECT_FALSE(shown("CollectionsPageOne"));
    EXPECT_TRUE(shown("CollectionsPageTwo"));
    ASSERT_TRUE(press("CollectionsPreviousPageButton"));
    EXPECT_TRUE(shown("CollectionsPageOne"));
    ASSERT_TRUE(press("CloseCollectionsButton"));
    EXPECT_FALSE(screens.collectionsPanel->activeSelf());
}

TEST_F(ScreensTest, ShopControlsBuyByName) {
    struct Case {
        const char* button;
        int* level;
    };
    // this-> is required: the new local hides the method of the same name, even within its own
    // initializer.
    Inventory& inv = this->inv();
    // Enough for all six purchases below, which run back to back without a frame in between.
    inv.bitcoins = 1000;
    ASSERT_TRUE(press("OpenShopButton"));
    runFrames(1);
    const Case cases[] = {{"BuyMoreDropsButton", &inv.MaxDrops},
                          {"BuyQuickerDropsButton", &inv.TimeToRegenerate},
                          {"BuyMoreWalltimeButton", &inv.WallTime},
                          {"BuyMoreXpPerCoinButton", &inv.XPperCoin},
                          {"BuyMoreCoinsInCoinshowerButton", &inv.CoinsInCoinshower}};
    for (const Case& c : cases) {
        ASSERT_TRUE(press(c.button)) << c.button;
        EXPECT_EQ(*c.level, 1) << c.button;
    }
    ASSERT_TRUE(press("BuyBombButton"));
    EXPECT_EQ(hub().effects.bombs, 1);
    // Five upgrades and one bomb, each counted as one spend.
    EXPECT_EQ(inv.TimesBitcoinSpent, 6);
    runFrames(1);
    // The shop has its own balance label, which must read the same as the inventory's after a
    // refresh.
    EXPECT_EQ(text(object("ShopBalance").getComponent<Label>()), text(inv.uiBitcoins));
}

// Vibration starts on, and one press sets the stored flag to 0. The display reacts only to the two
// known states, so with 5 the off text from the last refresh stays up.
TEST_F(ScreensTest, TheVibrationControlTogglesAndShowsItsState) {
    ASSERT_TRUE(press("OpenSettingsButton"));
    runFrames(1);
    EXPECT_TRUE(shown("VibrationOnText"));
    EXPECT_FALSE(shown("VibrationOffText"));
    ASSERT_TRUE(press("VibrationToggleButton"));
    EXPECT_EQ(inv().enableVibrate, 0);
    runFrames(1);
    EXPECT_FALSE(shown("VibrationOnText"));
    EXPECT_TRUE(shown("VibrationOffText"));

    inv().enableVibrate = 5;  // neither state: the widgets stay as they are
    runFrames(1);
    EXPECT_TRUE(shown("VibrationOffText"));
}

// A refused control differs from a hidden one: it is dimmed but press() still succeeds, and the
// toast gives the reason. With 7 bitcoins, a price of 5 is affordable and a price of 8 is one
// short, giving "need 1 more".
TEST_F(ScreensTest, RefusedPressesLookDisabledAndSayWhy) {
    Inventory& inv = this->inv();
    inv.bitcoins = 7;
    inv.BuyMoreDropsPrice = 5;
    inv.BuyMoreWalltimePrice = 8;
    ASSERT_TRUE(press("OpenShopButton"));
    runFrames(1);
    // Looks the button up by name each time, so the checks read its current dimmed flag and
    // colour.
    auto button = [&](const char* name) { return object(name).getComponent<Button>(); };
    EXPECT_FALSE(button("BuyMoreDropsButton")->dimmed) << "affordable";
    EXPECT_TRUE(button("BuyMoreWalltimeButton")->dimmed) << "1 short";
    EXPECT_NE(button("BuyMoreWalltimeButton")->color, button("BuyMoreDropsButton")->color);

    ASSERT_TRUE(press("BuyMoreWalltimeButton")) << "still pressable, to say why";
    EXPECT_EQ(inv.WallTime, 0);
    // The toast is checked for null first, because the lines after it dereference it.
    ASSERT_TRUE(screens.toast);
    EXPECT_TRUE(screens.toast->shown());
    EXPECT_EQ(screens.toast->text(), "need 1 more");
    ASSERT_TRUE(press("BuyMoreDropsButton"));
    EXPECT_EQ(inv.MaxDrops, 1);
    runFrames(1);
    // 7 - 5 leaves 2, below even the old price of 5, so the control that was bright a moment ago
    // must now be dimmed.
    EXPECT_TRUE(button("BuyMoreDropsButton")->dimmed) << "2 left, price now higher";
    // Only an upper bound: the toast must be gone by then, and the exact time is not pinned down.
    for (int i = 0; i < 120; ++i) runFrames(1);
    EXPECT_FALSE(screens.toast->shown()) << "gone after a moment";

    // A set short of one piece: the dimmed sale names what is missing and sells nothing.
    ASSERT_TRUE(press("OpenCollectionsButton"));
    inv.prizeCount("Amethyst") = inv.prizeCount("Garnet") = inv.prizeCount("Emerald") = 1;
    runFrames(1);
    EXPECT_FALSE(object("CollectionsBadge").getComponent<Label>()->enabled);
    // The refusal has its own control, separate from SellGemStonesButton, which is available only
    // while the set is complete.
    ASSERT_TRUE(press("SellGemStonesRefusedButton"));
    EXPECT_EQ(inv.CollectionsSold, 0);
    EXPECT_EQ(screens.toast->text(), "set incomplete: need Sapphire");

    // Complete: the "!" on the Collections control says a set can be sold.
    inv.prizeCount("Sapphire") = 1;
    runFrames(1);
    EXPECT_TRUE(object("CollectionsBadge").getComponent<Label>()->enabled);
    EXPECT_TRUE(shown("CollectionsGemStonesSellable"));
}

// The badge must light when the balance covers at least one upgrade that can still be bought, with
// an exact match counting as enough. It is read without opening the shop.
TEST_F(ScreensTest, TheShopControlWearsABadgeWhileAnUpgradeIsAffordable) {
    Inventory& inv = this->inv();
    auto badge = [&] { return object("ShopBadge").getComponent<Label>()->enabled; };
    struct Case {
        const char* what;
        float bitcoins;
        // Marks the four capped upgrades as maxed and drops their price to 1, so they would look
        // affordable if the flags were ignored. More drops stays at 3 and remains the only one
        // that counts.
        bool maxedOthers;
        bool shown;
    };
    const Case cases[] = {
        {"nothing affordable", 2, false, false},
        {"exactly the cheapest price", 3, false, true},
        {"plenty", 500, false, true},
        {"only maxed upgrades and more drops, at 3", 3, true, true},
        {"maxed upgrades do not count", 2.5f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every input the case depends on is set again here, so no case inherits state from the
        // one before.
        inv.bitcoins = c.bitcoins;
        inv.BuyMoreDropsPrice = 3;
        inv.BuyQuickerDropsPrice = inv.BuyMoreWalltimePrice = inv.BuyMoreXpPerCoinPrice =
            inv.BuyMoreCoinsInCoinshowerPrice = c.maxedOthers ? 1 : 4;
        inv.MaxedOutRegenerationTime = inv.MaxedOutWallTime = inv.MaxedOutXP = inv.MaxedOutShower =
            c.maxedOthers;
        runFrames(1);
        EXPECT_EQ(badge(), c.shown);
    }
}

// Finds each picture by its MeshIcon and derives the label name by replacing the last seven
// characters with "Count". The total guards against the loop passing because it found too few
// pictures.
TEST_F(ScreensTest, CollectionPagesShowEveryPieceWithItsCount) {
    int pictures = 0;
    for (GameObject* o : scene().objects())
        if (o->getComponent<MeshIcon>()) {
            ++pictures;
            const std::string name = o->name();
            // Leaves a non-empty stem and keeps the unsigned size() - 7 from wrapping around on a
            // short name.
            ASSERT_GT(name.size(), 7u);
            EXPECT_NE(scene().findByName(name.substr(0, name.size() - 7) + "Count"), nullptr) << name;
        }
    // Eight sets of four pieces each.
    EXPECT_EQ(pictures, 32);
}

TEST_F(ScreensTest, TheWebsiteControlOpensTheSite) {
    ASSERT_TRUE(press("OpenSettingsButton"));
    runFrames(1);
    ASSERT_TRUE(press("WebsiteButton"));
    // The size is asserted first so that indexing the first entry is valid; it also rules out the
    // address being opened twice.
    ASSERT_EQ(app.openedUrls().size(), 1u);
    // Compared with the component's own address rather than a literal, so changing the address
    // needs no change here.
    EXPECT_EQ(app.openedUrls()[0], object("WebsiteButton").getComponent<OpenWebsite>()->address());
}

}  // namespace
}  // namespace cp::test
