// Saves that fail in the real program: the board says so until a save succeeds, a headless run says
// so once, and the previous whole save is what the next start loads.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "app/runtime.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "persistence/game_data.hpp"
#include "persistence/save_manager.hpp"
#include "platform/engine.hpp"
#include "platform/files.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace cp {
namespace {

namespace fs = std::filesystem;

// Runs the whole program on a data directory, with real files and a real preference store. Making
// a second one on the same directory stands for the next start.
struct RealBoard {
    std::unique_ptr<GameRuntime> runtime;
    explicit RealBoard(const fs::path& dir) {
        RuntimeOptions options;
        options.dataDir = dir.string();
        options.seed = 3;
        options.quietLog = true;
        auto created = GameRuntime::create(options);
        // A constructor cannot use the ASSERT macros, which return from the function, so EXPECT
        // reports why creation failed.
        EXPECT_TRUE(created) << created.message();
        runtime = std::move(created).value();
        runtime->engine().openScene(1);
        frames(2);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) runtime->engine().frame(1.0f / 60.0f);
    }
    // Looked up through the engine at each call, so no reference to an object is kept between
    // frames.
    Scene& scene() { return *runtime->engine().scene(); }
    SaveManagerScript& saver() { return *contract::hubObject(scene())->getComponent<SaveManagerScript>(); }
    GameManagerScript& hub() { return *contract::hubObject(scene())->getComponent<GameManagerScript>(); }
    GameObject& notice() { return *scene().findByName("SaveNoticePanel"); }
    std::string noticeText(const char* name) { return scene().findByName(name)->getComponent<Label>()->text; }
};

TEST(SaveFailure, AStoreLockedMidGameKeepsTheGameAndThePreviousSaveAndSaysSoUntilASaveSucceeds) {
    TempDir dir;
    int savedWallet = 0;
    {
        // The enclosing block destroys this board before the second one opens the same directory.
        RealBoard board(dir.path);
        EXPECT_FALSE(board.notice().activeSelf());
        board.hub().SetPlayerActualCoins(321, true);
        ASSERT_TRUE(board.saver().SaveAllData());
        savedWallet = 321;

        // Another program opens the store and holds its write lock.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path / "prefs.sqlite3").c_str(), &other), SQLITE_OK);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
        // leave the store open to the save below.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
        // This 5 exists only in memory. If the next start showed it, the failed save would have
        // replaced the good one.
        board.hub().SetPlayerActualCoins(5, true);
        EXPECT_FALSE(board.saver().SaveAllData());
        board.frames(2);
        EXPECT_TRUE(board.notice().activeSelf());
        EXPECT_EQ(board.noticeText("SaveNoticeTitle"), "Progress is not being saved");
        EXPECT_EQ(board.noticeText("SaveNoticeReason"), "The preference store is locked by another program.");
        // The game plays on under the notice.
        board.frames(30);
        EXPECT_TRUE(board.notice().activeSelf());
        // Frees the write lock, so the second start can save to the store.
        sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        // The quit without a save: the last whole save is the one before the lock.
        board.runtime->engine().scene()->mutableTime().timeScale = 0;
    }
    {
        RealBoard board(dir.path);
        // 321 comes from the last save that succeeded.
        EXPECT_EQ(board.hub().playerActualCoins, savedWallet);
        board.hub().SetPlayerActualCoins(77, true);
        ASSERT_TRUE(board.saver().SaveAllData());
        board.frames(1);
        // The earlier failure leaves no trace: after a good save in the new run the notice is
        // hidden.
        EXPECT_FALSE(board.notice().activeSelf());
    }
}

TEST(SaveFailure, AHeadlessRunThatCannotSaveSaysSoOnceAndPlaysToItsEnd) {
    // This test starts the built executable as its own process, so it is skipped where there is
    // none.
    if (!testing::programBuilt()) GTEST_SKIP() << "no program";
    TempDir home;
    const fs::path data = home.path / "data";
    // A short run first, so that a gameSave.dat exists to be moved.
    ASSERT_EQ(
        testing::runProgram("--headless --seconds 5 --scene 1 --data-dir '" + data.string() + "'", home.path)
            .status,
        0);
    fs::rename(data / "gameSave.dat", data / "real.dat");
    // The link's relative target resolves inside the data directory, so the old save is still
    // reachable by name, but the name no longer belongs to a regular file and saving refuses it.
    fs::create_symlink("real.dat", data / "gameSave.dat");
    // Two autosaves and the save at the end all fail.
    const testing::RunResult r = testing::runProgram(
        "--headless --seconds 130 --scene 1 --autoplay --data-dir '" + data.string() + "'", home.path);
    // A failed save must not turn into a failed run: the exit status stays 0.
    EXPECT_EQ(r.status, 0) << r.err;
    std::size_t said = 0;
    // Counts the occurrences: find moves `at` to each hit and ++at steps past it, until npos ends
    // the loop. Three failed saves must give a count of 1.
    for (std::size_t at = 0; (at = r.err.find("Not saved", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, 1u) << r.err;
    EXPECT_NE(r.err.find("the file gameSave.dat is not a regular file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cp
