// The command line as a user types it: where options may go, what is refused and how, and that a
// refused command leaves the disk as it found it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace cp {
namespace {

using testing::programBuilt;
using testing::runProgram;
using testing::RunResult;
namespace fs = std::filesystem;

// Starts the built program with many command lines and checks its exit status, output and the
// files it leaves. The CommandLine fixture gives each test its own home and data directory, and
// its run method puts the real data path into the arguments before starting the program. One large
// table covers parsing and refusals; the other tests prepare a particular state first, such as a
// locked store, altered rows or a read-only directory, and then look at how the program reacts.
// Expected statuses are 0 for success, 2 for a command line that is refused, and 1 when the data
// directory or store cannot be used.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SetUp creates home but not data, so the existence of data shows that a run made it. When the
// program is not built, the skip in SetUp keeps the test body from running.
class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!programBuilt()) GTEST_SKIP() << "the program is not built";
        fs::create_directory(home);
    }
    /// Runs ARGS with "D" standing for the data directory.
    RunResult run(std::string args) {
        // A D is replaced only when it is a whole word or the whole value after '='. Both
        // "--data-dir D" and "--data-dir=D" are filled in, while a capital D inside a longer word
        // stays as typed.
        for (auto at = args.find("D"); at != std::string::npos; at = args.find("D", at))
            if ((at == 0 || args[at - 1] == ' ' || args[at - 1] == '=') &&
                (at + 1 == args.size() || args[at + 1] == ' ')) {
                args.replace(at, 1, data.string());
                // Continues after the inserted path, so the path's own letters are not searched
                // for the placeholder.
                at += data.string().size();
            } else {
                ++at;
            }
        return runProgram(args, home);
    }
    // Holds only if the program wrote nothing in home and did not even create the data directory.
    bool untouched() const { return fs::is_empty(home) && !fs::exists(data); }

    // Must be declared before home and data: members are initialized in declaration order, and
    // both paths are built from temp.path.
    TempDir temp{"cp-cli"};
    fs::path home = temp.path / "home";
    fs::path data = temp.path / "data";
};

// One row of the table: the arguments, the expected exit status, and a fragment to find in the
// first line of output. It is matched as a substring, so a row may quote only the part that
// matters, such as the rejected value.
struct Case {
    const char* args;
    int status;
    /// Text the first line of stderr (or, for status 0 with empty stderr, of stdout) holds.
    const char* first;
};

