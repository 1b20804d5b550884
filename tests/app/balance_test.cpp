// `coinpusher balance` end to end: seeds in their own processes, the summary, the CSV and the
// pictures it writes, its refusals, and its progress line only on a terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/balance.hpp"
#include "inventory/inventory.hpp"
#include "support/program.hpp"
#include "support/small_board.hpp"
#include "support/temp_dir.hpp"

namespace cp {
namespace {

namespace fs = std::filesystem;

using cp::testing::programPath;

// A file that cannot be opened reads as an empty string, not as an error, so a missing output
// shows up in the caller's next check: JSON parsing throws, and a size or content expectation
// fails.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final newline adds no empty entry: "a\n" gives one line and "" gives none. The tests that
// expect exactly one line on stderr rely on this; blank lines in between do count.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A `status` of -1 stands for a run without a normal exit, which no real exit status can equal.
struct Outcome {
    int status = -1;
    std::string out, err;
};

class BalanceProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in `SetUp` also keeps the test body from running, so no test here meets a missing
        // program.
        if (!cp::testing::programBuilt()) GTEST_SKIP() << "the program is not built";
    }

    /// Runs `coinpusher balance ARGS` with stdout and stderr in files; `env` goes before the program.
    Outcome balance(const std::string& args, const std::string& env = "") {
        fs::path out = temp.path / "stdout", err = temp.path / "stderr";
        // The shell runs this string, so `env` may be an assignment such as PATH=... or a whole
        // "cd DIR &&". Both streams go to files, which is also why the program sees no terminal.
        // Each call overwrites the output of the one before.
        std::string command = env + " " + programPath() + " balance " + args + " >" + out.string() + " 2>" +
                              err.string() + " </dev/null";
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
    }

    // Must stay declared before `outDir`, whose initializer reads its path.
    TempDir temp{"cp-balance"};
    fs::path outDir = temp.path / "out";
};

TEST_F(BalanceProgram, TwoSeedsWriteTheSummaryTheTimelinesAndThePictures) {
    // A folder named from where the program runs, as a player types it: gnuplot runs inside it.
    Outcome r = balance("--scene 1 --player idle --seeds 1-2 --seconds 20 --jobs 2 --out out",
                        "cd " + temp.path.string() + " &&");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("seeds done"), std::string::npos) << "a progress line without a terminal: " << r.err;

    auto summary = nlohmann::json::parse(readFile(outDir / "summary.json"));
    // Asserted, not just expected, because the lines below index both runs.
    ASSERT_EQ(summary["runs"].size(), 2u);
    EXPECT_EQ(summary["runs"][0]["seed"], 1);
    EXPECT_EQ(summary["runs"][1]["seed"], 2);
    EXPECT_TRUE(summary["failed"].empty());
    for (const auto& run : summary["runs"]) {
        EXPECT_GT(run["coins_dropped"].get<int>(), 5);
        EXPECT_NEAR(run["game_seconds"].get<double>(), 20.0, 0.1);
    }
    // Different seeds play different games.
    EXPECT_NE(summary["runs"][0]["wallet_credited"].dump() + summary["runs"][0]["xp"].dump(),
              summary["runs"][1]["wallet_credited"].dump() + summary["runs"][1]["xp"].dump());
    const auto& ratio = summary["stats"]["return_ratio"];
    EXPECT_EQ(ratio["n"], 2);
    EXPECT_LE(ratio["min"].get<double>(), ratio["median"].get<double>());
    EXPECT_LE(ratio["median"].get<double>(), ratio["max"].get<double>());
    // Only the presence of these figures is checked, since a run this short may well have no value
    // for some of them.
    for (const char* figure :
         {"wallet", "empty_wallet_seconds", "level", "bitcoins", "prizes_collected", "sets_completed",
          "level_seconds", "first_upgrade_affordable", "return_on_spent", "low_wallet_share", "jams", "speed",
          "pieces_escaped", "first_upgrade_maxed", "top_level_seconds"})
        EXPECT_TRUE(summary["stats"].contains(figure)) << figure;

    auto csv = lines(readFile(outDir / "timelines.csv"));
    // The header and at least two rows for each of the two seeds.
    ASSERT_GE(csv.size(), 5u);
    EXPECT_EQ(csv[0].rfind("seed,seconds,wallet,", 0), 0u) << csv[0];
    int seedOne = 0, seedTwo = 0;
    for (std::size_t i = 1; i < csv.size(); ++i) {
        // `rfind` with position 0 is a starts-with test, and its truth value adds 0 or 1. The
        // comma matters: "1," does not match a row of seed 10.
        seedOne += csv[i].rfind("1,", 0) == 0;
        seedTwo += csv[i].rfind("2,", 0) == 0;
    }
    EXPECT_GE(seedOne, 2);
    EXPECT_GE(seedTwo, 2);

    // Placed after the data checks, so a machine without gnuplot still tests the summary and the
    // timelines before the test is marked as skipped.
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot is not installed";
    for (const char* picture : {"wallet", "return_ratio", "period_returns", "levels"}) {
        std::string png = readFile(outDir / (std::string(picture) + ".png"));
        // Stops the test on an empty or missing picture; `substr(1, 3)` below would throw on an
        // empty string.
        ASSERT_GT(png.size(), 1000u) << picture;
        // A PNG file starts with the byte 0x89 followed by these three letters.
        EXPECT_EQ(png.substr(1, 3), "PNG") << picture;
        EXPECT_NE(readFile(outDir / (std::string(picture) + ".svg")).find("<svg"), std::string::npos)
            << picture;
    }
}

