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

// Gives an empty string both for output that is not a JSON object and for a report without the
// hash. Two failed runs would therefore compare equal, so check the length before comparing
// hashes.
std::string hashOf(const RunResult& r) {
    const auto report = nlohmann::json::parse(r.out, nullptr, false);
    return report.is_object() ? report.value("state_hash", "") : "";
}

// A missing file reads as empty, so tests that compare a save before and after first assert that
// it is not empty.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the program with a home directory of the test's own. Runs that name no data directory share
// the one under that home; the others choose theirs with dataDir().
class ProgramRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!cp::testing::programBuilt()) GTEST_SKIP() << "the program is not built";
        fs::create_directory(home);
    }
    RunResult run(const std::string& args, const std::string& environment = "") {
        return cp::testing::runProgram(args, home, environment);
    }
    // Returns the whole command-line option, not a path. A new name starts from empty storage,
    // while repeating a name continues from what the earlier run saved there.
    std::string dataDir(const char* name) const { return "--data-dir " + (temp.path / name).string(); }

  public:
    // Public because recordSession is a free function and cannot reach the protected members.
    const fs::path& homeDir() const { return home; }

  protected:
    cp::TempDir temp{"cp-replay"};
    fs::path home = temp.path / "home";
};

// Each run gets its own data directory; in a shared one the second would start from the progress
// the first had saved, and equal seeds would no longer mean equal runs.
TEST_F(ProgramRuns, TheSameSeedGivesTheSameStateHashAndAnotherSeedAnother) {
    const std::string args = "--headless --scene 1 --seconds 8 --autoplay --report json ";
    const std::string first = hashOf(run(args + "--seed 9 " + dataDir("a")));
    const std::string second = hashOf(run(args + "--seed 9 " + dataDir("b")));
    const std::string other = hashOf(run(args + "--seed 10 " + dataDir("c")));
    // Guards the comparison below, since two empty hashes would also be equal.
    ASSERT_EQ(first.size(), 16u) << first;
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
}

// The hashes of one seeded run of each board, pinned as Box2D pins its own: a change to the physics,
// the piece tables or the order of the game's random draws moves them. Update them on purpose, and
// say why in the commit.
TEST_F(ProgramRuns, EachBoardEndsASeededRunOnItsPinnedStateHash) {
    const std::pair<int, const char*> pinned[] = {
        {1, "15794451397edbef"}, {2, "b6d2f9ea0572a48c"}, {3, "840d4728d26350fd"}};
    for (const auto& [scene, hash] : pinned) {
        SCOPED_TRACE("board " + std::to_string(scene));
        const std::string dir = "board" + std::to_string(scene);
        RunResult r = run("--headless --scene " + std::to_string(scene) +
                          " --seconds 60 --autoplay --seed 5 --report json " + dataDir(dir.c_str()));
        // A failed run ends the test here, but a changed hash does not, so one run of the test
        // shows the new hashes of all three boards.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(hashOf(r), hash);
    }
}

/// Records a 3 s window session on board 1 into `recording` (on an empty data directory); the state
/// hash it ended on, or empty when there is no display.
std::string recordSession(ProgramRuns& test, const fs::path& recording, const fs::path& dataDir,
                          RunResult* recorded) {
    // The GL driver keeps allocations the leak checker reports at exit; the window suite handles
    // them, this program run need not.
    std::string environment = "ASAN_OPTIONS=detect_leaks=0";
    // The leading space separates this variable from the one already in the string.
    if (!std::getenv("DISPLAY")) environment += " SDL_VIDEODRIVER=offscreen";
    *recorded = cp::testing::runProgram("--scene 1 --window 540x960 --seconds 3 --screenshot " +
                                            (recording.parent_path() / "shot.png").string() +
                                            " --autoplay --taps-per-second 4 --seed 3 --record " +
                                            recording.string() + " --data-dir " + dataDir.string(),
                                        test.homeDir(), environment);
    // The label with its space is 11 characters long, and the 16 after it are the hash. An empty
    // result means a missing display or any other failure, so callers look at status 3 first and
    // then assert the length.
    const auto at = recorded->out.find("state_hash ");
    return recorded->status == 0 && at != std::string::npos ? recorded->out.substr(at + 11, 16) : "";
}