TEST_F(CommandLine, EachCommandLineGetsItsStatusAndFirstLineAndARefusalTouchesNoFile) {
    const std::vector<Case> cases{
        // Global options before and after the command, in both forms.
        {"prefs list --data-dir D", 0, "the store holds no values yet"},
        {"prefs --data-dir D list", 0, "the store holds no values yet"},
        {"--data-dir=D prefs list", 0, "the store holds no values yet"},
        {"prefs list --data-dir=D --verbose", 0, "[info] data directory"},
        {"--headless --seconds 0.5 --seed=7 --data-dir D", 0, "Ran 0.5 s on scene 0 (Splash)"},
        {"--seed 7 --data-dir=D --headless --seconds=0.5", 0, "Ran 0.5 s on scene 0 (Splash)"},
        // What touches nothing even when accepted.
        {"--version", 0, "coinpusher 0."},
        {"--help", 0, "A crypto-currency coin pusher"},
        {"prefs --help", 0, "Read and edit the preference store"},
        {"save --help", 0, "Look at the board snapshot"},
        {"prefs set --help", 0, "Store VALUE under KEY"},
        {"--list-controls", 0, "AchievementsButton"},
        // Numbers, quoted as written.
        {"--headless --seconds abc --data-dir D", 2,
         "--seconds takes a number of seconds from 0 to 10000000, got \"abc\""},
        {"--headless --seconds -3 --data-dir D", 2, "got \"-3\""},
        {"--headless --seconds 1e8 --data-dir D", 2, "got \"1e8\""},
        {"--headless --seconds nan --data-dir D", 2, "got \"nan\""},
        {"--headless --seconds 1 --seed -5 --data-dir D", 2,
         "--seed takes a whole number from 0 to 18446744073709551615, got \"-5\""},
        {"--headless --seconds 1 --seed 1.5 --data-dir D", 2, "got \"1.5\""},
        {"--headless --seconds 1 --scene 9 --data-dir D", 2, "--scene takes a scene number from 0 to"},
        {"--headless --seconds 1 --scene one --data-dir D", 2, "got \"one\""},
        {"--headless --seconds 1 --taps-per-second 0 --data-dir D", 2,
         "--taps-per-second takes a number from 0.1 to 60"},
        {"--window 12 --data-dir D", 2, "--window takes WxH"},
        {"--view-scale 0.3 --data-dir D", 2,
         "--view-scale takes auto or a number from 0.5 to 1, got \"0.3\""},
        {"--view-scale fast --data-dir D", 2, "got \"fast\""},
        {"--headless --seconds 1 --view-scale 0.75 --data-dir D", 2, "--view-scale needs the window"},
        // Presses are checked by name before the game starts.
        {"--headless --seconds 1 --press CloseInfo@1 --data-dir D", 2, "did you mean CloseInfoButton"},
        {"--headless --seconds 1 --press NoSuchButton@1 --data-dir D", 2,
         "no control named \"NoSuchButton\""},
        {"--headless --seconds 1 --press Nothing --data-dir D", 2, "--press takes NAME@SECONDS"},
        // Options that do not fit together, unknown words.
        {"--headless --data-dir D", 2, "--headless needs --seconds S"},
        {"--headless --seconds 1 --report xml --data-dir D", 2, "--report takes json, got \"xml\""},
        {"--seconds 1 --data-dir D", 2, "--seconds goes with --headless or --screenshot"},
        {"--headles --seconds 1 --data-dir D", 2, "did you mean --headless"},
        {"frob --data-dir D", 2, "unknown command \"frob\"; the commands are prefs, save and balance"},
        {"prefz list --data-dir D", 2, "did you mean prefs"},
        {"prefs --data-dir D", 2, "prefs needs a command: list, get, set or unset"},
        {"prefs list extra --data-dir D", 2, "unexpected argument \"extra\""},
        {"prefs get --data-dir D", 2, "KEY is required"},
        {"prefs set Key int notanumber --data-dir D", 2, "\"notanumber\" is not a 32-bit int"},
        {"prefs set Key float nan --data-dir D", 2, "\"nan\" is not a finite 32-bit float"},
        {"prefs set Key bool 1 --data-dir D", 2, "unknown type \"bool\""},
        {"prefs list --headless --data-dir D", 2,
         "--headless is an option of the game, not of \"prefs list\""},
        {"save --data-dir D", 2, "save needs a command: inspect"},
        {"save inspect a b --data-dir D", 2, "unexpected argument \"b\""},
        // The parser's refusals in words a player reads, each with what to type instead.
        {"-headless --seconds 1 --data-dir D", 2, "unknown option \"-headless\"; did you mean --headless?"},
        {"--headless -seconds 1 --data-dir D", 2, "did you mean --seconds?"},
        {"prefs list -data-dir D", 2, "did you mean --data-dir?"},
        {"-xyzzy --data-dir D", 2, "long options start with --"},
        {"--headless --seconds 1 --seconds 2 --data-dir D", 2, "--seconds is given more than once"},
        {"--headless --data-dir D --seconds", 2, "--seconds needs a value"},
        {"prefs lst --data-dir D", 2, "prefs has no command \"lst\"; did you mean list?"},
        {"save inspekt --data-dir D", 2, "save has no command \"inspekt\"; did you mean inspect?"},
        {"prefs set K int -- -5 --data-dir D", 2, "after --, every word is a value, so \"--data-dir\""},
        {"--headless --replay missing.replay --data-dir D", 2,
         "--replay: there is no file \"missing.replay\""},
        {"--headless --replay x.replay --seconds 3 --autoplay --data-dir D", 2,
         "--replay plays the recording's own seed, scene, length and inputs; leave out --seconds and "
         "--autoplay"},
        {"--replay x.replay --seed 3 --press CloseInfoButton@4 --data-dir D", 2,
         "leave out --seed and --press"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Each row starts without a data directory. Otherwise a store left by an accepted row
        // could change what "prefs list" prints, or make a later refusal look as if it had created
        // files.
        fs::remove_all(data);
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // stderr wins when it holds anything, which is how the --verbose row finds its "[info]"
        // line although the command also succeeds.
        const std::string first = !r.err.empty() ? r.firstErrorLine() : r.out.substr(0, r.out.find('\n'));
        EXPECT_NE(first.find(c.first), std::string::npos) << "first line: " << first;
        if (c.status != 0) {
            // The first newline being the last character means that the message is exactly one
            // line and is terminated.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            EXPECT_EQ(r.out, "");
        }
        // Accepted rows that name no data directory, such as "--version" and "prefs --help", must
        // leave the disk alone just as refusals do. Accepted rows with --data-dir may create files
        // there, so they are exempt.
        if (c.status != 0 || std::string(c.args).find("--data-dir") == std::string::npos) {
            EXPECT_TRUE(untouched()) << "a file was made";
        }
        // Home is emptied after the check, so files from one row cannot fail the next one.
        fs::remove_all(home);
        fs::create_directory(home);
    }
}

TEST_F(CommandLine, TheToolsEditTheStoreWhereverTheDataDirectoryIsGiven) {
    ASSERT_EQ(run("prefs set level int 3 --data-dir D").status, 0);
    // The "--" ends option parsing, so "-x" is stored as a text value instead of being refused as
    // an unknown option. The data directory has to come earlier, because every word after "--" is
    // taken as a value.
    ASSERT_EQ(run("--data-dir=D prefs set note text -- -x").status, 0);
    RunResult get = run("prefs --data-dir D get level");
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, "3\n");
    RunResult list = run("prefs list --data-dir=D");
    // The exact text fixes the format: key, type and value separated by tabs, one entry per line.
    // It also shows that both writes reached the same store although the option stood in different
    // places.
    EXPECT_EQ(list.out, "level\tint\t3\nnote\ttext\t-x\n");
    EXPECT_EQ(list.err, "");
    // Nothing may spill into home when the data directory is given explicitly.
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(CommandLine, AnUnusableDataDirectoryIsOneLineAndStatusOne) {
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the program runs.
    std::ofstream(temp.path / "plain") << "not a directory";
    // Two ways to fail: the data directory is itself a regular file, or its parent is one, so that
    // it cannot be created.
    for (const std::string& args : {"--headless --seconds 1 --data-dir " + (temp.path / "plain").string(),
                                    "prefs list --data-dir " + (temp.path / "plain" / "sub").string()}) {
        SCOPED_TRACE(args);
        RunResult r = runProgram(args, home);
        // The command line is well formed here, so the status is 1 and not the 2 of a usage error.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("coinpusher: ", 0), 0u) << r.err;
    }
}

// The game and the prefs tool give the store's own advice: a damaged store may be moved away, a
// store another program holds locked must not be (it is sound, and moving it loses the progress).
TEST_F(CommandLine, AStoreThatCannotBeOpenedGetsAdviceForWhatWentWrongAndIsLeftAsItIs) {
    const fs::path store = data / "prefs.sqlite3";
    // Runs each command against the store as it stands and requires one piece of advice to appear
    // and the opposite one to be absent. Comparing the file size before and after catches a store
    // that was replaced, truncated or recreated by the refused command.
    auto expectRefused = [&](std::vector<const char*> commands, const char* advice, const char* notAdvice) {
        for (const char* args : commands) {
            SCOPED_TRACE(args);
            const auto before = fs::file_size(store);
            RunResult r = run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("coinpusher: preference store " + store.string(), 0), 0u) << r.err;
            EXPECT_NE(r.err.find(advice), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(notAdvice), std::string::npos) << r.err;
            EXPECT_EQ(fs::file_size(store), before);
        }
    };
    fs::create_directories(data);
    std::ofstream(store) << "not a database, but someone's file";
    expectRefused({"prefs list --data-dir D", "--headless --seconds 1 --data-dir D"},
                  "move it away to start with a new store", "close the other program");

    // The unreadable file has to go first, so that the next command can create a sound store to
    // lock.
    fs::remove(store);
    ASSERT_EQ(run("prefs set level int 3 --data-dir D").status, 0);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &holder), SQLITE_OK);
    // The journal mode is switched before the transaction because SQLite cannot change it inside
    // one. With a rollback journal an exclusive transaction shuts out readers too, whereas in WAL
    // mode they could still read. The DELETE stays uncommitted, so the row is only gone from the
    // holder's point of view.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; DELETE FROM prefs;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Each refusal waits out the lock first, so only the tool is asked here; the game gives the same advice.
    expectRefused({"prefs list --data-dir D"}, "close the other program using it", "move it away");
    // Undoes the pending DELETE and releases the lock. The read below then gets 3 again, which
    // shows that the refused command did the store no harm.
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(run("prefs get level --data-dir D").out, "3\n");
}

