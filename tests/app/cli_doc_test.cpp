// docs/cli.md documents every command and option that --help shows, and nothing that is gone.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace cp {
namespace {

using testing::programBuilt;
using testing::runProgram;

// Runs the built program and holds its output against the parsed reference. parseHelp turns one
// help screen into argument and subcommand names, and parseDoc turns the Markdown into one set of
// names per heading. The first test walks the command tree with a worklist that each help screen
// extends, comparing both sets at every step. The second looks up the names printed by
// --list-controls in the text of a single section.
struct Help {
    std::set<std::string> arguments;  // options and positionals, --help left out
    std::vector<std::string> commands;
};

/// Reads CLI11's help: "Section:" headings, then two-space-indented entries.
Help parseHelp(const std::string& text) {
    Help help;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != ' ' && line.back() == ':') {
            section = line;
            continue;
        }
        // Only an indent of exactly two spaces marks an entry; deeper lines are wrapped
        // descriptions. Unindented text that is no heading closes the section, so entries after it
        // are not collected.
        if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ') {
            if (line.empty()) continue;
            if (line[0] != ' ') section.clear();
            continue;
        }
        std::string word = line.substr(2, line.find(' ', 2) - 2);
        if (section == "Subcommands:") {
            help.commands.push_back(word);
        } else if (section.find("Options") != std::string::npos ||
                   section.find("options") != std::string::npos || section == "Positionals:") {
            // Keeps the long form of a pair: "-h,--help" becomes "--help", which the next line
            // then drops.
            if (auto comma = word.find(','); comma != std::string::npos) word = word.substr(comma + 1);
            if (word != "--help") help.arguments.insert(word);
        }
    }
    return help;
}

/// The "- `WORD ...`" items of each "## coinpusher ..." section.
std::map<std::string, std::set<std::string>> parseDoc(const std::string& path) {
    std::map<std::string, std::set<std::string>> sections;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            section = line.substr(3);
            // Creates the entry even when no item follows, so a command without options still
            // counts as documented. A "### " heading does not match above, so items below it stay
            // with the enclosing section.
            sections[section];
            continue;
        }
        if (section.empty() || line.rfind("- `", 0) != 0) continue;
        // "- `--seed N`" yields "--seed": the word ends at the first space or backtick.
        std::string word = line.substr(3, line.find_first_of(" `", 3) - 3);
        if (word != "--help") sections[section].insert(word);
    }
    return sections;
}

TEST(CliReference, DocumentsEveryCommandAndOptionThatHelpShowsAndNoOther) {
    if (!programBuilt()) GTEST_SKIP() << "the program is not built";
    const std::string docPath = std::string(COINPUSHER_SOURCE_DIR) + "/docs/cli.md";
    auto doc = parseDoc(docPath);
    // A file that cannot be opened also parses to an empty map, and stops here.
    ASSERT_FALSE(doc.empty()) << docPath;

    TempDir home{"cp-cli-doc"};
    std::set<std::string> seen;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string command = pending.back();
        pending.pop_back();
        const std::string title = command.empty() ? "coinpusher" : "coinpusher " + command;
        seen.insert(title);
        auto r = runProgram(command + " --help", home.path);
        ASSERT_EQ(r.status, 0) << title;
        Help help = parseHelp(r.out);
        EXPECT_NE(r.out.find("Example"), std::string::npos) << title << " --help shows no example";
        // Must come before doc[title], which would insert an absent title and hide the gap.
        ASSERT_TRUE(doc.count(title)) << "docs/cli.md has no section \"## " << title << "\"";
        for (const std::string& a : help.arguments)
            EXPECT_TRUE(doc[title].count(a)) << title << ": " << a << " is in --help but not in docs/cli.md";
        for (const std::string& a : doc[title])
            EXPECT_TRUE(help.arguments.count(a))
                << title << ": " << a << " is in docs/cli.md but not in --help";
        for (const std::string& sub : help.commands)
            pending.push_back(command.empty() ? sub : command + " " + sub);
    }
    // The reverse check: a heading whose command the walk never reached is stale.
    for (const auto& [title, items] : doc)
        EXPECT_TRUE(seen.count(title))
            << "docs/cli.md documents \"" << title << "\", which --help does not list";
}

TEST(CliReference, TheReferenceListsEveryControlOfTheGame) {
    if (!programBuilt()) GTEST_SKIP() << "the program is not built";
    TempDir home{"cp-cli-doc"};
    auto r = runProgram("--list-controls", home.path);
    ASSERT_EQ(r.status, 0);
    std::ifstream in(std::string(COINPUSHER_SOURCE_DIR) + "/docs/cli.md");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const auto from = text.find("### Controls");
    ASSERT_NE(from, std::string::npos) << "docs/cli.md has a \"Controls\" section";
    // The section runs to the next line starting with '#', of any level, or to the end of the
    // text.
    const std::string controlsSection = text.substr(from, text.find("\n#", from + 1) - from);
    std::istringstream list(r.out);
    int controls = 0;
    for (std::string line; std::getline(list, line); ++controls) {
        const std::string name = line.substr(0, line.find(' '));
        // The backticks keep a name from matching inside a longer one.
        EXPECT_NE(controlsSection.find("`" + name + "`"), std::string::npos)
            << name << " is not under Controls in docs/cli.md";
    }
    // Without this, an empty listing would pass the loop unchecked.
    EXPECT_GT(controls, 10);
}

}  // namespace
}  // namespace cp