// The replay is given neither scene nor seed, so both must come from the recording. It also gets a
// data directory other than the session's, so nothing the session saved can help it to match.
TEST_F(ProgramRuns, ARecordedWindowSessionReplaysHeadlessToTheHashItEndedOn) {
    const fs::path recording = temp.path / "session.replay";
    RunResult recorded;
    const std::string windowHash = recordSession(*this, recording, temp.path / "window", &recorded);
    // Has to precede the length check: without a display the hash is empty too, and the test would
    // fail instead of being skipped.
    if (recorded.status == 3) GTEST_SKIP() << "no display for a window";
    ASSERT_EQ(windowHash.size(), 16u) << recorded.out << recorded.err;

    const RunResult replayed =
        run("--headless --replay " + recording.string() + " --report json " + dataDir("replay"));
    ASSERT_EQ(replayed.status, 0) << replayed.out;
    const auto report = nlohmann::json::parse(replayed.out);
    EXPECT_EQ(report["state_hash"], windowHash);
    EXPECT_EQ(report["replay_matches_recording"], true);
    EXPECT_EQ(report["replay"]["scene"], 1);
    EXPECT_GT(report["coins_dropped"].get<int>(), 0) << "the taps were replayed";

    // The same replay again without --report json, to check the summary written for people.
    const RunResult summary = run("--headless --replay " + recording.string() + " " + dataDir("summary"));
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_NE(summary.out.find("scene 1 (Board1)"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find("frames (3.0 s); matches the recording."), std::string::npos) << summary.out;
}

// Alters one hash of a good recording at a time and expects the replay to name the frame where it
// parts. The 3 s session has 180 frames, 60 a second, so check 120 stands at two seconds and the
// end state at frame 180.
TEST_F(ProgramRuns, AReplayThatPartsFromItsRecordingSaysWhereAndExitsFour) {
    const fs::path recording = temp.path / "session.replay";
    RunResult recorded;
    const std::string windowHash = recordSession(*this, recording, temp.path / "window", &recorded);
    if (recorded.status == 3) GTEST_SKIP() << "no display for a window";
    ASSERT_EQ(windowHash.size(), 16u) << recorded.out << recorded.err;
    const std::string original = bytesOf(recording);

    struct Tamper {
        const char* what;
        std::string from, to;
        const char* expected;
    };
    // The space after the number keeps this from matching a longer one such as 1200.
    const auto check = original.find("check 120 ");
    ASSERT_NE(check, std::string::npos) << "a check every second";
    // Stops short of the newline, so the replacement leaves the line structure of the file intact.
    const std::string checkLine = original.substr(check, original.find('\n', check) - check);
    const std::vector<Tamper> cases{
        {"a state check", checkLine, "check 120 0000000000000000",
         "differs from the recording at frame 120."},
        {"the end state", "end " + windowHash, "end 0000000000000000",
         "differs from the recording at frame 180."},
    };
    for (const Tamper& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the untouched recording, so the frame reported can only come from
        // its own change.
        std::string tampered = original;
        tampered.replace(tampered.find(c.from), c.from.size(), c.to);
        const fs::path file = temp.path / "tampered.replay";
        // The stream is a temporary: it is flushed and closed at the end of the statement, before
        // the program reads the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << tampered;
        const RunResult r = run("--headless --replay " + file.string());
        // Status 4 sets a replay that ran but differed apart from a file that was refused, which
        // exits with 2.
        EXPECT_EQ(r.status, 4) << r.out << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
}

TEST_F(ProgramRuns, ARecordingOverASaveReplaysFromThatSaveAndLeavesThePlayersAsItWas) {
    // The player's own game, in the default data directory under HOME, then a session recorded on it.
    ASSERT_EQ(run("--headless --scene 1 --seconds 6 --autoplay --seed 8").status, 0);
    const fs::path data = home / ".local/share/coinpusher";
    const fs::path recording = temp.path / "session.replay";
    RunResult recorded;
    const std::string windowHash = recordSession(*this, recording, data, &recorded);
    if (recorded.status == 3) GTEST_SKIP() << "no display for a window";
    ASSERT_EQ(windowHash.size(), 16u) << recorded.out << recorded.err;
    // Read after the recording, so that whatever the session itself saved does not count as a
    // change made by the replay.
    const std::string before = bytesOf(data / "gameSave.dat");
    ASSERT_FALSE(before.empty());

    // Names no data directory, so this run uses the default one, where the player's save lies and
    // could be overwritten.
    const RunResult r = run("--headless --replay " + recording.string());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("matches the recording"), std::string::npos) << "it began from the save: " << r.out;
    EXPECT_EQ(bytesOf(data / "gameSave.dat"), before) << "the player's save is untouched";
}

// Feeds malformed recordings to the program. Each must end as a usage error that quotes the
// offending text with control and non-ASCII bytes written as escapes, so that a file cannot send
// control sequences to the terminal.
TEST_F(ProgramRuns, AReplayFileIsCheckedAsTheCommandLineIsAndNeverEchoesItsBytes) {
    struct Bad {
        const char* content;
        const char* expected;
    };
    // All but the case with the wrong first line open with a valid header, so that reading gets as
    // far as the line under test. When adding one, mind that a \x escape takes in every hex digit
    // after it.
    const std::vector<Bad> cases{
        {"coinpusher-replay 1\nseed -1\nscene 1\n",
         "seed takes a whole number from 0 to 18446744073709551615, got \"-1\""},
        {"coinpusher-replay 1\nseed 12abc\nscene 1\n", "got \"12abc\""},
        {"coinpusher-replay 1\nseed 1 2\nscene 1\n", "\"seed\" takes one number"},
        {"coinpusher-replay 1\nseed 1\nscene 99\n", "scene takes a scene number from 0 to"},
        {"coinpusher-replay 1\nseed 1\nscene 1\nscreen 0 5\n", "\"screen\" takes a width and a height"},
        {"coinpusher-replay 1\nseed 1\nscene 1\ncheck 7 00\n", "\"check\" names frame \"7\" after frame 0"},
        {"coinpusher-replay 1\nseed 1\nscene 1\nfile ../../etc/passwd 00\n",
         "\"file\" names \"../../etc/passwd\", which is not a file of the data directory"},
        {"coinpusher-replay 1\nseed 1\nscene 1\nfile gameSave.dat 0g\n",
         "holds a character that is not a hex digit"},
        {"coinpusher-replay 1\nseed 1\nscene 1\nfile gameSave.dat 000\n", "an odd number of hex digits"},
        {"\x1b[2J\x01\x7f\xff\n", "not a coinpusher replay: it starts with \"\\x1b[2J\\x01\\x7f\\xff\""},
        {"coinpusher-replay 1\nseed 1\nscene 1\n\x1b]0;title\x07\n", "unknown step \"\\x1b]0;title\\x07\""},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.expected);
        const fs::path file = temp.path / "bad.replay";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        const RunResult r = run("--headless --replay " + file.string() + " " + dataDir("bad"));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        // Holds whether char is signed or not: 0xff is either negative and below 0x20, or 255 and
        // above 0x7e. Newline is the one control character allowed.
        for (char ch : r.err) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "a raw byte: " << r.err;
        // The data directory must not even have been created, which shows that the file is refused
        // before storage is touched. It is also why all cases can share one name.
        EXPECT_FALSE(fs::exists(temp.path / "bad")) << "nothing was opened";
    }
}