// Rows the game never wrote make the store warn while the game runs; the game keeps playing and
// names the key. Every kind of foreign row is one case: each used to reach a log that was gone.
TEST_F(CommandLine, AGameOverAStoreWithRowsItDidNotWriteWarnsAndPlaysOn) {
    const fs::path store = data / "prefs.sqlite3";
    // The values cover text, NULL and a blob in place of a number, an unknown type name, and
    // 9999999999, which is above the 32-bit maximum of 2147483647.
    for (const char* update : {"UPDATE prefs SET value = 'abc' WHERE key = 'CoinsCollected'",
                               "UPDATE prefs SET value = NULL WHERE key = 'CoinsCollected'",
                               "UPDATE prefs SET value = x'00ff' WHERE key = 'CoinsCollected'",
                               "UPDATE prefs SET type = 'wide' WHERE key = 'CoinsCollected'",
                               "UPDATE prefs SET value = 9999999999 WHERE key = 'CoinsCollected'"}) {
        SCOPED_TRACE(update);
        // A fresh store for each case, so that damage from the previous update does not carry
        // over.
        fs::remove_all(data);
        // A player who has played: the next start loads the store.
        ASSERT_EQ(run("--headless --seconds 5 --autoplay --data-dir D").status, 0);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        // SQLITE_OK says only that the statement ran; an UPDATE that matches no row succeeds as
        // well. The check for the key in stderr below is what shows that the altered row was
        // noticed.
        ASSERT_EQ(sqlite3_exec(db, update, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the second run, so that this connection cannot hold a lock the game would
        // run into.
        sqlite3_close(db);
        RunResult r = run("--headless --seconds 5 --autoplay --data-dir D");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("CoinsCollected"), std::string::npos) << r.err;
    }
}

TEST_F(CommandLine, ARunPrintsNoInformationalLinesUnlessVerbose) {
    // Both runs use the same arguments apart from --verbose, so the flag accounts for the
    // informational lines. The quiet run must leave stderr completely empty, not just free of
    // "[info]".
    RunResult quiet = run("--headless --seconds 0.1 --data-dir D");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    RunResult verbose = run("--headless --seconds 0.1 --data-dir D --verbose");
    EXPECT_EQ(verbose.status, 0);
    EXPECT_NE(verbose.err.find("[info] "), std::string::npos) << verbose.err;
}

TEST_F(CommandLine, APressWhoseControlIsNotThereAtItsTimeIsReportedWithTimeAndReason) {
    // One press for each outcome: at 1 s the splash is still showing and lacks the control, at 4 s
    // the board is open and has it, and 9 s lies beyond the 6 s run. The run still ends with
    // status 0, since a press that finds nothing is reported but is not a failure.
    RunResult r =
        run("--headless --seconds 6 --press OpenShopButton@1 --press CloseInfoButton@4 "
            "--press OpenInventoryButton@9 --report json --data-dir D");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("coinpusher: --press OpenShopButton@1: not pressed at 1 s: scene 0 (Splash) has no "
                         "control of that name\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--press OpenInventoryButton@9: not pressed: the run ended before its time"),
              std::string::npos)
        << r.err;
    // A press that worked is not mentioned on stderr; only the report lists it.
    EXPECT_EQ(r.err.find("CloseInfoButton"), std::string::npos) << r.err;
    auto report = nlohmann::json::parse(r.out);
    EXPECT_EQ(report["start_scene"], 0);
    EXPECT_EQ(report["scene"], 1);
    // The entries follow the order of the --press options, so index 0 is OpenShopButton and index
    // 2 is OpenInventoryButton.
    EXPECT_EQ(report["presses"][0]["outcome"], "missing");
    EXPECT_EQ(report["presses"][1]["outcome"], "pressed");
    EXPECT_EQ(report["presses"][1]["scene"], 1);
    EXPECT_EQ(report["presses"][2]["outcome"], "not_reached");
    // The panel was closed at 4 s, so the board's game time ran for the last 2 s.
    EXPECT_GT(report["game_seconds"].get<double>(), 4.5);
    // The board opens at about 3 s and the panel is closed at 4 s, which makes about 1 s of pause
    // and leaves about 5 of the 6 seconds as game time. Both bounds leave half a second of slack.
    EXPECT_LT(report["paused_behind_info_panel_seconds"].get<double>(), 1.5);
}

