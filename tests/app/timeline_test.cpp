// The report's timeline: rows every 10 s of game time that add up to the run's totals, and the
// empty-wallet, level and upgrade moments timed on game time.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/headless.hpp"
#include "app/timeline.hpp"
#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

TEST(Timeline, RowsEveryTenSecondsAddUpToTheReportsTotals) {
    BoardFixture board;
    board.openBoard();
    HeadlessOptions options;
    options.seconds = 45;
    options.autoplay = true;
    options.tapsPerSecond = 2;
    HeadlessResult result = runHeadless(board.engine(), options);
    nlohmann::json report = makeReport(board.engine(), result);

    const nlohmann::json& rows = report["timeline"];
    ASSERT_EQ(rows.size(), 5u);  // 10, 20, 30, 40 and the end
    // The last row is left out because it marks the end of the run, not a multiple of ten. The
    // tolerance allows for a row that falls on the frame nearest its mark.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        EXPECT_NEAR(rows[i]["seconds"].get<double>(), 10.0 * static_cast<double>(i + 1), 0.02) << i;
    EXPECT_NEAR(rows.back()["seconds"].get<double>(), report["game_seconds"].get<double>(), 1e-6);

    // These count what happened within a row's own span, not since the start, so they have to be
    // summed.
    for (const char* total :
         {"coins_dropped", "coins_collected", "wallet_credited", "pieces_lost", "prizes_collected"}) {
        long long sum = 0;
        for (const auto& row : rows) sum += row[total].get<long long>();
        EXPECT_EQ(sum, report[total].get<long long>()) << total;
    }
    EXPECT_GT(report["coins_dropped"].get<int>(), 20);
    // These are levels at a moment, not amounts, so the last row alone must equal the report.
    for (const char* state : {"wallet", "xp", "level", "bitcoins", "pieces_on_board"})
        EXPECT_EQ(rows.back()[state], report[state]) << state;

    std::map<std::string, int> effects;
    for (const auto& row : rows)
        for (auto& [name, count] : row["effects"].items()) effects[name] += count.get<int>();
    // The loop goes over the report's kinds. One that no row mentions reads as 0 from the map, and
    // so fails if the report counted any.
    for (auto& [name, count] : report["effects"].items()) EXPECT_EQ(effects[name], count.get<int>()) << name;

    EXPECT_TRUE(report["empty_wallet"].contains("seconds"));
    // JSON objects sort their keys, so the first entry is the lowest level, and the run starts
    // with level 1 reached.
    EXPECT_EQ(report["milestones"]["level_seconds"].begin().key(), "1");
}

TEST(Timeline, EmptyWalletLevelsAndTheFirstAffordableUpgradeAreTimedOnGameTime) {
    BoardFixture board;
    board.openBoard();
    Timeline timeline;
    GameManagerScript& hub = board.hub();
    Inventory& inventory = board.inventory();
    // Frozen by the first play's panel: an empty wallet then costs no game time.
    for (int i = 0; i < 30; ++i) {
        board.runFrames(1);
        // Set after the frame and before observe(), so the timeline sees this value whatever the
        // game did to the wallet during the frame.
        hub.playerActualCoins = 0;
        timeline.observe(board.engine());
    }
    // Thirty observations of an empty wallet are one stretch: it is the change to empty that
    // counts, not the frames.
    EXPECT_EQ(timeline.emptyTimes(), 1);
    EXPECT_DOUBLE_EQ(timeline.emptySeconds(), 0.0);

    board.closeInfo();
    // The timeline reports absolute game time, so the moments below are compared after taking this
    // off.
    const double start = board.engine().time().time;
    // Game seconds from `start`: empty for 2, full for 1, empty for 1, full again.
    auto walletAt = [](double t) { return t < 2.0 ? 0 : t < 3.0 ? 7 : t < 4.0 ? 0 : 5; };
    while (board.engine().time().time - start < 5.0) {
        board.runFrames(1);
        const double t = board.engine().time().time - start;
        hub.playerActualCoins = walletAt(t);
        // The level jumps from 1 to 3 without being seen at 2, so both levels must get the time of
        // the jump.
        if (t >= 2.5) hub.playerLevel = 3;
        if (t >= 3.5) inventory.bitcoins = 1000;
        timeline.observe(board.engine());
    }
    // The wallet is still empty when the panel closes, so the first 2 s continue the frozen
    // stretch. Only the emptying at 3 s starts a new one, giving two stretches and 2 + 1 = 3 s.
    EXPECT_EQ(timeline.emptyTimes(), 2);
    EXPECT_NEAR(timeline.emptySeconds(), 3.0, 0.05);
    ASSERT_TRUE(timeline.levelSeconds().count(3));
    EXPECT_NEAR(timeline.levelSeconds().at(3) - start, 2.5, 0.02);
    EXPECT_DOUBLE_EQ(timeline.levelSeconds().at(2), timeline.levelSeconds().at(3));  // both at once
    // Checked before the value is read, since dereferencing an empty optional is undefined. The
    // 1000 bitcoins arrive at 3.5 s, which is when an upgrade first comes within reach.
    ASSERT_TRUE(timeline.firstUpgradeAffordable().has_value());
    EXPECT_NEAR(*timeline.firstUpgradeAffordable() - start, 3.5, 0.02);
}

}  // namespace
}  // namespace cp
