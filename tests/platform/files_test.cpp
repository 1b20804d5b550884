/*
 * Checks how the data directory is chosen and how files are saved, backed up and moved aside, both
 * on the real disk and in the in-memory double. The disk tests share a fixture that ties a
 * `DiskFiles` to a temporary directory; the helpers look at that directory with plain streams, so
 * a check does not rest on the code under test. Crashes are tried by forking a child that dies at
 * a named step of `writeAtomic`, after which the parent inspects what is left. One test changes a
 * process-wide limit and directory permissions, and puts both back before judging the result.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/files.hpp"
#include "platform/log.hpp"
#include "support/temp_dir.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Tells a file that cannot be opened (nullopt) from an empty one (""); the crash test needs that
// difference to see that no file appeared.
std::optional<std::string> fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in place for the
// next line. Parent directories must exist already.
void writeText(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------------------------

TEST(DataDirectoryTest, FirstSourceThatIsSetWins) {
    TempDir tmp;
    const std::string root = tmp.path.string();
    struct Case {
        const char* name;
        std::optional<std::string> flag;
        std::map<std::string, std::string> env;
        fs::path expected;
    };
    // All sources are set, each to a different directory, so the result shows which one won.
    const std::map<std::string, std::string> all{
        {"COINPUSHER_DATA_DIR", root + "/own"}, {"XDG_DATA_HOME", root + "/xdg"}, {"HOME", root + "/home"}};
    const Case cases[] = {
        {"flag first", root + "/flag", all, tmp.path / "flag"},
        {"then own variable", std::nullopt, all, tmp.path / "own"},
        {"then XDG",
         std::nullopt,
         {{"XDG_DATA_HOME", root + "/xdg"}, {"HOME", root + "/home"}},
         tmp.path / "xdg" / "coinpusher"},
        {"then HOME",
         std::nullopt,
         {{"HOME", root + "/home"}},
         tmp.path / "home" / ".local/share/coinpusher"},
        {"empty variables are unset",
         std::nullopt,
         {{"COINPUSHER_DATA_DIR", ""}, {"XDG_DATA_HOME", ""}, {"HOME", root + "/home"}},
         tmp.path / "home" / ".local/share/coinpusher"},
        {"relative XDG ignored",
         std::nullopt,
         {{"XDG_DATA_HOME", "rel/xdg"}, {"HOME", root + "/home"}},
         tmp.path / "home" / ".local/share/coinpusher"},
    };
    for (const Case& c : cases) {
        CapturingLog log;
        // Replaces the process environment. A variable set to "" comes through as an empty string,
        // not as nullopt, so skipping it is left to the resolver.
        auto env = [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        const auto result = resolveDataDirectory(c.flag, log, env);
        ASSERT_TRUE(result) << c.name << ": " << result.message();
        EXPECT_EQ(*result, c.expected) << c.name;
        // The test creates none of these directories itself, so the resolver must have made them,
        // parents included.
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.name;
    }
}

TEST(DataDirectoryTest, UnusableDirectoriesAreReported) {
    TempDir tmp;
    // A regular file in the path's place fails for root too, where permission bits would not.
    writeText(tmp.path / "plain", "x");
    const auto noEnv = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    struct Case {
        std::optional<std::string> flag;
        std::string expectedInError;
    };
    const Case cases[] = {
        {(tmp.path / "plain" / "sub").string(), (tmp.path / "plain" / "sub").string()},
        {(tmp.path / "plain").string(), (tmp.path / "plain").string()},
        {std::string(), "empty"},
        {std::nullopt, "--data-dir"},
    };
    for (const Case& c : cases) {
        CapturingLog log;
        const auto result = resolveDataDirectory(c.flag, log, noEnv);
        EXPECT_FALSE(result) << c.expectedInError;
        EXPECT_NE(result.message().find(c.expectedInError), std::string::npos) << result.message();
        EXPECT_TRUE(log.contains(result.message()));
    }
}

// ---------------------------------------------------------------------------------------------

class DiskFilesTest : public testing::Test {
  protected:
    TempDir dir;
    CapturingLog log;
    // Built from `dir` and `log`, so it must be declared after them.
    DiskFiles files{dir.path, log};
};

TEST_F(DiskFilesTest, WriteReadAndReplaceWithBackup) {
    EXPECT_FALSE(files.exists("gameSave.dat"));
    EXPECT_EQ(files.read("gameSave.dat"), std::nullopt);
    // Comparing the message with "" checks for success and prints the reason when the write fails.
    EXPECT_EQ(files.writeAtomic("gameSave.dat", bytesOf("first"), true).message(), "");
    EXPECT_TRUE(files.exists("gameSave.dat"));
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"gameSave.dat"});  // no backup of nothing
    EXPECT_EQ(files.writeAtomic(dir.path / "gameSave.dat", bytesOf("second"), true).message(), "");
    EXPECT_EQ(files.read("gameSave.dat"), bytesOf("second"));
    EXPECT_EQ(fileText(dir.path / "gameSave.dat.bak"), "first");
    // Empty content is a valid file, read back as empty and not as nullopt. With the backup off,
    // the .bak keeps "first" and does not move on to "second".
    EXPECT_EQ(files.writeAtomic("gameSave.dat", bytesOf(""), false).message(), "");
    EXPECT_EQ(files.read("gameSave.dat"), bytesOf(""));
    EXPECT_EQ(fileText(dir.path / "gameSave.dat.bak"), "first");
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"gameSave.dat", "gameSave.dat.bak"}));
}

TEST_F(DiskFilesTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    writeText(dir.path / "gameSave.dat", "old");
    // A backup that cannot be replaced stops the save before the old file is touched.
    fs::create_directories(dir.path / "gameSave.dat.bak" / "inside");
    const Status written = files.writeAtomic("gameSave.dat", bytesOf("new"), true);
    ASSERT_FALSE(written);
    const std::string& error = written.message();
    EXPECT_NE(error.find("gameSave.dat.bak"), std::string::npos) << error;
    EXPECT_TRUE(log.contains(error));
    EXPECT_EQ(fileText(dir.path / "gameSave.dat"), "old");
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"gameSave.dat", "gameSave.dat.bak"}));

    // The rename itself failing: the target is a directory that is not empty.
    fs::create_directories(dir.path / "board" / "inside");
    EXPECT_FALSE(files.writeAtomic("board", bytesOf("new"), false));
    EXPECT_TRUE(fs::is_directory(dir.path / "board" / "inside"));
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"board", "gameSave.dat", "gameSave.dat.bak"}));

    // A missing parent directory is not created; the write fails and names it.
    EXPECT_NE(files.writeAtomic("missing/gameSave.dat", bytesOf("new"), false).message().find("missing"),
              std::string::npos);
}

TEST_F(DiskFilesTest, AFailedWriteSaysWhyInAPlayersWords) {
    // Past the file-size limit the write fails with EFBIG; without the signal ignored, SIGXFSZ would
    // end the program here.
    ignoreFileSizeSignal();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered: an unprivileged process can raise it again up to the hard
    // limit. 1024 bytes is less than the 4096 written.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status tooBig = files.writeAtomic("gameSave.dat", std::vector<std::uint8_t>(4096, 7), true);
    // Restored ahead of the checks, as the limit holds for the whole process, and an ASSERT that
    // returned early would leave it in force.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    ASSERT_FALSE(tooBig);
    EXPECT_EQ(tooBig.advice(), "the file-size limit of this system was reached");
    EXPECT_FALSE(files.exists("gameSave.dat"));

    writeText(dir.path / "elsewhere.dat", "old");
    fs::create_symlink("elsewhere.dat", dir.path / "gameSave.dat");
    // The link is refused instead of followed or replaced, so the file it points to keeps "old".
    const Status linked = files.writeAtomic("gameSave.dat", bytesOf("new"), true);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.advice(), "the file gameSave.dat is not a regular file");
    EXPECT_EQ(fileText(dir.path / "elsewhere.dat"), "old");

    // Root may write whatever the permission bits say, so the refusal can be seen only as another
    // user.
    if (::geteuid() != 0) {
        fs::remove(dir.path / "gameSave.dat");
        fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
        const Status refused = files.writeAtomic("gameSave.dat", bytesOf("new"), true);
        fs::permissions(dir.path, fs::perms::owner_all);
        EXPECT_EQ(refused.advice(), "the data directory may not be written to");
    }
}

TEST_F(DiskFilesTest, ReadOfADirectoryFails) {
    // POSIX lets a directory be opened for reading and fails only at the read, so a successful
    // open is not enough.
    fs::create_directories(dir.path / "sub");
    EXPECT_EQ(files.read("sub"), std::nullopt);
}

// A child process writes and dies right after step k; what is on disk must be the old or the new
// bytes under the main name, and the backup must hold the old bytes once it was made.
TEST_F(DiskFilesTest, ACrashAtAnyStepLeavesTheOldOrTheNewFile) {
    // Must match the names and the order in which `writeAtomic` reports its steps, because `done`
    // compares positions.
    const std::vector<std::string> allSteps{"temp-created", "temp-written", "temp-synced",
                                            "backup-made",  "renamed",      "dir-synced"};
    // Differing letters and lengths: a cut-off or mixed file equals neither.
    const std::string oldBytes(50'000, 'o'), newBytes(70'000, 'n');
    for (const bool hadOld : {true, false}) {
        for (const bool keepBackup : {true, false}) {
            // "backup-made" is expected only where an old file exists and a backup is asked for;
            // elsewhere the child would finish without meeting that step and exit with 3.
            std::vector<std::string> steps;
            for (const auto& s : allSteps)
                if (s != "backup-made" || (keepBackup && hadOld)) steps.push_back(s);
            // The last value of k, one past the steps, stands for a run with no crash.
            for (std::size_t k = 0; k <= steps.size(); ++k) {
                const std::string where = std::string(hadOld ? "old file" : "no old file") +
                                          (keepBackup ? ", backup" : "") + ", crash " +
                                          (k < steps.size() ? "after " + steps[k] : "never");
                std::error_code ec;
                for (const auto& name : entries(dir.path)) fs::remove(dir.path / name, ec);
                if (hadOld) writeText(dir.path / "gameSave.dat", oldBytes);
                // A backup from an earlier save, with bytes of its own, shows whether the step
                // replaced it.
                if (hadOld && keepBackup) writeText(dir.path / "gameSave.dat.bak", "older");

                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    // The hook is set only in the child's copy of `files`. `_exit` runs no
                    // destructors, so the child does not tear down the fixture whose directory the
                    // parent still has to inspect.
                    files.onStep = [&](std::string_view step) {
                        if (k < steps.size() && step == steps[k]) ::_exit(0);
                    };
                    // Exit code 3 means the write succeeded but the chosen step was never
                    // reported, 4 that the write failed; 0 is a death at the right step or a full
                    // run.
                    const Status written = files.writeAtomic("gameSave.dat", bytesOf(newBytes), keepBackup);
                    ::_exit(written ? (k < steps.size() ? 3 : 0) : 4);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status)) << where;
                ASSERT_EQ(WEXITSTATUS(status), 0) << where << ": step not reached or write failed";

                // Steps before k are done; so is step k itself.
                auto done = [&](std::string_view step) {
                    // With a backup and k = 2, the three temp steps are done and "backup-made" (3)
                    // and "renamed" (4) are not, so the main file must hold the old bytes. A step
                    // left out of `steps` is never done.
                    const auto at = std::find(steps.begin(), steps.end(), step);
                    return at != steps.end() && static_cast<std::size_t>(at - steps.begin()) <= k;
                };
                const auto main = fileText(dir.path / "gameSave.dat");
                if (done("renamed")) {
                    EXPECT_TRUE(main == newBytes) << where;
                } else if (hadOld) {
                    EXPECT_TRUE(main == oldBytes) << where;
                } else {
                    EXPECT_EQ(main, std::nullopt) << where;
                }
                if (hadOld && keepBackup) {
                    const auto backup = fileText(dir.path / "gameSave.dat.bak");
                    EXPECT_TRUE(backup == (done("backup-made") ? oldBytes : std::string("older"))) << where;
                }
                // The next save succeeds and sweeps away what the dead writer left.
                ASSERT_EQ(files.writeAtomic("gameSave.dat", bytesOf("after"), keepBackup).message(), "")
                    << where;
                for (const auto& name : entries(dir.path))
                    EXPECT_TRUE(name == "gameSave.dat" || name == "gameSave.dat.bak")
                        << where << ": " << name;
            }
        }
    }
}

TEST_F(DiskFilesTest, TemporariesOfDeadProcessesAreCleanedUpByTheNextSave) {
    // A child that has exited and been reaped gives the pid of no running process; unreaped, it
    // would still exist as a zombie.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // The parent is another live process, so a temporary carrying its pid must be left alone.
    const std::string dead = std::to_string(child), alive = std::to_string(::getppid());
    writeText(dir.path / ("gameSave.dat.tmp-" + dead), "partial");
    writeText(dir.path / ("gameSave.dat.bak.tmp-" + dead), "partial");
    writeText(dir.path / ("gameSave.dat.tmp-" + alive), "someone else's");
    ASSERT_EQ(files.writeAtomic("gameSave.dat", bytesOf("x"), false).message(), "");
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"gameSave.dat", "gameSave.dat.tmp-" + alive}));
}

TEST_F(DiskFilesTest, QuarantineNumbersDamagedFilesAndKeepsTheNewestFive) {
    const Result<fs::path> absent = files.quarantine("gameSave.dat");
    EXPECT_FALSE(absent);
    EXPECT_NE(absent.message().find("gameSave.dat"), std::string::npos) << absent.message();
    EXPECT_TRUE(log.contains(absent.message()));
    // Numbers run on after old files are dropped: the seventh becomes damaged-7, not a reused 1,
    // and of the seven files 3 to 7 remain.
    for (int i = 1; i <= 7; ++i) {
        writeText(dir.path / "gameSave.dat", "bad " + std::to_string(i));
        const auto aside = files.quarantine("gameSave.dat");
        ASSERT_TRUE(aside);
        EXPECT_EQ(*aside, dir.path / ("gameSave.dat.damaged-" + std::to_string(i)));
        EXPECT_FALSE(files.exists("gameSave.dat"));
    }
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"gameSave.dat.damaged-3", "gameSave.dat.damaged-4",
                                                           "gameSave.dat.damaged-5", "gameSave.dat.damaged-6",
                                                           "gameSave.dat.damaged-7"}));
    EXPECT_EQ(fileText(dir.path / "gameSave.dat.damaged-7"), "bad 7");
    EXPECT_TRUE(log.contains("gameSave.dat.damaged-7"));
}

TEST_F(DiskFilesTest, EachLabelOfFilesMovedAsideHasItsOwnNumbersOnDiskAndInMemory) {
    MemoryFiles memory(dir.path);
    // The casts give the list one element type, without which it cannot be deduced.
    for (Files* f : {static_cast<Files*>(&files), static_cast<Files*>(&memory)}) {
        // "damaged" comes back after another label to show that it goes on to 2, while
        // "before-first-play" starts at 1.
        for (const char* label : {"damaged", "before-first-play", "damaged"}) {
            if (f == &files)
                writeText(dir.path / "gameSave.dat", label);
            else
                memory.put("gameSave.dat", std::string_view(label));
            ASSERT_TRUE(f->moveAside("gameSave.dat", label));
        }
        EXPECT_TRUE(f->exists("gameSave.dat.damaged-1"));
        EXPECT_TRUE(f->exists("gameSave.dat.damaged-2"));
        EXPECT_TRUE(f->exists("gameSave.dat.before-first-play-1"));
        EXPECT_FALSE(f->exists("gameSave.dat"));
    }
    EXPECT_EQ(backupPathOf(dir.path / "gameSave.dat"), dir.path / "gameSave.dat.bak");
}

// ---------------------------------------------------------------------------------------------

TEST(MemoryFilesTest, BehavesLikeTheDiskAndFailsOnRequest) {
    MemoryFiles files;
    EXPECT_EQ(files.writeAtomic("gameSave.dat", bytesOf("one"), true).message(), "");
    // The double's directory is /data by default, so this is the same file as the bare name above.
    EXPECT_EQ(files.writeAtomic("/data/gameSave.dat", bytesOf("two"), true).message(), "");
    EXPECT_EQ(files.text("gameSave.dat"), "two");
    EXPECT_EQ(files.text("gameSave.dat.bak"), "one");
    EXPECT_EQ(files.writeCount(), 2);

    files.setFailWrites(true);
    EXPECT_FALSE(files.writeAtomic("gameSave.dat", bytesOf("three"), true));
    EXPECT_EQ(files.text("gameSave.dat"), "two");
    files.setFailReads(true);
    EXPECT_EQ(files.read("gameSave.dat"), std::nullopt);
    files.setFailReads(false);

    // Six rounds pass the limit of five by one, so the oldest is gone and number 2 is still there.
    for (int i = 1; i <= 6; ++i) {
        files.put("gameSave.dat", "bad");
        const Result<fs::path> aside = files.quarantine("gameSave.dat");
        ASSERT_TRUE(aside) << aside.message();
        EXPECT_EQ(*aside, fs::path("/data/gameSave.dat.damaged-" + std::to_string(i)));
    }
    EXPECT_FALSE(files.exists("gameSave.dat.damaged-1"));
    EXPECT_TRUE(files.exists("gameSave.dat.damaged-2"));
    EXPECT_FALSE(files.quarantine("gameSave.dat"));
    // The file is put back first, so that the refusal comes from the switch and not from a missing
    // file; it must then stay where it was.
    files.put("gameSave.dat", "bad");
    files.setFailQuarantine(true);
    EXPECT_FALSE(files.quarantine("gameSave.dat"));
    EXPECT_TRUE(files.exists("gameSave.dat"));
}

}  // namespace
}  // namespace cp