TEST_F(CommandLine, TheToolsThatOnlyReadWorkOnAReadOnlyDataDirectoryAndChangeNothing) {
    // Fills the directory with a store and a board snapshot while it is still writable, so the
    // reading tools have something to show.
    ASSERT_EQ(run("--headless --scene 1 --seconds 4 --autoplay --data-dir D").status, 0);
    // Root writes wherever it likes, so the tools then run as the unprivileged user.
    std::string asUser;
    // Permission bits do not stop root, so without a change of user the write below would succeed
    // and the test would prove nothing. The prefix is handed to runProgram, which starts the
    // program under uid and gid 65534 without extra groups.
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "running as root without setpriv, so no directory is read-only to this test";
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        // The other user must be able to enter the temporary directory to reach home and data, but
        // gets no write permission on it.
        fs::permissions(temp.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    }
    // Maps file names to contents, so the final comparison notices added and removed files as well
    // as changed bytes.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(data))
        before[entry.path().filename()] = bytesOf(entry.path());
    for (const auto& entry : fs::directory_iterator(data))
        fs::permissions(entry.path(),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    // Write permission on the directory itself governs creating and deleting entries, so this also
    // rules out new files beside the store, such as a SQLite journal.
    fs::permissions(data, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    // A command with its expected status and a fragment of stdout. A row with a nonzero status
    // must also explain on stderr that the place is not writable; the "prefs set" row is the one
    // that tries to write.
    struct Look {
        const char* args;
        int status;
        const char* out;
    };
    const std::vector<Look> looks{
        {"prefs list", 0, "XPcollected\tint\t"},
        {"prefs get level", 0, ""},
        {"save inspect", 0, "\"coin\""},
        {"prefs set level int 2", 1, ""},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.args);
        // Calls runProgram directly because the fixture's run method has no way to pass the user
        // prefix.
        RunResult r = runProgram(std::string(look.args) + " --data-dir " + data.string(), home, asUser);
        EXPECT_EQ(r.status, look.status) << r.err;
        EXPECT_NE(r.out.find(look.out), std::string::npos) << r.out;
        if (look.status != 0) {
            EXPECT_NE(r.err.find("is not writable"), std::string::npos) << r.err;
        }
    }
    // The owner needs write permission on the directory again before its entries can be deleted.
    // The files may stay read-only, since deletion depends on the directory.
    fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator(data))
        after[entry.path().filename()] = bytesOf(entry.path());
    EXPECT_EQ(after, before) << "looking changed the data directory";
}