TEST_F(BalanceProgram, WithoutGnuplotTheDataIsWrittenAndOneLineSaysHowToDraw) {
    // The seeds run as /proc/self/exe, so an empty PATH only hides gnuplot.
    Outcome r = balance("--scene 1 --player idle --seeds 4-4 --seconds 2 --jobs 1 --out " + outDir.string(),
                        "PATH=/nonexistent");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(outDir / "summary.json"));
    EXPECT_TRUE(fs::exists(outDir / "timelines.csv"));
    EXPECT_TRUE(fs::exists(outDir / "balance.gp"));
    EXPECT_FALSE(fs::exists(outDir / "wallet.png"));
    auto said = lines(r.err);
    // Exactly one line: neither the shell's complaint about a missing command nor a progress line
    // may join the hint.
    ASSERT_EQ(said.size(), 1u) << r.err;
    EXPECT_NE(said[0].find("gnuplot"), std::string::npos);
}

TEST_F(BalanceProgram, WithoutSceneOrPlayerEveryBoardPlaysWithBothPlayers) {
    // Fresh starts: the arrival on boards 2 and 3 has a test of its own.
    Outcome r = balance("--seeds 1-1 --seconds 2 --jobs 1 --start fresh --out " + outDir.string(),
                        "PATH=/nonexistent");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* set : {"board1-idle", "board1-shopper", "board2-idle", "board2-shopper", "board3-idle",
                            "board3-shopper"}) {
        SCOPED_TRACE(set);
        auto summary = nlohmann::json::parse(readFile(outDir / set / "summary.json"));
        // The expected values come from the folder name: in "board2-idle" character 5 is '2',
        // which gives scene 2, and the text from character 7 on is "idle".
        EXPECT_EQ(summary["scene"], set[5] - '0');
        EXPECT_EQ(summary["player"], std::string(set).substr(7));
        EXPECT_EQ(summary["runs"].size(), 1u);
    }
}