TEST_F(ProgramRuns, AReplayFileThatIsNotOneIsAUsageError) {
    std::ofstream(temp.path / "bad.replay") << "coinpusher-replay 1\nseed 1\nscene 1\nframe 1 2\n";
    const RunResult r =
        run("--headless --replay " + (temp.path / "bad.replay").string() + " " + dataDir("bad"));
    EXPECT_EQ(r.status, 2);
}

// Three runs share one data directory: the first makes progress, the second runs for 0 seconds,
// and the third shows that the progress can still be loaded.
TEST_F(ProgramRuns, ARunThatEndsBeforeItsFirstFrameLeavesTheSavedProgressAsItWas) {
    ASSERT_EQ(run("--headless --scene 1 --seconds 5 --autoplay --seed 4 " + dataDir("d")).status, 0);
    const fs::path snapshot = temp.path / "d" / "gameSave.dat";
    const std::string saved = bytesOf(snapshot);
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(run("--headless --scene 1 --seconds 0 " + dataDir("d")).status, 0);
    // Compared before the third run, which does play frames and may write the save itself.
    EXPECT_EQ(bytesOf(snapshot), saved);
    const auto report =
        nlohmann::json::parse(run("--headless --scene 1 --seconds 0.1 --report json " + dataDir("d")).out);
    EXPECT_GT(report["wallet"].get<int>(), 0) << "the progress is still there";
}

}  // namespace
