// The program as a player's machine runs it: the headless command line end to end.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

using cp::testing::programBuilt;
using cp::testing::RunResult;

class HeadlessProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!programBuilt()) GTEST_SKIP() << "the program is not built";
        std::filesystem::create_directory(home);
    }
    RunResult run(const std::string& args) { return cp::testing::runProgram(args, home); }
    std::string dataDir() const { return "--data-dir " + (temp.path / "data").string(); }
    cp::TempDir temp{"cp-headless"};
    std::filesystem::path dir = temp.path / "data";
    std::filesystem::path home = temp.path / "home";
};

TEST_F(HeadlessProgram, TenMinutesOfAutoplayKeepEveryPieceInTheMachine) {
    RunResult r = run("--headless --seconds 600 --autoplay --seed 1 --report json " + dataDir());
    ASSERT_EQ(r.status, 0) << r.err;
    auto report = nlohmann::json::parse(r.out);
    // From the splash, which opens the board.
    EXPECT_EQ(report["start_scene"], 0);
    EXPECT_EQ(report["scene"], 1);
    EXPECT_EQ(report["pieces_escaped"], 0);
    EXPECT_GT(report["coins_collected"].get<int>(), 100);
    EXPECT_GT(report["prizes_collected"].get<int>(), 0);
    EXPECT_GT(report["pieces_lost"].get<int>(), 0);
    double ratio = report["return_ratio"];
    EXPECT_GT(ratio, 0.6);
    EXPECT_LT(ratio, 1.2);
    // The report counts every effect the coin table can set off; in ten minutes most kinds happen (the
    // rarest, a big token or an expander, may not in a given run).
    int kinds = 0, started = 0;
    for (const char* effect : {"walls_raised", "prizes_spawned", "jokers", "big_coins", "value_doublings",
                               "xp_doublings", "showers", "expansions"}) {
        ASSERT_TRUE(report["effects"].contains(effect)) << effect;
        int n = report["effects"][effect].get<int>();
        kinds += n > 0;
        started += n;
    }
    EXPECT_GE(kinds, 6);
    EXPECT_GT(started, 20);
    EXPECT_EQ(report["labels"]["coinText"], std::to_string(report["wallet"].get<int>()));
}

TEST_F(HeadlessProgram, ASecondRunRestoresTheBoardOfTheFirst) {
    RunResult first = run("--headless --seconds 20 --autoplay --seed 3 " + dataDir());
    ASSERT_EQ(first.status, 0);
    RunResult saved = run("save inspect " + (dir / "gameSave.dat").string());
    ASSERT_EQ(saved.status, 0) << saved.out;
    auto before = nlohmann::json::parse(saved.out);
    ASSERT_GT(before["goCoinTag"].size(), 10u);

    // One frame on the board: the resumed game loads the snapshot; the end of the run saves it again.
    RunResult second = run("--headless --seconds 0.01 --scene 1 --report json " + dataDir());
    ASSERT_EQ(second.status, 0);
    auto report = nlohmann::json::parse(second.out);
    RunResult resaved = run("save inspect " + (dir / "gameSave.dat").string());
    auto after = nlohmann::json::parse(resaved.out);
    EXPECT_EQ(after["coin"], before["coin"]);
    EXPECT_EQ(after["xp"], before["xp"]);
    EXPECT_EQ(report["wallet"], before["coin"]);
    EXPECT_EQ(report["xp"], before["xp"]);
    for (const char* member : {"goCoinTag", "goPrizeTag"}) EXPECT_EQ(after[member], before[member]) << member;
    // A piece saved while it fell out over an edge has no floor under it; the restore sets it back above
    // the pile (it was never credited). Every other piece comes back where it was.
    for (const char* member : {"goCoinPos", "goPrizePos"}) {
        ASSERT_EQ(after[member].size(), before[member].size());
        for (std::size_t i = 0; i < after[member].size(); ++i) {
            float b[3];
            ASSERT_EQ(
                std::sscanf(before[member][i].get<std::string>().c_str(), "%f,%f,%f", &b[0], &b[1], &b[2]),
                3);
            if (b[1] < 0) continue;
            EXPECT_EQ(after[member][i], before[member][i]) << member << " " << i;
        }
    }
    // Angles within a rounding of 360 come back as 0: compare them as turns.
    for (const char* member : {"goCoinRot", "goPrizeRot"}) {
        ASSERT_EQ(after[member].size(), before[member].size());
        for (std::size_t i = 0; i < after[member].size(); ++i) {
            float a[3], b[3];
            ASSERT_EQ(
                std::sscanf(after[member][i].get<std::string>().c_str(), "%f,%f,%f", &a[0], &a[1], &a[2]), 3);
            ASSERT_EQ(
                std::sscanf(before[member][i].get<std::string>().c_str(), "%f,%f,%f", &b[0], &b[1], &b[2]),
                3);
            for (int k = 0; k < 3; ++k) {
                float turn = std::fmod(a[k] - b[k] + 540.0f, 360.0f) - 180.0f;
                EXPECT_LT(std::fabs(turn), 0.0015f) << member << " " << i;
            }
        }
    }
}

TEST_F(HeadlessProgram, PressesControlsByNameFromTheProgramsStart) {
    // The splash opens the board after about 3 s; its first play stays paused until the information
    // panel's close control is pressed.
    RunResult r =
        run("--headless --seconds 6 --press CloseInfoButton@4 --press OpenInventoryButton@5 --report json " +
            dataDir());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto report = nlohmann::json::parse(r.out);
    ASSERT_EQ(report["presses"].size(), 2u);
    EXPECT_TRUE(report["presses"][0]["pressed"].get<bool>());
    EXPECT_TRUE(report["presses"][1]["pressed"].get<bool>());
    EXPECT_GT(report["game_seconds"].get<double>(), 4.5);  // unpaused by the panel's close control
    EXPECT_EQ(report["scene"], 1);
    EXPECT_EQ(report["scene_name"], "Board1");
    // The inventory by its store keys, as `prefs list` shows them, and the counters' labels.
    ASSERT_EQ(report["inventory"].size(), 54u) << report["inventory"].dump();
    EXPECT_EQ(report["inventory"]["Bitcoins"], report["bitcoins"]);
    EXPECT_EQ(report["inventory"]["LoggedIn"], 0);
    EXPECT_EQ(report["labels"]["Amethyst"], "0");
    EXPECT_EQ(report["labels"]["coinText"], std::to_string(report["wallet"].get<int>()));
}

}  // namespace