// Both kinds of figure are checked: those that describe the way there (`arrival_seconds`, level
// and wallet) and those that must leave it out (game seconds, drops, level times and the
// timeline).
TEST_F(BalanceProgram, ALaterBoardIsMeasuredFromThePlayersArrivalThroughTheBoardsBeforeIt) {
    Outcome r =
        balance("--scene 2 --player shopper --seeds 3-3 --seconds 30 --jobs 1 --out " + outDir.string(),
                "PATH=/nonexistent");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Balance of scene 2 as a player arrives"), std::string::npos) << r.out;
    auto summary = nlohmann::json::parse(readFile(outDir / "summary.json"));
    EXPECT_EQ(summary["start"], "arrival");
    ASSERT_EQ(summary["runs"].size(), 1u);
    const auto& run = summary["runs"][0];
    // Board 1 until the level opens board 2, then 30 s there.
    EXPECT_GT(run["arrival_seconds"].get<double>(), 60);
    EXPECT_GE(run["arrival_level"].get<int>(), 4);
    EXPECT_GT(run["arrival_wallet"].get<int>(), 0) << "the wallet is read once the board has loaded it";
    EXPECT_NEAR(run["game_seconds"].get<double>(), 30.0, 0.1);
    EXPECT_GT(run["coins_dropped"].get<int>(), 5);
    EXPECT_LT(run["coins_dropped"].get<int>(), 60) << "only the drops on board 2 count";
    // Levels gained on the way count as reached at the moment of arrival, hence 0 and not a
    // negative or missing time.
    for (const char* level : {"1", "2", "3", "4"}) EXPECT_EQ(run["level_seconds"][level], 0.0) << level;
    auto csv = lines(readFile(outDir / "timelines.csv"));
    ASSERT_GE(csv.size(), 3u);
    ASSERT_EQ(csv[1].rfind("3,", 0), 0u) << csv[1];
    // Skips the "3," of the seed column; `stod` then reads the seconds and stops at the next
    // comma.
    const double first = std::stod(csv[1].substr(2));
    EXPECT_TRUE(first >= 0 && first <= 10) << "the timeline starts at the arrival: " << csv[1];
}

TEST(BalanceFigures, AnArrivalMovesTheTimesToTheMeasuredBoard) {
    nlohmann::json report = {
        {"game_seconds", 1000.0},
        {"timeline",
         {{{"seconds", 390.0}}, {{"seconds", 400.0}}, {{"seconds", 410.0}}, {{"seconds", 1000.0}}}},
        {"milestones",
         {{"level_seconds", {{"1", 0.0}, {"4", 395.0}, {"5", 700.0}}}, {"first_upgrade_affordable", 100.0}}}};
    // Arrival at 400 s: the row at 390 is dropped, and 400, 410 and 1000 become 0, 10 and 600.
    // Level 5 moves from 700 to 300, while level 4 at 395 and the upgrade at 100 fall before the
    // arrival and are held at 0.
    shiftReportToArrival(report, 400);
    EXPECT_EQ(report["approach_seconds"], 400.0);
    EXPECT_EQ(report["game_seconds"], 600.0);
    EXPECT_EQ(report["timeline"].size(), 3u);
    EXPECT_EQ(report["timeline"][0]["seconds"], 0.0);
    EXPECT_EQ(report["timeline"][2]["seconds"], 600.0);
    EXPECT_EQ(report["milestones"]["level_seconds"], (nlohmann::json{{"1", 0.0}, {"4", 0.0}, {"5", 300.0}}))
        << "levels brought along count as reached on arrival";
    EXPECT_EQ(report["milestones"]["first_upgrade_affordable"], 0.0);
    report["wall_seconds"] = 10.0;
    // Speed counts the approach as well: (400 + 600) game seconds over 10 wall seconds is 100.
    // Using the shifted `game_seconds` alone would give 60.
    EXPECT_DOUBLE_EQ(seedFigures(1, report)["speed"].get<double>(), 100.0)
        << "the way there took wall time too";
}

TEST_F(BalanceProgram, BadRangesGiveOneLineAndStatusTwo) {
    // Each entry breaks one option: reversed, unfinished or non-numeric ranges, numbers out of
    // bounds, and unknown names or options.
    for (const char* args :
         {"--seeds 5-2", "--seeds x", "--seeds 1-", "--seeds -3", "--scene 0", "--scene 99", "--seconds 0",
          "--seconds -5", "--seconds 10801", "--jobs 0", "--jobs 500", "--taps-per-second 0", "--bogus",
          "--player lazy", "--scene 1x", "--start late"}) {
        Outcome r = balance(std::string(args) + " --out " + outDir.string());
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(lines(r.err).size(), 1u) << args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << args;
        // No run may create the folder, so refusal has to come before any output. Nothing removes
        // it between rounds: once one argument creates it, the later ones fail here too.
        EXPECT_FALSE(fs::exists(outDir)) << args;
    }
}

