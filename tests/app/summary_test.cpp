// The headless summary a person reads: rounded figures with units, aligned, each with its meaning.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/headless.hpp"

namespace cp {
namespace {

nlohmann::json boardReport() {
    return {{"start_scene", 0},
            {"start_scene_name", "Splash"},
            {"scene", 1},
            {"scene_name", "Board1"},
            {"run_seconds", 20.0},
            {"game_seconds", 19.999999},
            {"frames", 1200},
            {"physics_steps", 1000},
            {"wall_seconds", 1.36529},
            {"paused_seconds", 0.0},
            {"paused_behind_info_panel_seconds", 0.0},
            {"coins_dropped", 23},
            {"coins_collected", 8},
            {"prizes_collected", 0},
            {"pieces_lost", 0},
            {"pieces_escaped", 0},
            {"pieces_on_board", 58},
            {"wallet", 85},
            {"xp", 9},
            {"level", 1},
            {"bitcoins", 0.12150000035762787},
            {"wallet_credited", 19},
            {"return_ratio", 0.8225806451612904}};
}

// getline drops the line ends, and a final newline adds no empty entry, so the size is the number
// of printed lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(HeadlessSummary, RoundsFiguresGivesUnitsAndAlignsTheValues) {
    const std::string text = summarize(boardReport());
    // Neither raw figure may leak into the text with its long tail of digits.
    EXPECT_EQ(text.find("0.1215000"), std::string::npos) << text;
    EXPECT_EQ(text.find("0.82258"), std::string::npos) << text;
    auto all = lines(text);
    // The run line and ten rows of figures.
    ASSERT_EQ(all.size(), 11u) << text;
    EXPECT_EQ(
        all[0],
        "Ran 20.0 s from scene 0 (Splash), ended on scene 1 (Board1): 1,200 frames, 1,000 physics steps, "
        "20.0 s of game time, in 1.37 s on this machine.");
    // Every figure ends in the same column: rows are "  name  value   meaning", with runs of spaces between.
    std::size_t column = std::string::npos;
    for (std::size_t i = 1; i < all.size(); ++i) {
        const std::string& line = all[i];
        // The search starts after the two-space indent. It looks for two spaces because a name
        // such as "return ratio" has single ones inside it.
        std::size_t nameEnd = line.find("  ", 2);
        ASSERT_NE(nameEnd, std::string::npos) << line;
        std::size_t valueStart = line.find_first_not_of(' ', nameEnd);
        std::size_t valueEnd = line.find("  ", valueStart);
        // A row without a meaning ends with its value, so the value reaches to the end of the
        // line.
        if (valueEnd == std::string::npos) valueEnd = line.size();
        // The first row sets the column that the later rows must match.
        if (column == std::string::npos) column = valueEnd;
        EXPECT_EQ(valueEnd, column) << line;
    }
    // The ratio is printed from the report and not worked out again: 19 credited over 23 dropped
    // would round to 0.83.
    EXPECT_NE(text.find("return ratio                   0.82   coins paid back per coin dropped"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("0.122 bitcoins"), std::string::npos) << text;
    EXPECT_NE(text.find("pieces escaped                    0   left the machine anywhere else"),
              std::string::npos)
        << text;
}

TEST(HeadlessSummary, SaysWhenTheGameSatPausedBehindTheFirstPlayPanel) {
    auto report = boardReport();
    // The same 17 s are reported three ways below. With the panel still open, the text tells how
    // to close it; with the panel closed, it says the pause ended; with no time charged to the
    // panel, it gives a general line about game time standing still.
    report["paused_seconds"] = 17.0;
    report["paused_behind_info_panel_seconds"] = 17.0;
    report["info_panel_open"] = true;
    EXPECT_NE(
        summarize(report).find("The game sat paused behind the first-play panel for 17.0 s (close it with "
                               "--press CloseInfoButton@SECONDS"),
        std::string::npos);
    report["info_panel_open"] = false;
    EXPECT_NE(summarize(report).find("for 17.0 s, until it was closed."), std::string::npos);
    // paused_seconds stays at 17, so there is still a pause to explain, only not by the panel.
    report["paused_behind_info_panel_seconds"] = 0.0;
    const std::string other = summarize(report);
    EXPECT_EQ(other.find("first-play panel"), std::string::npos);
    EXPECT_NE(other.find("Game time stood still for 17.0 s"), std::string::npos);
}

TEST(HeadlessSummary, ASceneWithoutABoardGivesOnlyTheRunLine) {
    // The figures left out here, such as physics_steps and wall_seconds, print as zero instead of
    // failing. With no board figures there are no rows, and with equal start and end scenes the
    // line says "on scene 0" instead of naming both.
    nlohmann::json splash{
        {"start_scene", 0}, {"scene", 0}, {"scene_name", "Splash"}, {"run_seconds", 1.0}, {"frames", 60}};
    EXPECT_EQ(summarize(splash),
              "Ran 1.0 s on scene 0 (Splash): 60 frames, 0 physics steps, 0.0 s of game time, in 0.00 s on "
              "this machine.\n");
}

}  // namespace
}  // namespace cp
