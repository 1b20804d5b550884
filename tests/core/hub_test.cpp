/*
 * Checks how the hub starts a scene and how it keeps the wallet, the experience and the level. A
 * start is either a first play, which fills the wallet, keeps the scene's pieces and freezes time
 * behind the information panel, or a resumed game, which clears those pieces and credits coins for
 * the time away. open() stops at that state, while play() goes on to a running game. The later
 * tests change wallet and experience through the hub's setters, whose reset flag decides whether
 * an amount is added or replaces the value, and then compare the fields with the labels and the
 * loading bar.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/scene_contract.hpp"
#include "persistence/regen_manager.hpp"
#include "persistence/save_manager.hpp"
#include "settings/panels.hpp"
#include "support/small_board.hpp"

namespace cp::test {
namespace {

using Hub = SmallBoard;

/// A store that remembers the keys of its writes in order.
struct OrderedPrefs : MemoryPreferenceStore {
    std::vector<std::string> writes;
    bool setInt(std::string_view key, int value) override {
        writes.emplace_back(key);
        return MemoryPreferenceStore::setInt(key, value);
    }
    bool setFloat(std::string_view key, float value) override {
        writes.emplace_back(key);
        return MemoryPreferenceStore::setFloat(key, value);
    }
    bool setMany(const std::vector<std::pair<std::string, PrefValue>>& values) override {
        writes.emplace_back("[whole save]");
        return MemoryPreferenceStore::setMany(values);
    }
};

// Gives a missing label a visible text, so a comparison fails with a readable message instead of
// dereferencing null.
std::string text(const Label* label) {
    return label ? label->text : "<no label>";
}

// --- start-up ----------------------------------------------------------------------------------

TEST_F(Hub, FirstPlayWritesItsKeysFillsTheWalletAndFreezesTimeUntilUnPause) {
    OrderedPrefs store;
    prefs = &store;
    scenePieces = {{coinTpl, {0, 0.1f, 0}}};
    open();

    // "firstPlay" only inside the first whole save, so a kill before it leaves a first play to come.
    EXPECT_EQ(store.writes, (std::vector<std::string>{"Vibrate", "Volume", "level", "[whole save]"}));
    EXPECT_EQ(store.getInt("Vibrate"), 1);
    EXPECT_EQ(store.getFloat("Volume"), 1.0f);
    EXPECT_EQ(store.getInt("firstPlay"), 1);
    EXPECT_EQ(store.getInt("level"), 1);
    EXPECT_EQ(hub().playerActualCoins, 10);
    EXPECT_EQ(text(hub().coinText), "10");
    EXPECT_EQ(hub().playerLevel, 1);
    EXPECT_EQ(text(hub().playerLevelText), "1");
    EXPECT_EQ(doubles.rating.requests(), 1);
    EXPECT_EQ(count("CoinStandard"), 1) << "a first play keeps the scene's pieces";

    // Frozen: nothing driven by game time moves, not even the coin-sound switch.
    const double frozenAt = now();
    const Vec3 pusherAt = object("Pusher").position();
    runSeconds(2);
    EXPECT_EQ(engine->time().timeScale, 0);
    EXPECT_EQ(now(), frozenAt);
    EXPECT_EQ(object("Pusher").position(), pusherAt);
    EXPECT_FALSE(hub().EnableSound);

    hub().UnPause();
    // The switch for coin sounds comes on one second of game time after the freeze ends. The two
    // seconds spent frozen do not count towards it, so it is still off at 0.9 s.
    runSeconds(0.9);
    EXPECT_FALSE(hub().EnableSound);
    runSeconds(0.2);
    EXPECT_TRUE(hub().EnableSound);
    EXPECT_NE(object("Pusher").position(), pusherAt);
    EXPECT_EQ(doubles.rating.requests(), 1) << "asked once per scene start";
}

TEST_F(Hub, ResumedGameClearsTheScenePiecesAndTopsUpTheWalletToTheOfflineCap) {
    struct Case {
        int saved;
        int expected;
        bool regenerationAsked;
    };
    // 30 coins regenerated offline; the cap is 50.
    for (Case c : {Case{40, 50, true}, Case{60, 60, false}, Case{50, 50, false}}) {
        SCOPED_TRACE(c.saved);
        scenePieces.clear();
        // The store outlives a launch, so the key is removed to make each case begin with a first
        // play of its own.
        doubles.prefs.remove("firstPlay");
        play();
        hub().SetPlayerActualCoins(c.saved, true);
        // The save has to come before the clock moves on, because the half hour away is counted
        // from it.
        ASSERT_TRUE(contract::onHub<SaveManagerScript>(scene())->SaveAllData());
        doubles.clock.advanceSeconds(30 * 60);

        scenePieces = {{coinTpl, {0, 0.1f, 0}}, {prizeTpl, {1, 0.3f, 0}}};
        open();
        EXPECT_EQ(count("CoinStandard"), 0);
        EXPECT_EQ(count("Amethyst"), 0);
        EXPECT_EQ(hub().playerActualCoins, c.expected);
        EXPECT_EQ(text(hub().coinText), std::to_string(c.expected));
        EXPECT_EQ(engine->time().timeScale, 1) << "a resumed game runs at once";
        auto* regen = contract::onHub<RegenManagerScript>(scene());
        EXPECT_EQ(regen->currentDate != 0, c.regenerationAsked);
    }
}

TEST_F(Hub, WithoutSaveEveryLaunchIsAFirstPlay) {
    OrderedPrefs store;
    // Marks the store as already played, then forgets that write so the list below holds just what
    // the launch itself does. The launch must ignore the mark.
    store.setInt("firstPlay", 1);
    store.writes.clear();
    prefs = &store;
    tune = [](GameManagerScript& hub, Inventory&) {
        hub.useSave = false;
        hub.playerActualCoins = 77;
    };
    scenePieces = {{coinTpl, {0, 0.1f, 0}}};
    open();
    // Here firstPlay is written on its own ahead of the other keys, unlike in a launch with saving
    // on. The wallet of 77 set by the hook is replaced by the starting 10.
    EXPECT_EQ(store.writes,
              (std::vector<std::string>{"firstPlay", "Vibrate", "Volume", "level", "[whole save]"}));
    EXPECT_EQ(hub().playerActualCoins, 10);
    EXPECT_EQ(engine->time().timeScale, 0);
    EXPECT_EQ(count("CoinStandard"), 1);
}

TEST_F(Hub, FirstPlayPanelHidesTheControlsAndSwitchesTapsOffUntilClosed) {
    open();
    // Adds up the active flags of Control1 to Control7, so 0 means hidden and 7 means back on
    // screen.
    auto controlsShown = [&] {
        int n = 0;
        for (int i = 1; i <= 7; ++i) n += object("Control" + std::to_string(i)).activeSelf();
        return n;
    };
    EXPECT_TRUE(object("InfoPanel").activeSelf());
    EXPECT_FALSE(tap().enabled);
    EXPECT_EQ(controlsShown(), 0);

    // Closing the panel undoes the whole first-play state in one step: panel and burst go, taps
    // and controls return, and time runs again.
    ASSERT_TRUE(pressButton(scene(), "CloseInfoButton"));
    EXPECT_FALSE(object("InfoPanel").activeSelf());
    EXPECT_FALSE(object("InfoBurst").activeSelf());
    EXPECT_TRUE(tap().enabled);
    EXPECT_EQ(controlsShown(), 7);
    EXPECT_EQ(engine->time().timeScale, 1);

    // The next launch resumes: the panel is hidden and the controls and taps stay as they are.
    open();
    EXPECT_FALSE(object("InfoPanel").activeSelf());
    EXPECT_FALSE(object("InfoBurst").activeSelf());
    EXPECT_TRUE(tap().enabled);
    EXPECT_EQ(controlsShown(), 7);
}

TEST_F(Hub, TogglePanelFlipsThePanelsOwnFlag) {
    play();
    GameObject& parent = scene().createObject("Parent");
    GameObject& panel = scene().createObject("Panel", &parent);
    // With the parent off, the panel is not shown although its own flag is on. A toggle that went
    // by visibility would switch it on; going by the panel's own flag, the first toggle switches
    // it off.
    parent.setActive(false);
    TogglePanel toggle;
    toggle.Toggle(&panel);
    EXPECT_FALSE(panel.activeSelf());
    toggle.Toggle(&panel);
    EXPECT_TRUE(panel.activeSelf());
    // A null panel is accepted and ignored.
    toggle.Toggle(nullptr);
}

// --- wallet and experience -------------------------------------------------------------------------

TEST_F(Hub, MultipliersApplyToAddingFormsOnly) {
    play();
    GameManagerScript& h = hub();
    h.DoublepXPTime();
    h.DoublepValueTime();
    // The checks while both doublings run compare with these starting values, so they do not
    // depend on what play() leaves in the fields.
    const int xp = h.playerXP, collected = inventory().XPcollected, wallet = h.playerActualCoins;

    h.SetplayerXP(5);
    EXPECT_EQ(h.playerXP, xp + 10);
    EXPECT_EQ(inventory().XPcollected, collected + 10);
    h.SetplayerXp(5, false);
    EXPECT_EQ(h.playerXP, xp + 20);
    EXPECT_EQ(inventory().XPcollected, collected + 10) << "the two-argument form leaves XPcollected alone";
    // With the reset flag the value is stored as given: 7 stays 7 even while experience is
    // doubled.
    h.SetplayerXp(7, true);
    EXPECT_EQ(h.playerXP, 7);

    h.SetPlayerActualCoins(3);
    EXPECT_EQ(h.playerActualCoins, wallet + 6);
    h.SetPlayerActualCoins(-1);
    EXPECT_EQ(h.playerActualCoins, wallet + 5) << "a cost is taken as it is, never doubled";
    h.SetPlayerActualCoins(7, true);
    EXPECT_EQ(text(h.coinText), "7");

    // Both doublings end after 10 s, so the same calls now add the plain amounts: 7 + 5 = 12
    // experience and 7 + 1 = 8 coins.
    runSeconds(10.1, 0.1f);
    h.SetplayerXP(5);
    h.SetPlayerActualCoins(1);
    EXPECT_EQ(h.playerXP, 12);
    EXPECT_EQ(h.playerActualCoins, 8);
}

TEST_F(Hub, WalletNeverLeavesZeroToTheLargestIntByAnyPathOrMultiplier) {
    constexpr int kMax = std::numeric_limits<int>::max();
    enum class Path { Add, Reset, Spend };
    struct Case {
        const char* what;
        int start;
        Path path;
        int amount;
        int expected;
        bool spent;
    };
    // The expected values hold for both multipliers. Costs, resets and spends are not multiplied,
    // and the two large payouts end at the top either way: kMax - 1 plus 2 or plus 4 gives kMax.
    // Adding or doubling in plain int would overflow here, which is undefined behaviour in C++. A
    // spend is all or nothing, and a negative one is refused so that it cannot add coins.
    const Case cases[] = {
        {"a cost larger than the wallet", 1, Path::Add, -5, 0, false},
        {"the smallest int", 3, Path::Add, std::numeric_limits<int>::min(), 0, false},
        {"a payout past the top", kMax - 1, Path::Add, 2, kMax, false},
        {"the largest int, doubled", 10, Path::Add, kMax, kMax, false},
        {"a negative restored wallet", 5, Path::Reset, -7, 0, false},
        {"a spend the wallet covers", 2, Path::Spend, 2, 0, true},
        {"a spend it does not cover", 1, Path::Spend, 2, 1, false},
        {"a negative spend", 1, Path::Spend, -3, 1, false},
    };
    for (int multiplier : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", multiplier " + std::to_string(multiplier));
            // A new game for each case, since a doubling left over from the case before would
            // break the check on the multiplier.
            play();
            GameManagerScript& h = hub();
            h.SetPlayerActualCoins(c.start, true);
            if (multiplier == 2) h.DoublepValueTime();
            ASSERT_EQ(h.valueMultipactor, multiplier);
            bool spent = false;
            switch (c.path) {
                case Path::Add:
                    h.SetPlayerActualCoins(c.amount);
                    break;
                case Path::Reset:
                    h.SetPlayerActualCoins(c.amount, true);
                    break;
                case Path::Spend:
                    spent = h.SpendPlayerCoins(c.amount);
                    break;
            }
            EXPECT_EQ(h.playerActualCoins, c.expected);
            EXPECT_EQ(spent, c.spent);
            EXPECT_EQ(text(h.coinText), std::to_string(c.expected));
        }
    }
}

TEST_F(Hub, LevelFollowsTheCumulativeCaps) {
    play();
    GameManagerScript& h = hub();
    // Entry n holds the total experience at which level n + 1 begins, so level 2 starts at 100 and
    // level 3 at 300.
    EXPECT_EQ(h.levelCapTab, (std::vector<int>{0, 100, 300}));
    struct Case {
        int xp, level, current, total;
    };
    // Reaching a cap is enough for the next level: 99 is still level 1 and 100 is level 2 with
    // nothing towards the next. At 150 the player has 50 of the 200 between 100 and 300. The top
    // level has no next cap, so it shows the last span as complete, 200 of 200, however much
    // experience follows.
    const Case cases[] = {{0, 1, 0, 100},    {99, 1, 99, 100},   {100, 2, 0, 200},
                          {150, 2, 50, 200}, {300, 3, 200, 200}, {5000, 3, 200, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xp);
        h.SetplayerXp(c.xp, true);
        EXPECT_EQ(h.playerLevel, c.level);
        EXPECT_EQ(h.xpCurrentToNextLevel, c.current);
        EXPECT_EQ(h.xpTotalToNextLevel, c.total);
        EXPECT_EQ(text(h.playerLevelText), std::to_string(c.level));
        EXPECT_EQ(text(h.xpCurrentToNextLevelText), std::to_string(c.current));
        EXPECT_EQ(text(h.xpTotalToNextLevelText), std::to_string(c.total));
        EXPECT_FLOAT_EQ(hub().loadingBar->fillAmount, static_cast<float>(c.current) / c.total);
    }
    // Every change of level asks for a rating, a drop too.
    const int asked = doubles.rating.requests();
    // The fall from level 3 to level 1 is one change and brings one request, not one for each
    // level passed.
    h.SetplayerXp(0, true);
    EXPECT_EQ(h.playerLevel, 1);
    EXPECT_EQ(doubles.rating.requests(), asked + 1);
    h.SetplayerXP(20);
    EXPECT_EQ(doubles.rating.requests(), asked + 1);
}

TEST_F(Hub, EarnedLevelUpsPayCoinsThatGrowFromLevelSixButRestoredLevelsPayNothing) {
    tune = [](GameManagerScript& hub, Inventory&) {
        // Each level takes 10 experience, so level n starts at (n - 1) * 10 and level 8, the last,
        // at 70.
        hub.XpPerLevel = {0, 10, 10, 10, 10, 10, 10, 10};
        hub.levelUpCoins = 5;
    };
    play();
    GameManagerScript& h = hub();
    // Level 1 is where a player begins and pays nothing. Levels 2 to 5 pay the base of 5, and from
    // level 6 each level adds another 5: 10, 15, 20.
    EXPECT_EQ(h.levelUpReward(1), 0);
    EXPECT_EQ(h.levelUpReward(2), 5);
    EXPECT_EQ(h.levelUpReward(5), 5);
    EXPECT_EQ(h.levelUpReward(6), 10);
    EXPECT_EQ(h.levelUpReward(8), 20);

    h.SetPlayerActualCoins(0, true);
    // The reset form stands for loading a saved game. It moves the level to 4 without paying for
    // levels 2 to 4, which would otherwise be paid again at each launch.
    h.SetplayerXp(30, true);
    EXPECT_EQ(h.playerLevel, 4);
    EXPECT_EQ(h.playerActualCoins, 0) << "a loaded level was paid when it was earned";
    h.SetplayerXP(10);
    EXPECT_EQ(h.playerActualCoins, 5) << "level 5";
    h.DoublepValueTime();
    h.SetplayerXP(30);  // levels 6, 7 and 8 at once, each paid, doubled
    EXPECT_EQ(h.playerLevel, 8);
    EXPECT_EQ(h.playerActualCoins, 5 + 2 * (10 + 15 + 20));
    h.SetplayerXP(100);
    EXPECT_EQ(h.playerActualCoins, 95) << "past the top level nothing more";
}

TEST_F(Hub, TopLevelWithoutSpanShowsAFullBar) {
    // A single level leaves no experience between caps to divide by, so the bar is set to full
    // instead of being computed from 0 / 0.
    tune = [](GameManagerScript& hub, Inventory&) { hub.XpPerLevel = {0}; };
    play();
    hub().SetplayerXP(40);
    EXPECT_EQ(hub().playerLevel, 1);
    EXPECT_EQ(hub().loadingBar->fillAmount, 1.0f);
}

TEST_F(Hub, WithoutLevelsExperienceStillAccumulates) {
    // Switching levels off leaves the level at 0, its label empty and the bar full, and start-up
    // asks for no rating. Experience is still added to both counters.
    tune = [](GameManagerScript& hub, Inventory&) { hub.manageXP = false; };
    play();
    hub().SetplayerXP(150);
    EXPECT_EQ(hub().playerXP, 150);
    EXPECT_EQ(inventory().XPcollected, 150);
    EXPECT_EQ(hub().playerLevel, 0);
    EXPECT_EQ(text(hub().playerLevelText), "");
    EXPECT_EQ(hub().loadingBar->fillAmount, 1.0f);
    EXPECT_EQ(doubles.rating.requests(), 0);
}

TEST_F(Hub, MissingLoadingBarIsReportedAtEachRefresh) {
    tune = [](GameManagerScript& hub, Inventory&) { hub.loadingBar = nullptr; };
    play();
    // The start has already reported the missing bar at least once, so the test counts from there:
    // one change of experience makes one refresh and one more report.
    const int before = doubles.log.count("No loading bar");
    EXPECT_GE(before, 1);
    hub().SetplayerXP(1);
    EXPECT_EQ(doubles.log.count("No loading bar"), before + 1);
}

}  // namespace
}  // namespace cp::test
