// Determinism and replays of the program itself: the same seed gives the same state hash, a window
// session recorded with --record replays headless to the hash it ended on, and a run that never
// loaded its board leaves the saved progress as it was.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using cp::testing::RunResult;

// Parsing with exceptions off turns output that is not JSON into a discarded value, which is no
// object, so a failed run yields an empty hash instead of throwing.
std::string hashOf(const RunResult& r) {
    const auto report = nlohmann::json::parse(r.out, nullptr, false);
    return report.is_object() ? report.value("state_hash", "") : "";
}

// A file that cannot be opened also gives an empty string, so callers must rule that out before
// comparing two results.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProgramRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!cp::testing::programBuilt()) GTEST_SKIP() << "the program is not built";
        fs::create_directory(home);
    }
    RunResult run(const std::string& args, const std::string& environment = "") {
        return cp::testing::runProgram(args, home, environment);
    }
    std::string dataDir(const char* name) const { return "--data-dir " + (temp.path / name).string(); }
    // Declared before `home`, whose initializer reads its path; members are initialized in
    // declaration order.
    cp::TempDir temp{"cp-replay"};
    fs::path home = temp.path / "home";
};

TEST_F(ProgramRuns, TheSameSeedGivesTheSameStateHashAndAnotherSeedAnother) {
    // Each run below gets its own data directory. With a shared one, the second run could resume
    // the board the first had saved, and the hashes would differ for a reason other than the seed.
    const std::string args = "--headless --scene 1 --seconds 8 --autoplay --report json ";
    const std::string first = hashOf(run(args + "--seed 9 " + dataDir("a")));
    const std::string second = hashOf(run(args + "--seed 9 " + dataDir("b")));
    const std::string other = hashOf(run(args + "--seed 10 " + dataDir("c")));
    // Two failed runs would both give "" and compare equal, so the length is checked first.
    ASSERT_EQ(first.size(), 16u) << first;
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
}

TEST_F(ProgramRuns, ARecordedWindowSessionReplaysHeadlessToTheHashItEndedOn) {
    const fs::path recording = temp.path / "session.replay";
    // The GL driver keeps allocations the leak checker reports at exit; the window suite handles
    // them, this program run need not.
    std::string environment = "ASAN_OPTIONS=detect_leaks=0";
    // Without an X display, SDL is told to render offscreen, so the window path can still run.
    if (!std::getenv("DISPLAY")) environment += " SDL_VIDEODRIVER=offscreen";
    const RunResult recorded =
        run("--scene 1 --window 540x960 --seconds 3 --screenshot " + (temp.path / "shot.png").string() +
                " --autoplay --taps-per-second 4 --seed 3 --record " + recording.string() + " " +
                dataDir("window"),
            environment);
    // Status 3 is taken as having no window to open, which says nothing about replays, so the test
    // is skipped rather than failed.
    if (recorded.status == 3) GTEST_SKIP() << "no display for a window";
    ASSERT_EQ(recorded.status, 0) << recorded.out;
    const auto at = recorded.out.find("state_hash ");
    ASSERT_NE(at, std::string::npos) << recorded.out;
    // "state_hash " is 11 characters long, and the hash after it takes 16.
    const std::string windowHash = recorded.out.substr(at + 11, 16);

    // No seed, scene or duration is passed: the replay has to take them from the recording. The
    // fresh data directory keeps it from starting on the board the window run saved.
    const RunResult replayed =
        run("--headless --replay " + recording.string() + " --report json " + dataDir("replay"));
    ASSERT_EQ(replayed.status, 0) << replayed.out;
    const auto report = nlohmann::json::parse(replayed.out);
    EXPECT_EQ(report["state_hash"], windowHash);
    EXPECT_EQ(report["replay_matches_recording"], true);
    // Equal hashes would prove little if no tap had reached the game, so at least one coin must
    // have dropped.
    EXPECT_GT(report["coins_dropped"].get<int>(), 0) << "the taps were replayed";
}

TEST_F(ProgramRuns, AReplayFileThatIsNotOneIsAUsageError) {
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the program reads the file. The text begins like a recording but must still be refused.
    std::ofstream(temp.path / "bad.replay") << "coinpusher-replay 1\nseed 1\nscene 1\nframe 1 2\n";
    const RunResult r =
        run("--headless --replay " + (temp.path / "bad.replay").string() + " " + dataDir("bad"));
    EXPECT_EQ(r.status, 2);
}

TEST_F(ProgramRuns, ARunThatEndsBeforeItsFirstFrameLeavesTheSavedProgressAsItWas) {
    ASSERT_EQ(run("--headless --scene 1 --seconds 5 --autoplay --seed 4 " + dataDir("d")).status, 0);
    const fs::path snapshot = temp.path / "d" / "gameSave.dat";
    const std::string saved = bytesOf(snapshot);
    // A missing snapshot reads as empty both times, and the comparison below would then pass
    // without proving anything.
    ASSERT_FALSE(saved.empty());
    // Zero seconds end the run before a frame has loaded the board. Saving at that point would
    // overwrite the progress with a board that was never filled in.
    ASSERT_EQ(run("--headless --scene 1 --seconds 0 " + dataDir("d")).status, 0);
    EXPECT_EQ(bytesOf(snapshot), saved);
    const auto report =
        nlohmann::json::parse(run("--headless --scene 1 --seconds 0.1 --report json " + dataDir("d")).out);
    EXPECT_GT(report["wallet"].get<int>(), 0) << "the progress is still there";
}

}  // namespace
