// The README's examples do what the README says, run as a newcomer would from a fresh working
// directory; and what they leave behind there is what .gitignore names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace cp {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;

// A file that cannot be opened gives an empty string, not an error. Binary mode matters for the
// PNG check below, which reads raw bytes.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The README's example lines: indented, starting with build/coinpusher, without their comments.
std::vector<std::string> readmeExamples() {
    std::vector<std::string> examples;
    std::istringstream readme(readText(fs::path(COINPUSHER_SOURCE_DIR) / "README.md"));
    const std::string prefix = "    build/coinpusher ";
    for (std::string line; std::getline(readme, line);) {
        // rfind with a start of 0 can match only at position 0, so this is a "starts with" test.
        if (line.rfind(prefix, 0) != 0) continue;
        std::string args = line.substr(prefix.size());
        // Two spaces before the # mark a comment; a # after a single space stays in the arguments.
        // For "--version      # text" the match is the last two spaces, which leaves "--version
        // ", and the loop below strips the padding so that the text can equal an Example's args.
        if (auto hash = args.find("  #"); hash != std::string::npos) args = args.substr(0, hash);
        while (!args.empty() && args.back() == ' ') args.pop_back();
        examples.push_back(args);
    }
    return examples;
}

// Exceptions are off: output that is not JSON gives a discarded value, which is_object() then
// reports as false.
nlohmann::json json(const RunResult& r) {
    return nlohmann::json::parse(r.out, nullptr, false);
}

// One README example and its check. The args are compared with the README character by character,
// so the player's extra words are kept apart and joined on only for the run.
struct Example {
    const char* args;
    /// What the README says it does; checked after the run (status first).
    std::function<void(const RunResult&, const fs::path& cwd)> holds;
    /// Words added to stand in for a player at the window, who would end the run.
    const char* player = "";
};

class Readme : public ::testing::Test {
  protected:
    // A skip returns before `previous` is set, and TearDown relies on that to know there is no
    // directory to go back to.
    void SetUp() override {
        if (!testing::programBuilt()) GTEST_SKIP() << "the program is not built";
        fs::create_directories(home);
        fs::create_directories(cwd);
        previous = fs::current_path();
        fs::current_path(cwd);
    }
    // The working directory belongs to the whole process, so without this a later test would start
    // in this one's directory.
    void TearDown() override {
        if (!previous.empty()) fs::current_path(previous);
    }
    // Must stay the first member: home and cwd are initialised from its path.
    TempDir temp{"cp-readme"};
    fs::path home = temp.path / "home";
    fs::path cwd = temp.path / "clone";
    fs::path previous;
};