// Runs the program by hand, not through `balance`, because its stderr must be a terminal: a
// pseudo-terminal takes that place and the test reads the other end.
TEST_F(BalanceProgram, ShowsItsProgressOnATerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string out = (outDir).string();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        // Standard output is thrown away, so what arrives on the terminal is stderr alone.
        dup2(devnull, 1);
        dup2(slave, 2);
        close(master);
        execl(programPath(), "coinpusher", "balance", "--scene", "1", "--player", "idle", "--seeds", "1-1",
              "--seconds", "2", "--jobs", "1", "--out", out.c_str(), static_cast<char*>(nullptr));
        // Reached only when `execl` fails. `_exit` ends the child at once, without running the
        // exit handlers or flushing the buffers it inherited from the test process.
        _exit(127);
    }
    // The parent has to drop its copy, or the read loop below would never end: the terminal counts
    // as open while any process holds this side.
    close(slave);
    std::string seen;
    char buffer[512];
    // Drained before `waitpid`, since a child that fills the terminal's buffer would block while
    // the parent waits for it. On Linux the read fails with an error, and does not return 0, once
    // the other side is closed; `n > 0` ends the loop either way.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
    EXPECT_NE(seen.find("0/1 seeds done"), std::string::npos) << seen;
}

TEST(BalanceFigures, SetsCountSoldSetsAndCompleteSetsHeld) {
    nlohmann::json report = {{"game_seconds", 100.0},
                             {"return_ratio", 0.9},
                             {"empty_wallet", {{"seconds", 25.0}, {"times", 3}}},
                             {"milestones", {{"level_seconds", {{"1", 0.0}, {"2", 40.0}}}}},
                             {"inventory",
                              {{"CollectionsSold", 2},
                               {"Amethyst", 2},
                               {"Garnet", 3},
                               {"Emerald", 2},
                               {"Sapphire", 2},
                               {"DashMinerA", 1},
                               {"DashMinerB", 1},
                               {"DashMinerC", 1},
                               {"Type_A_Red", 4}}}};
    nlohmann::json f = seedFigures(7, report);
    EXPECT_EQ(f["sets_completed"], 4);  // two sold, two gem sets held; no Dash set without its D
    // 25 s with an empty wallet out of 100 s played.
    EXPECT_DOUBLE_EQ(f["empty_wallet_share"].get<double>(), 0.25);
    // The report holds no such milestone, and the figure is then null, not 0, which would mean
    // affordable from the start.
    EXPECT_TRUE(f["first_upgrade_affordable"].is_null());

    nlohmann::json other = f;
    other["return_ratio"] = 0.7;
    other["level_seconds"] = {{"1", 0.0}};
    nlohmann::json third = f;
    third["return_ratio"] = 1.1;
    // Return ratios 0.9, 0.7 and 1.1 have both median and mean 0.9, and passing them out of order
    // shows that the median does not depend on seed order.
    nlohmann::json stats = summarizeSeeds({f, other, third});
    EXPECT_DOUBLE_EQ(stats["return_ratio"]["median"].get<double>(), 0.9);
    EXPECT_DOUBLE_EQ(stats["return_ratio"]["mean"].get<double>(), 0.9);
    EXPECT_EQ(stats["level_seconds"]["2"]["n"], 2);  // one seed never got there
    // Nulls are not counted. With no value left the entry keeps its `n` but has no median, so
    // readers must check `n` first.
    EXPECT_EQ(stats["first_upgrade_affordable"]["n"], 0);
    EXPECT_FALSE(stats["first_upgrade_affordable"].contains("median"));
}

}  // namespace
}  // namespace cp