TEST_F(CommandLine, AWindowRunEndsWithStatusZeroAndItsLineEvenWithTheLeakCheckOn) {
    // What a player gets from build/coinpusher after the test script: the sanitizer build, with
    // the leak checker on, run under a real X server when there is one.
    std::string environment = "ASAN_OPTIONS=detect_leaks=1";
    // Without an X display, SDL's offscreen driver stands in, so the window path still runs.
    if (!std::getenv("DISPLAY")) environment += " SDL_VIDEODRIVER=offscreen";
    const std::string shot = (temp.path / "shot.png").string();
    // The redirect at the end of the arguments sends stdout to a real file. C streams are usually
    // fully buffered there, so a line that is never flushed before exit would be lost, and a
    // terminal would not reveal it.
    RunResult r = runProgram("--screenshot " + shot + " --seconds 1 --data-dir " + data.string() + " >" +
                                 (temp.path / "out.txt").string(),
                             home, environment);
    // Status 3 is taken to mean that no window could be opened, which says nothing about leaks, so
    // the test is skipped.
    if (r.status == 3) GTEST_SKIP() << "no display for a window";
    EXPECT_EQ(r.status, 0) << r.err;
    // The leak checker puts its own name in its report, so finding that name on stderr means that
    // a leak was reported.
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    std::ifstream out(temp.path / "out.txt");
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, "screenshot written to " + shot) << "stdout to a file keeps its line";
}

TEST_F(CommandLine, AWindowRunReportsAPressThatFoundNoControlToo) {
    // SDL's offscreen driver gives the window without a display; the system's OpenGL driver keeps
    // allocations the leak checker cannot tell from ours, so it is off for this run.
    const std::string shot = (temp.path / "shot.png").string();
    // The run lasts 1.5 s so that the press at 1 s falls due before the end. The message must
    // match the headless one word for word, and the dummy audio driver removes the need for a
    // sound device.
    RunResult r = runProgram(
        "--screenshot " + shot + " --seconds 1.5 --press OpenShopButton@1 --data-dir " + data.string(), home,
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("coinpusher: --press OpenShopButton@1: not pressed at 1 s: scene 0 (Splash) has no "
                         "control of that name\n"),
              std::string::npos)
        << r.err;
    // The failed press must not cost the player the screenshot.
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(CommandLine, TheSummarySaysWhenTheGameSatPausedBehindTheFirstPlayPanel) {
    // No press closes the panel, so the board stays paused from its opening to the end: about 3 s
    // of splash plus 5.0 s of pause make up the 8 s.
    RunResult r = run("--headless --seconds 8 --data-dir D");
    ASSERT_EQ(r.status, 0) << r.err;
    // Searching at position 0 only makes this a prefix check: the summary has to open with this
    // sentence, which names both the first and the last scene because they differ.
    EXPECT_EQ(r.out.rfind("Ran 8.0 s from scene 0 (Splash), ended on scene 1 (Board1)", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("The game sat paused behind the first-play panel for 5.0 s"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  return ratio "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("250 coins"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace cp