// The examples run in table order and share one home and one working directory. Later ones build
// on earlier ones: the bomb is paid for with the Bitcoins set in `demo`, and the replay reads the
// session recorded just before it.
TEST_F(Readme, EveryExampleDoesWhatItSaysAndLeavesOnlyWhatGitIgnores) {
    auto ok = [](const RunResult& r) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "no warning on a newcomer's first runs";
    };
    const std::vector<Example> examples{
        {"--version",
         [&](const RunResult& r, const fs::path&) {
             ok(r);
             EXPECT_EQ(r.out.rfind("coinpusher 0.", 0), 0u) << r.out;
         }},
        {"--headless --seconds 20 --press CloseInfoButton@4 --press OpenShopButton@6",
         [&](const RunResult& r, const fs::path&) {
             ok(r);  // no press refused
             EXPECT_NE(r.out.find("until it was closed"), std::string::npos)
                 << "the panel was closed: " << r.out;
         }},
        {"--headless --seconds 20 --autoplay",
         [&](const RunResult& r, const fs::path&) {
             ok(r);
             EXPECT_NE(r.out.find("Ran 20.0 s"), std::string::npos) << r.out;
             // The text is the summary's row for a count of zero, column spacing included.
             EXPECT_EQ(r.out.find("coins dropped        0 "), std::string::npos) << "autoplay dropped coins";
         }},
        {"--headless --seconds 120 --autoplay --seed 1 --report json",
         [&](const RunResult& r, const fs::path&) {
             ok(r);
             const auto report = json(r);
             ASSERT_TRUE(report.is_object()) << r.out;
             EXPECT_EQ(report["state_hash"].get<std::string>().size(), 16u);
             EXPECT_GT(report["coins_dropped"].get<int>(), 0);
         }},
        {"--screenshot shot.png --seconds 10 --autoplay",
         [&](const RunResult& r, const fs::path& dir) {
             if (r.status == 3) return;  // no display for a window: said so, and nothing to check
             EXPECT_EQ(r.status, 0) << r.err;
             // A PNG begins with the byte 0x89 and then the letters PNG, hence the three
             // characters from offset 1.
             EXPECT_EQ(readText(dir / "shot.png").substr(1, 3), "PNG");
         }},
        {"prefs list",
         [&](const RunResult& r, const fs::path&) {
             ok(r);
             EXPECT_NE(r.out.find("XPcollected\tint\t"), std::string::npos) << r.out;
         }},
        {"save inspect",
         [&](const RunResult& r, const fs::path&) {
             ok(r);
             EXPECT_EQ(json(r)["load"]["outcome"], "whole") << r.out;
         }},
        {"balance --scene 1 --player idle --seeds 1-2 --seconds 60 --out balance-out",
         [&](const RunResult& r, const fs::path& dir) {
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_TRUE(fs::exists(dir / "balance-out" / "summary.json"));
         }},
        {"--headless --scene 1 --seconds 10 --autoplay --data-dir demo",
         [&](const RunResult& r, const fs::path&) { ok(r); }},
        {"prefs set Bitcoins float 20 --data-dir demo", [&](const RunResult& r, const fs::path&) { ok(r); }},
        {"--headless --scene 1 --seconds 8 --press OpenShopButton@2 --press BuyBombButton@3 --report json "
         "--data-dir demo",
         [&](const RunResult& r, const fs::path&) {
             ok(r);
             const auto report = json(r);
             EXPECT_EQ(report["effects"]["bombs"], 1) << "the bomb was bought";
             // 20 less 10 is 10; the bound of 11 tolerates a gain of less than 1 during the run.
             EXPECT_LT(report["bitcoins"].get<double>(), 11.0) << "and paid for with 10 of the 20";
         }},
        {"--record session.replay",
         [&](const RunResult& r, const fs::path& dir) {
             if (r.status == 3) return;
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_TRUE(fs::exists(dir / "session.replay"));
         },
         // The player plays a few seconds and closes the window.
         " --screenshot session.png --seconds 4 --autoplay"},
        {"--headless --replay session.replay",
         [&](const RunResult& r, const fs::path& dir) {
             if (!fs::exists(dir / "session.replay")) return;  // nothing was recorded without a display
             ok(r);
             EXPECT_NE(r.out.find("matches the recording."), std::string::npos) << r.out;
         }},
    };

    const std::vector<std::string> inReadme = readmeExamples();
    std::set<std::string> checked;
    // The match is checked both ways: here an example in the README without a check fails, and in
    // the run loop a check whose example has left the README fails.
    for (const Example& e : examples) checked.insert(e.args);
    for (const std::string& args : inReadme)
        EXPECT_TRUE(checked.count(args)) << "the README's example \"" << args << "\" has no check here";

    std::string environment;
    // Without an X display the window examples use SDL's offscreen driver. If a window still
    // cannot be had, the program exits with 3 and their checks return early.
    if (!std::getenv("DISPLAY")) environment = "SDL_VIDEODRIVER=offscreen";
    for (const Example& e : examples) {
        SCOPED_TRACE(e.args);
        if (std::find(inReadme.begin(), inReadme.end(), e.args) == inReadme.end()) {
            ADD_FAILURE() << "no longer in the README; remove its check";
            continue;
        }
        const RunResult r = testing::runProgram(std::string(e.args) + e.player, home, environment);
        e.holds(r, cwd);
    }
    // Has to come before the directory scan below. Removing a file that is not there is no error,
    // so this also holds when nothing was recorded.
    fs::remove(cwd / "session.png");  // the stand-in player's, not the README's

    // Everything the examples left in the working directory is ignored by git.
    std::set<std::string> ignored;
    std::istringstream gitignore(readText(fs::path(COINPUSHER_SOURCE_DIR) / ".gitignore"));
    // Only patterns anchored with a leading slash count, and only their first path component.
    // "/balance-out/" has its second slash at 12, so 11 characters from 1 give "balance-out";
    // "/shot.png" has none, and the length then runs to the end of the line.
    for (std::string line; std::getline(gitignore, line);)
        if (line.size() > 1 && line[0] == '/') ignored.insert(line.substr(1, line.find('/', 1) - 1));
    // The scan is not recursive: a directory such as `demo` is judged by its own name, whatever it
    // holds.
    for (const auto& entry : fs::directory_iterator(cwd))
        EXPECT_TRUE(ignored.count(entry.path().filename().string()))
            << entry.path().filename() << " is left by a README example but not in .gitignore";
}

}  // namespace
}  // namespace cp