namespace cp::test {
namespace {

struct JamBoard : SmallBoard {
    TemplateRef still = coinTemplate({});
    void SetUp() override { coinTable = {Coin("plain", still, 1)}; }
    /// Observes every half second of [from, to].
    void watch(JamDetector& d, double from, double to) {
        // The small tolerance keeps the end point in. With `from` equal to `to` this makes a
        // single observation.
        for (double t = from; t <= to + 1e-9; t += 0.5) d.observe(scene(), t);
    }
};

TEST_F(JamBoard, APieceHeldHighAboveThePusherForAMinuteIsAJam) {
    play();
    place(still, {0, 0.1f, 0});
    // Height 4 is what the message below reports as 3.0 units above the pusher. The other piece
    // lies low and must not be the one named.
    GameObject& high = place(still, {-1, 4, 0});
    runFrames(1);
    JamDetector d;
    watch(d, 0, 59.5);
    EXPECT_EQ(d.fault(), "") << "a piece in the air for under a minute is a drop, not a jam";
    watch(d, 60, 60);
    EXPECT_NE(d.fault().find("jam at 60 s: a CoinStandard stayed 3.0 units above the pusher for 60 s, at x "
                             "-1.00 z 0.00"),
              std::string::npos)
        << d.fault();

    // One that comes down in time starts again when it rises.
    JamDetector again;
    // No frames run while watching: the times are handed in and the piece stays where it was put.
    // It is high for 50 s, low at 50.5 and 51, then high for 58.5 s. Neither stretch lasts a
    // minute, though the whole span of 110 s does, so the low spell must restart the count.
    watch(again, 0, 50);
    high.setPosition({-1, 0.1f, 0});
    watch(again, 50.5, 51);
    high.setPosition({-1, 4, 0});
    watch(again, 51.5, 110);
    EXPECT_EQ(again.fault(), "");
}

TEST_F(JamBoard, MoreThanTwoHundredPiecesIsAJamAtOnce) {
    play();
    for (int i = 0; i < 200; ++i)
        place(still, {static_cast<float>(i % 20) * 0.3f - 3, 0.1f, (i / 20) * 0.3f - 1.5f});
    runFrames(1);
    JamDetector d;
    d.observe(scene(), 10);
    EXPECT_EQ(d.fault(), "");
    EXPECT_EQ(d.mostPieces(), 200);
    // One more than the limit, placed at z 2, clear of the grid, whose last row is at z 1.2.
    place(still, {0, 0.1f, 2});
    runFrames(1);
    d.observe(scene(), 11);
    EXPECT_EQ(d.fault(), "jam at 11 s: 201 pieces on the board (more than 200)");
}

TEST_F(JamBoard, TheShopperSellsEverySetThenBuysTheCheapestUpgradeWhileItCan) {
    play();
    Inventory& inv = inventory();
    // Two of each gem make exactly two sets to sell.
    inv.prizeCount("Amethyst") = inv.prizeCount("Garnet") = inv.prizeCount("Emerald") =
        inv.prizeCount("Sapphire") = 2;
    inv.bitcoins = 0;
    // Two upgrades are cheap and the other three cost 40, so buying the cheapest first should
    // spend the money on these two kinds.
    inv.BuyMoreDropsPrice = 3;
    inv.BuyQuickerDropsPrice = 5;
    inv.BuyMoreWalltimePrice = 40;
    inv.BuyMoreXpPerCoinPrice = 40;
    inv.BuyMoreCoinsInCoinshowerPrice = 40;
    Shopper shopper;
    shopper.observe(inv, 59.9);
    EXPECT_EQ(shopper.setsSold(), 0) << "the first visit is at a minute";
    shopper.observe(inv, 60);
    EXPECT_EQ(shopper.setsSold(), 2);
    EXPECT_EQ(inv.prizeCount("Amethyst"), 0);
    const float afterSales = inv.bitcoins + static_cast<float>(inv.BitcoinsSpent);
    // Whatever the sales paid went, cheapest first, until nothing more was affordable.
    EXPECT_EQ(shopper.upgradesBought(), inv.MaxDrops + inv.TimeToRegenerate);
    EXPECT_GT(shopper.upgradesBought(), 0);
    EXPECT_FALSE(inv.upgradeAffordable());
    EXPECT_EQ(inv.bitcoins + static_cast<float>(inv.BitcoinsSpent), afterSales);
    const int bought = shopper.upgradesBought();
    shopper.observe(inv, 100);
    EXPECT_EQ(shopper.upgradesBought(), bought) << "the next visit is at two minutes";
}

}  // namespace
}  // namespace cp::test
