/*
 * Checks the save inspector by writing snapshots to a temporary directory, calling runSaveInspect
 * on them and reading its two streams and its result. A whole snapshot gives JSON and 0. One that
 * would load only in part gives JSON, a one-line warning and 1, and one that cannot be read gives
 * a single error line and 1. Most snapshots are made with writeGameData, so the writer and the
 * reader are tested against each other.
 */
#include "app/save_inspect.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "persistence/game_data.hpp"

namespace cp {
namespace {

namespace fs = std::filesystem;

// The streams are members and collect the text of every call in a test, so a test that calls the
// inspector again must clear err in between.
struct SaveInspect : ::testing::Test {
    TempDir temp{"cp-save-inspect"};
    fs::path dir = temp.path;
    std::ostringstream out, err;

    // Each call replaces the same file, so a path returned earlier then leads to the new bytes.
    fs::path write(const std::vector<std::uint8_t>& bytes) {
        const fs::path file = dir / "gameSave.dat";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    // Expects nothing on out since the test began, and exactly one newline on err, so a second
    // message left from an earlier call would fail it.
    void expectOneLineError(const char* text) {
        EXPECT_TRUE(out.str().empty());
        const std::string e = err.str();
        EXPECT_NE(e.find(text), std::string::npos) << e;
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    }
};

TEST_F(SaveInspect, PrintsTheEightMembersByName) {
    GameData d;
    d.coin = 42;
    d.xp = 7;
    d.goCoinTag = {"CoinStandard"};
    d.goCoinPos = {"1.000,2.000,3.000"};
    d.goCoinRot = {"0.000,90.000,0.000"};
    ASSERT_EQ(runSaveInspect(write(writeGameData(d)), out, err), 0) << err.str();

    // ordered_json keeps the members in the order they were printed; plain json would sort the
    // keys and hide a change of order.
    const auto json = nlohmann::ordered_json::parse(out.str());
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"coin", "xp", "goCoinTag", "goCoinPos", "goCoinRot",
                                              "goPrizeTag", "goPrizePos", "goPrizeRot", "load"}));
    EXPECT_EQ(json["coin"], 42);
    EXPECT_EQ(json["xp"], 7);
    EXPECT_EQ(json["load"]["outcome"], "whole");
    EXPECT_EQ(json["load"]["coins"], 1);
    EXPECT_EQ(json["goCoinPos"][0], "1.000,2.000,3.000");
    EXPECT_TRUE(json["goPrizeTag"].is_array());
    // An empty list is printed as an empty array, not left out or null.
    EXPECT_TRUE(json["goPrizeTag"].empty());
}

TEST_F(SaveInspect, SaysWhatALoadWouldLeaveOutOrCorrectAndExitsOneAsDocumented) {
    // Three things are wrong here: the wallet of -4 is corrected to 0, the second coin has an
    // unknown tag, and the third lies at x = 100, off the board. That leaves one coin and one
    // prize, with three changes listed in that order.
    GameData d;
    d.coin = -4;
    d.goCoinTag = {"CoinStandard", "CoinFromNowhere", "CoinStandard"};
    d.goCoinPos = {"1.000,0.500,0.000", "0.000,0.500,0.000", "100.000,0.500,0.000"};
    d.goCoinRot = {"0.000,0.000,0.000", "0.000,0.000,0.000", "0.000,0.000,0.000"};
    d.goPrizeTag = {"Amethyst"};
    d.goPrizePos = {"0.000,1.000,0.000"};
    d.goPrizeRot = {"0.000,0.000,0.000"};
    ASSERT_EQ(runSaveInspect(write(writeGameData(d)), out, err), 1);
    const auto json = nlohmann::ordered_json::parse(out.str());
    const auto& load = json["load"];
    EXPECT_EQ(load["outcome"], "partial");
    EXPECT_EQ(load["wallet"], 0);
    EXPECT_EQ(load["coins"], 1);
    EXPECT_EQ(load["prizes"], 1);
    ASSERT_EQ(load["changes"].size(), 3u);
    EXPECT_NE(load["changes"][1].get<std::string>().find("CoinFromNowhere"), std::string::npos);
    EXPECT_NE(load["changes"][2].get<std::string>().find("off the board"), std::string::npos);
    const std::string e = err.str();
    EXPECT_NE(e.find("only in part"), std::string::npos) << e;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
}

// None of these snapshots can be used at all, so unlike the partial one they print no JSON.
TEST_F(SaveInspect, AMissingOrDamagedFileIsOneLineAndExitOne) {
    EXPECT_EQ(runSaveInspect(dir / "absent.dat", out, err), 1);
    expectOneLineError("no board snapshot");

    // Another kind of file, an empty one and a snapshot cut short, each in words.
    struct Bad {
        std::vector<std::uint8_t> bytes;
        const char* says;
    };
    const std::vector<std::uint8_t> whole = writeGameData(GameData{});
    const std::vector<Bad> bad{
        {{'x', 'y', 'z'}, "is not a board snapshot: it does not begin as one"},
        {{}, "is not a board snapshot: it is empty"},
        {std::vector<std::uint8_t>(whole.begin(), whole.begin() + 20),
         "damaged board snapshot that cannot be read"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.says);
        err.str("");
        EXPECT_EQ(runSaveInspect(write(b.bytes), out, err), 1);
        expectOneLineError(b.says);
        // The message must stay in plain words and not name the format's internals.
        EXPECT_EQ(err.str().find("record type"), std::string::npos) << err.str();
    }

    // A well-formed file with a bad value: "1,2" has two numbers where a position needs three.
    // This makes the whole snapshot unreadable, whereas a valid position off the board costs only
    // that coin.
    GameData badVector;
    badVector.goCoinTag = {"CoinStandard"};
    badVector.goCoinPos = {"1,2"};
    badVector.goCoinRot = {"0,0,0"};
    err.str("");
    EXPECT_EQ(runSaveInspect(write(writeGameData(badVector)), out, err), 1);
    expectOneLineError("damaged board snapshot");

    err.str("");
    EXPECT_EQ(runSaveInspect(dir, out, err), 1);
    expectOneLineError("is a directory");
}

}  // namespace
}  // namespace cp
