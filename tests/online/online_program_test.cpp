// Whole runs of the program on a fresh data directory: sign in, watch a video, and achievements that
// stay unlocked across runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace cp {
namespace {

using testing::programBuilt;
using testing::RunResult;

struct OnlineProgram : ::testing::Test {
    // GTEST_SKIP returns from SetUp, so home is not created and the test body does not run.
    void SetUp() override {
        if (!programBuilt()) GTEST_SKIP() << "the program is not built";
        std::filesystem::create_directory(home);
    }
    RunResult run(const std::string& args) { return testing::runProgram(args, home); }
    // Runs 40 headless seconds and returns the report. Parsing with exceptions off turns bad
    // output into a discarded value, so the first run's check for online fails with a message
    // instead of a thrown error.
    nlohmann::json play(const std::string& presses) {
        RunResult r =
            run("--headless --scene 1 --seconds 40 --autoplay " + presses + " --report json " + dataDir());
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    std::string dataDir() const { return "--data-dir " + (temp.path / "data").string(); }
    // temp has to stay above home: members are initialised in declaration order, and home takes
    // its path from temp.
    TempDir temp{"cp-online"};
    std::filesystem::path home = temp.path / "home";
};

TEST_F(OnlineProgram, SignInAndAVideoThenAnAchievementThatStaysUnlocked) {
    // The video starts at second 10 and lasts fifteen, so it ends at 25, well within the run; game
    // time is expected near 40 - 15 = 25.
    nlohmann::json first =
        play("--press CloseInfoButton@0.5 --press SignInButton@1 --press WatchVideoButton@10");
    ASSERT_TRUE(first.contains("online")) << first.dump();
    const nlohmann::json& online = first["online"];
    EXPECT_TRUE(online["signed_in"].get<bool>());
    EXPECT_EQ(online["videos_started"], 1);
    EXPECT_EQ(online["videos_finished"], 1);
    EXPECT_EQ(online["videos_skipped"], 0);
    EXPECT_EQ(online["videos_failed"], 0);
    EXPECT_EQ(online["coins_from_videos"], 6);
    EXPECT_TRUE(online["achievements_unlocked"].empty());
    // The fifteen seconds of the video stood still for the game.
    EXPECT_NEAR(first["game_seconds"].get<double>(), 25.0, 0.1);

    // Lifts the saved coin count past the 100 of the first achievement, so the second run unlocks
    // it. The third run follows with no such change and must list the same single entry, neither
    // lost nor doubled.
    ASSERT_EQ(run(dataDir() + " prefs set CoinsCollected int 150").status, 0);
    nlohmann::json second = play("");
    EXPECT_TRUE(second["online"]["signed_in"].get<bool>()) << "signed in again at start";
    EXPECT_EQ(second["online"]["achievements_unlocked"], nlohmann::json::array({"CPX-ACHIEVEMENT-01"}));

    nlohmann::json third = play("");
    EXPECT_EQ(third["online"]["achievements_unlocked"], nlohmann::json::array({"CPX-ACHIEVEMENT-01"}));
}

}  // namespace
}  // namespace cp
