/*
 * These tests drive the save script through whole launches: a test starts the game, places pieces
 * and sets wallet or inventory values, saves, launches again on the same storage and checks what
 * came back. A save has two halves, a board snapshot file and a preference store, tied by a digest
 * of the file kept in the store; much of the suite breaks one half and checks that a matching pair
 * is still found. Files and store are in memory unless a test points the fixture at real ones. The
 * last group puts a gate in front of file writes and runs them on a worker thread, so frames,
 * further requests and quitting can be tested during a write.
 */
#include "persistence/save_manager.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "persistence/date_binary.hpp"
#include "persistence/game_data.hpp"
#include "persistence/vector_text.hpp"
#include "platform/background.hpp"
#include "platform/files.hpp"
#include "platform/prefs_sqlite.hpp"
#include "save_fixture.hpp"
#include "support/temp_dir.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

using test::SaveBoard;
namespace fs = std::filesystem;

// Gives the exact bytes of a snapshot file, so a test can plant a board without saving one, or
// compare a file byte for byte.
std::vector<std::uint8_t> bytesOf(const GameData& d) {
    return writeGameData(d);
}

// The tag, position and rotation lists are parallel: entry i of each describes the same piece.
// Tests that need a malformed board start from this valid one and upset a single list.
GameData oneCoinBoard(int coin, int xp) {
    GameData d;
    d.coin = coin;
    d.xp = xp;
    d.goCoinTag = {"CoinStandard"};
    d.goCoinPos = {"1.000,2.000,3.000"};
    d.goCoinRot = {"0.000,90.000,0.000"};
    return d;
}

void expectNear(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

using SaveManager = SaveBoard;

TEST_F(SaveManager, BoardWalletAndExperienceSurviveASaveAndALaunch) {
    scenePieces = {{coinTpl, {0, 1, 0}}};  // the scene's own piece, replaced by the saved board
    launch();
    ASSERT_TRUE(pieces("CoinStandard").empty());

    place(coinTpl, {1.2345f, 0.5f, -3.0f}, {0, 90, 0});
    place(coinTpl, {-2.0f, 0.25f, 1.5f}, {10, 20, 30});
    place(bigCoinTpl, {0.0f, 0.3f, 0.0f}, {0, 0, 45});
    place(prizeTpl, {3.0f, 1.0f, -0.75f}, {180, 0, 270});
    // This piece belongs to no list of the saver, so the exact tag lists below also prove that it
    // was not written.
    place(strayTpl, {5, 5, 5});
    hub().SetPlayerActualCoins(37, true);
    hub().SetplayerXp(420, true);
    ASSERT_TRUE(saver().SaveAllData());

    // The file holds exactly the listed pieces, coins before prizes, in vector text.
    auto read = readGameData(*files.read(snapshotFile()));
    ASSERT_TRUE(read) << read.message();
    EXPECT_EQ(read->coin, 37);
    EXPECT_EQ(read->xp, 420);
    EXPECT_EQ(read->goCoinTag, (std::vector<std::string>{"CoinStandard", "CoinStandard", "BitCoin"}));
    // Positions are stored with three decimals, so 1.2345 becomes 1.235. That rounded value, not
    // the placed one, is what the next launch must restore.
    EXPECT_EQ(read->goCoinPos[0], "1.235,0.500,-3.000");
    EXPECT_EQ(read->goPrizeTag, (std::vector<std::string>{"Amethyst"}));

    // The second launch builds a new board over the same files and store, so whatever is found
    // from here on was read back from storage.
    launch();
    EXPECT_EQ(hub().playerActualCoins, 37);
    EXPECT_EQ(hub().playerXP, 420);
    auto coins = pieces("CoinStandard");
    ASSERT_EQ(coins.size(), 2u);
    auto big = pieces("BitCoin");
    ASSERT_EQ(big.size(), 1u);
    auto prizes = pieces("Amethyst");
    ASSERT_EQ(prizes.size(), 1u);
    EXPECT_TRUE(pieces("Stray").empty());

    struct Expected {
        GameObject* piece;
        Vec3 position;
        Vec3 euler;
    };
    for (const Expected& e :
         {Expected{coins[0], {1.235f, 0.5f, -3.0f}, {0, 90, 0}},
          Expected{coins[1], {-2.0f, 0.25f, 1.5f}, {10, 20, 30}}, Expected{big[0], {0, 0.3f, 0}, {0, 0, 45}},
          Expected{prizes[0], {3.0f, 1.0f, -0.75f}, {180, 0, 270}}}) {
        SCOPED_TRACE(e.piece->tag());
        // The tolerance is tighter than the rounding step: 1.2345 and 1.235 differ by 0.0005, so a
        // piece at the unrounded position would fail.
        expectNear(e.piece->position(), e.position, 1e-4f);
        // Rotations are compared as an angle, because different Euler triples can describe the
        // same orientation.
        EXPECT_LT(angleBetween(e.piece->rotation(), Quat::fromEuler(e.euler)), 0.01f);
    }
    EXPECT_TRUE(coins[0]->getComponent<CoinStandardScript>()->loaded);
}

TEST_F(SaveManager, SaveWritesTheTimeStampAndTheInventoryAndKeepsABackup) {
    launch();
    inventory().CoinsCollected = 12;
    ASSERT_TRUE(saver().SaveAllData());
    // The first save replaces no file, so there is nothing to keep as a backup yet.
    EXPECT_FALSE(files.exists(backupFile()));

    const auto stamp = parseStampText(prefs.getString(kRegenTimeStampKey));
    ASSERT_TRUE(stamp);
    // The stamp text is read with a zero offset and must equal the test clock to the tick, so the
    // text form may lose no precision.
    EXPECT_EQ(stampToUtcTicks(*stamp, 0), clock.nowUtcTicks());
    EXPECT_EQ(prefs.getInt("CoinsCollected"), 12);

    const auto first = files.read(snapshotFile());
    hub().SetPlayerActualCoins(99, true);
    ASSERT_TRUE(saver().SaveAllData());
    // The backup must hold the very bytes of the save before, not a second copy of the new one.
    EXPECT_EQ(files.read(backupFile()), first);
}

// Each half of a save fails in turn. When the store refuses, a new file may already stand beside
// the old store values, which is why only that round expects the next launch to report a save cut
// short. In both rounds wallet, inventory and board must come from the first save together.
TEST_F(SaveManager, AFailedWriteOfEitherPartLeavesThePreviousSaveWhole) {
    for (const bool storeFails : {false, true}) {
        SCOPED_TRACE(storeFails ? "the store refuses" : "the file cannot be written");
        // Files and store start empty in each round, so the second cannot pass on a save left by
        // the first.
        files = MemoryFiles();
        prefs = MemoryPreferenceStore(log);
        launch();
        place(coinTpl, {1, 0, 0});
        hub().SetPlayerActualCoins(25, true);
        inventory().CoinsCollected = 4;
        ASSERT_TRUE(saver().SaveAllData());

        place(coinTpl, {2, 0, 0});
        hub().SetPlayerActualCoins(3, true);
        inventory().CoinsCollected = 40;
        if (storeFails)
            prefs.setFailWrites(true);
        else
            files.setFailWrites(true);
        EXPECT_FALSE(saver().SaveAllData());
        EXPECT_TRUE(log.contains("Not saved, the previous save is kept whole"));
        prefs.setFailWrites(false);
        files.setFailWrites(false);

        // The scene's 60 differs from the saved 25 and the unsaved 3, so the wallet after the
        // launch tells which source it came from. Other tests use 60 in the same way.
        sceneWallet = 60;
        launch();
        EXPECT_EQ(hub().playerActualCoins, 25);
        EXPECT_EQ(inventory().CoinsCollected, 4);
        EXPECT_EQ(pieces("CoinStandard").size(), 1u);
        if (storeFails) {
            EXPECT_TRUE(log.contains("The last save was cut short"));
        }

        // The next save pairs again, and the one after keeps it as the backup.
        hub().SetPlayerActualCoins(8, true);
        ASSERT_TRUE(saver().SaveAllData());
        launch();
        EXPECT_EQ(hub().playerActualCoins, 8);
    }
}

TEST_F(SaveManager, AFailedSaveIsNamedInAPlayersWordsUntilASaveSucceedsAndWarnsOnce) {
    TempDir disk;
    // Real files are needed here because one case turns the snapshot into a symbolic link.
    DiskFiles onDisk(disk.path, log);
    const struct {
        const char* name;
        std::function<void()> breakIt, mendIt;
        const char* words;
    } cases[] = {
        {"a snapshot that is a link",
         [&] {
             // The link still leads to the good bytes under the other name, so the refusal rests
             // on the kind of file and not on its content. Mending removes the link before the
             // rename puts the real file back.
             fs::rename(disk.path / "gameSave.dat", disk.path / "real.dat");
             fs::create_symlink("real.dat", disk.path / "gameSave.dat");
         },
         [&] {
             fs::remove(disk.path / "gameSave.dat");
             fs::rename(disk.path / "real.dat", disk.path / "gameSave.dat");
         },
         "the file gameSave.dat is not a regular file"},
        {"a store that refuses", [&] { prefs.setFailWrites(true); }, [&] { prefs.setFailWrites(false); },
         "the preference store refused the write"},
    };
    diskFiles = &onDisk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch();
        ASSERT_TRUE(saver().SaveAllData());
        EXPECT_EQ(saver().saveProblem(), "");
        c.breakIt();
        // Clearing after the good save makes the count below cover just the three failed attempts.
        log.clear();
        for (int wallet : {3, 4, 5}) {
            hub().SetPlayerActualCoins(wallet, true);
            EXPECT_FALSE(saver().SaveAllData());
            EXPECT_EQ(saver().saveProblem(), c.words);
        }
        // Said once, not at every autosave.
        EXPECT_EQ(log.count(LogLevel::Warning, "Not saved, the previous save is kept whole"), 1);
        EXPECT_TRUE(log.contains(c.words));
        c.mendIt();
        EXPECT_TRUE(saver().SaveAllData());
        EXPECT_EQ(saver().saveProblem(), "");
        EXPECT_TRUE(log.contains("Progress is saved again"));
    }
}

// With snapshot and backup both gone, the game must not look like a first play: the board starts
// over while lifetime values stay. Two saves are needed first, because a backup appears only with
// the second.
TEST_F(SaveManager, AReturningPlayerWhoseBoardIsGoneGetsAFreshBoardAndKeepsTheLifetimeValues) {
    const struct {
        const char* name;
        bool damaged;
        const char* words;
    } cases[] = {
        {"both files missing", false, "the board file is missing"},
        {"both files damaged", true, "the board file was damaged; it is kept aside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files = MemoryFiles();
        prefs = MemoryPreferenceStore(log);
        scenePieces = {};
        launch();
        place(coinTpl, {1, 0, 0});
        hub().SetPlayerActualCoins(90, true);
        hub().SetplayerXP(150);
        inventory().CoinsCollected = 12;
        ASSERT_TRUE(saver().SaveAllData());
        ASSERT_TRUE(saver().SaveAllData());  // the second keeps the first as the backup
        ASSERT_TRUE(files.exists(backupFile()));
        for (const fs::path& file : {snapshotFile(), backupFile()}) {
            if (c.damaged)
                files.put(file, std::string_view("damaged"));
            else
                ASSERT_TRUE(files.moveAside(file, "taken-away"));
        }
        // The first launch and the saves have already logged, so the log is emptied to count the
        // single warning of the next start.
        log.clear();
        // The scene's own pieces are the fresh board.
        scenePieces = {{coinTpl, {0, 1, 0}}, {prizeTpl, {0, 1, 1}}};
        sceneWallet = 60;
        launch();
        EXPECT_EQ(saver().boardLost(), c.words);
        // A save existed before, so the wallet is the tuning's starting amount and not the scene's
        // 60. Where no save was ever made, as in
        // NoSnapshotLeavesTheSceneWalletAndStillLoadsTheInventory, the 60 stays.
        EXPECT_EQ(hub().playerActualCoins, hub().tuning.startingCoin);
        // The board file that carries the experience is gone in both cases, so 150 can only have
        // come from the store.
        EXPECT_EQ(hub().playerXP, 150);
        EXPECT_EQ(inventory().XPcollected, 150);
        EXPECT_EQ(inventory().CoinsCollected, 12);
        runSeconds(kFrame);
        EXPECT_EQ(pieces("CoinStandard").size(), 1u);
        EXPECT_EQ(pieces("Amethyst").size(), 1u);
        EXPECT_EQ(log.count(LogLevel::Warning, "a fresh board with"), 1);
        if (c.damaged) {
            EXPECT_TRUE(files.exists(files.dataDirectory() / "gameSave.dat.damaged-1"));
            EXPECT_TRUE(files.exists(files.dataDirectory() / "gameSave.dat.bak.damaged-1"));
        }
        // The next save writes the fresh board with the kept experience, and the start after loads it.
        ASSERT_TRUE(saver().SaveAllData());
        launch();
        // The loss is reported for the one start that met it; after a whole save the next start
        // has nothing to report.
        EXPECT_EQ(saver().boardLost(), "");
        EXPECT_EQ(hub().playerXP, 150);
    }
}

TEST_F(SaveManager, AStoreThatCannotBeReadAtTheStartIsNeverSavedOver) {
    launch();
    place(coinTpl, {1, 0, 0});
    hub().SetPlayerActualCoins(25, true);
    inventory().CoinsCollected = 4;
    ASSERT_TRUE(saver().SaveAllData());
    const auto board = files.read(snapshotFile());

    // "firstPlay" reads as 0: what would be a first play replacing everything.
    prefs.setFailReads(true);
    openWithoutAFrame();
    engine->frame(kFrame);
    // Reads work again at once, yet the saves below must still be refused: one failed read at the
    // start bars saving for the whole run, because the values in memory do not stem from the
    // store.
    prefs.setFailReads(false);
    EXPECT_EQ(saver().saveProblem(), "the preference store could not be read");
    EXPECT_FALSE(saver().SaveAllData());
    // Twice the autosave interval gives the timer two chances to overwrite the board.
    runSeconds(2 * SaveManagerScript::kAutosaveSeconds);
    EXPECT_EQ(files.read(snapshotFile()), board);
    EXPECT_EQ(prefs.getInt("CoinsCollected"), 4);

    launch();
    EXPECT_EQ(hub().playerActualCoins, 25);
    EXPECT_EQ(inventory().CoinsCollected, 4);
    EXPECT_EQ(pieces("CoinStandard").size(), 1u);
}

// One refusal could be survived by the backup alone; several in a row are harder. If each attempt
// moved the current file to the backup, the first would leave 3 in the snapshot and 25 in the
// backup, and the second would push 25 out. The file that matches the store must therefore outlast
// any number of refusals.
TEST_F(SaveManager, RepeatedRefusalsOfTheStoreNeverLoseThePairedFile) {
    launch();
    hub().SetPlayerActualCoins(25, true);
    inventory().CoinsCollected = 4;
    ASSERT_TRUE(saver().SaveAllData());
    prefs.setFailWrites(true);
    for (int wallet : {3, 4, 5}) {
        hub().SetPlayerActualCoins(wallet, true);
        EXPECT_FALSE(saver().SaveAllData());
    }
    prefs.setFailWrites(false);
    sceneWallet = 60;
    launch();
    EXPECT_EQ(hub().playerActualCoins, 25);
    EXPECT_EQ(inventory().CoinsCollected, 4);
}

TEST_F(SaveManager, ABoardThatHasNotLoadedNeverSaves) {
    launch();
    hub().SetPlayerActualCoins(41, true);
    ASSERT_TRUE(saver().SaveAllData());
    const auto saved = files.read(snapshotFile());

    // The program ends before its first frame (--seconds 0): nothing was loaded, nothing is saved.
    sceneWallet = 0;
    openWithoutAFrame();
    // A pause normally saves at once. Here it comes before the first frame, when the wallet is
    // still the scene's 0, and writing that would wipe out the saved 41.
    engine->applicationPause(true);
    EXPECT_FALSE(saver().SaveAllData());
    EXPECT_TRUE(log.contains("the board has not loaded yet"));
    EXPECT_EQ(files.read(snapshotFile()), saved);
    launch();
    EXPECT_EQ(hub().playerActualCoins, 41);
}

TEST_F(SaveManager, AFirstPlayKeepsAnExistingBoardAsideAndSavesItsOwnAtOnce) {
    // The planted board stands for a file from earlier play while the store holds no first-play
    // mark.
    files.put(snapshotFile(), bytesOf(oneCoinBoard(14, 5)));
    launch(/*firstPlay=*/true);
    const auto aside = files.dataDirectory() / "gameSave.dat.before-first-play-1";
    EXPECT_EQ(files.read(aside), bytesOf(oneCoinBoard(14, 5)));
    EXPECT_TRUE(log.contains("gameSave.dat.before-first-play-1"));
    EXPECT_EQ(prefs.getInt("firstPlay"), 1) << "stored with the first whole save";
    EXPECT_TRUE(prefs.hasKey("SaveDigest"));
    auto read = readGameData(*files.read(snapshotFile()));
    ASSERT_TRUE(read) << read.message();
    // The file now holds 30, not the planted 14, so the first play has already saved its own board
    // without being asked to.
    EXPECT_EQ(read->coin, 30) << "the new game's starting wallet";
}

TEST_F(SaveManager, AFirstPlayThatCouldNotSaveIsAFirstPlayAgain) {
    files.setFailWrites(true);
    launch(/*firstPlay=*/true);
    // The mark is stored only together with a whole save. Had it been stored alone, the next start
    // would count as a return with no board to load.
    EXPECT_FALSE(prefs.hasKey("firstPlay"));
    files.setFailWrites(false);
    launch(/*firstPlay=*/true);
    EXPECT_EQ(hub().playerActualCoins, 30);
    EXPECT_EQ(prefs.getInt("firstPlay"), 1);
}

TEST_F(SaveManager, PlaySavesEverySixtySecondsOfGameTime) {
    launch();
    const int before = files.writeCount();
    runSeconds(59);
    EXPECT_EQ(files.writeCount(), before);
    // 59 and 1.5 make 60.5 seconds, just past the interval, so exactly one autosave is due.
    runSeconds(1.5);
    EXPECT_EQ(files.writeCount(), before + 1);
    // With the time scale at zero game time stands still. The 120 seconds that follow would
    // otherwise bring two more saves.
    scene().mutableTime().timeScale = 0;  // a paused board
    runSeconds(120);
    EXPECT_EQ(files.writeCount(), before + 1);
}

// The real disk and store, and a kill at every step of a save: the next start finds the old save or
// the new one, each whole (board, wallet and inventory), never a mix.
TEST_F(SaveManager, AKillAtAnyStepOfASaveLeavesTheOldOrTheNewSaveWhole) {
    // These are the step names the disk files report through onStep. No step is called "never", so
    // that round lets the save run to its end.
    const std::vector<std::string> steps = {"temp-created", "temp-written", "temp-synced", "backup-made",
                                            "renamed",      "dir-synced",   "never"};
    struct Save {
        int wallet, collected;
        std::size_t coins;
    };
    // All three values differ between the saves, so a mix matches neither: wallet 33 with 5 coins
    // collected fails both comparisons. The new board has 2 coins because the child loads the old
    // one and adds another.
    const Save oldSave{21, 5, 1}, newSave{33, 9, 2};
    for (const std::string& killAt : steps) {
        SCOPED_TRACE("killed at " + killAt);
        TempDir dir("cp-save-kill");
        auto openStore = [&] { return SqlitePreferenceStore::open(dir.path / "prefs.sqlite3", log).value(); };
        {
            DiskFiles disk(dir.path, log);
            auto store = openStore();
            diskFiles = &disk;
            diskPrefs = store.get();
            launch(/*firstPlay=*/true);
            place(coinTpl, {1, 0.5f, 0});
            hub().SetPlayerActualCoins(oldSave.wallet, true);
            inventory().CoinsCollected = oldSave.collected;
            ASSERT_TRUE(saver().SaveAllData());
            // The engine goes first, since it still uses the disk and store declared in this
            // block. Leaving the block then closes the store before the fork, as an SQLite
            // connection must not be carried into a child process.
            engine.reset();
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child opens its own store and leaves only through _exit. Returning from here would
        // let it run the rest of the test program as a second copy.
        if (child == 0) {
            DiskFiles disk(dir.path, log);
            auto store = openStore();
            diskFiles = &disk;
            diskPrefs = store.get();
            launch();
            place(coinTpl, {2, 0.5f, 0});
            hub().SetPlayerActualCoins(newSave.wallet, true);
            inventory().CoinsCollected = newSave.collected;
            // The hook is set after launch, so only steps of the save under test can end the
            // process.
            disk.onStep = [&](std::string_view step) {
                if (step == killAt) ::_exit(0);  // no destructor, no close: as a kill
            };
            ::_exit(saver().SaveAllData() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A kill at a step and a completed save both exit with 0. A refused save exits with 1 and
        // a crash fails WIFEXITED, so neither can pass for a kill.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        DiskFiles disk(dir.path, log);
        auto store = openStore();
        diskFiles = &disk;
        diskPrefs = store.get();
        sceneWallet = 60;
        launch();
        const Save found{hub().playerActualCoins, inventory().CoinsCollected, pieces("CoinStandard").size()};
        const bool isOld = found.wallet == oldSave.wallet && found.collected == oldSave.collected &&
                           found.coins == oldSave.coins;
        const bool isNew = found.wallet == newSave.wallet && found.collected == newSave.collected &&
                           found.coins == newSave.coins;
        EXPECT_TRUE(isOld || isNew) << "wallet " << found.wallet << ", coins collected " << found.collected
                                    << ", coins on the board " << found.coins;
        // Without a kill the old save is no longer an acceptable answer.
        if (killAt == "never") {
            EXPECT_TRUE(isNew);
        }
        // The engine is destroyed while disk and store still exist, and the pointers are cleared
        // so that nothing later reaches these locals.
        engine.reset();
        diskFiles = nullptr;
        diskPrefs = nullptr;
    }
}

TEST_F(SaveManager, PausingTheApplicationSavesAndResumingDoesNot) {
    launch();
    engine->applicationPause(false);
    // An ordinary launch writes no file either, so the counts here are absolute, not relative to a
    // baseline.
    EXPECT_EQ(files.writeCount(), 0);
    engine->applicationPause(true);
    EXPECT_EQ(files.writeCount(), 1);
}

TEST_F(SaveManager, PiecesTakenOffTheBoardThisFrameAreNotSaved) {
    launch();
    place(coinTpl, {1, 0, 0});
    GameObject& collected = place(coinTpl, {2, 0, 0});
    scene().destroy(collected);
    // No frame has run since destroy, so the piece may still be found in the scene; snapshot has
    // to pass over pieces already marked for removal.
    EXPECT_EQ(saver().snapshot().goCoinTag.size(), 1u);
}

TEST_F(SaveManager, ATemplateListedTwiceSavesItsPiecesOnce) {
    launch();
    // Two entries now share one template. Gathering pieces entry by entry would find the same coin
    // twice, and the next load would place two.
    controller().getComponent<CoinsManagerScript>()->coinS.emplace_back("standard again", coinTpl, 1.0f);
    place(coinTpl, {1, 0, 0});
    EXPECT_EQ(saver().snapshot().goCoinTag.size(), 1u);
}

TEST_F(SaveManager, NoSnapshotLeavesTheSceneWalletAndStillLoadsTheInventory) {
    prefs.setInt("CoinsCollected", 77);
    sceneWallet = 60;  // above the offline cap: no regeneration either
    launch();
    EXPECT_EQ(hub().playerActualCoins, 60);
    EXPECT_EQ(inventory().CoinsCollected, 77);
}

TEST_F(SaveManager, ADamagedSnapshotFallsBackToTheBackup) {
    // The first save has one coin and wallet 11, the second two coins and wallet 22. Only the
    // first survives, as the backup, so 11 and one coin show where the board came from.
    launch();
    place(coinTpl, {1, 0, 0});
    hub().SetPlayerActualCoins(11, true);
    ASSERT_TRUE(saver().SaveAllData());
    place(coinTpl, {2, 0, 0});
    hub().SetPlayerActualCoins(22, true);
    ASSERT_TRUE(saver().SaveAllData());
    files.put(snapshotFile(), std::string_view("not a snapshot"));

    sceneWallet = 60;
    launch();
    EXPECT_EQ(hub().playerActualCoins, 11);
    EXPECT_EQ(pieces("CoinStandard").size(), 1u);
    // The damaged file is moved, not copied, which leaves its old name free for the next save.
    EXPECT_FALSE(files.exists(snapshotFile()));
    EXPECT_EQ(files.text(files.dataDirectory() / "gameSave.dat.damaged-1"), "not a snapshot");
    EXPECT_TRUE(log.contains("Board restored from the backup"));
}

TEST_F(SaveManager, AMissingSnapshotWithABackupUsesTheBackup) {
    // No digest is stored here, so the backup has to be accepted on its own merits as a readable
    // board.
    files.put(backupFile(), bytesOf(oneCoinBoard(14, 5)));
    sceneWallet = 60;
    launch();
    EXPECT_EQ(hub().playerActualCoins, 14);
    EXPECT_EQ(pieces("CoinStandard").size(), 1u);
}

TEST_F(SaveManager, ADamagedSnapshotChangesNothingIsKeptAsideAndTheLoadGoesOn) {
    GameData unequal = oneCoinBoard(5, 5);
    unequal.goCoinRot.clear();
    // The first entry is valid and only the second lacks a component. A loader that placed pieces
    // while still parsing would leave one coin behind, so everything has to be checked before
    // anything is applied.
    GameData badVector = oneCoinBoard(5, 5);
    badVector.goCoinTag.push_back("CoinStandard");
    badVector.goCoinPos.push_back("1.000,2.000");
    badVector.goCoinRot.push_back("0.000,0.000,0.000");
    std::vector<std::uint8_t> truncated = bytesOf(oneCoinBoard(5, 5));
    truncated.resize(truncated.size() - 10);

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"garbage", {'j', 'u', 'n', 'k'}},
        {"truncated", truncated},
        {"unequal arrays", bytesOf(unequal)},
        {"bad vector text in the last entry", bytesOf(badVector)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh files restart the numbering of files put aside, so each round can expect the
        // suffix 1.
        files = MemoryFiles();
        log.clear();
        files.put(snapshotFile(), c.bytes);
        prefs.setInt("CoinsCollected", 77);
        sceneWallet = 60;
        launch();

        EXPECT_EQ(hub().playerActualCoins, 60);
        EXPECT_EQ(hub().playerXP, 0);
        EXPECT_TRUE(pieces("CoinStandard").empty());
        EXPECT_TRUE(pieces("Amethyst").empty());
        EXPECT_EQ(inventory().CoinsCollected, 77);
        EXPECT_FALSE(files.exists(snapshotFile()));
        auto aside = files.read(files.dataDirectory() / "gameSave.dat.damaged-1");
        EXPECT_EQ(aside, c.bytes);
        EXPECT_EQ(log.count(LogLevel::Warning, "not loaded, nothing of it was applied"), 1);
    }
}

TEST_F(SaveManager, UnknownTagsAndStrayPiecesAreLeftOutAndTheRestIsRestored) {
    GameData d = oneCoinBoard(17, 230);
    auto addCoin = [&](const char* tag, const char* pos) {
        d.goCoinTag.push_back(tag);
        d.goCoinPos.push_back(pos);
        d.goCoinRot.push_back("0.000,0.000,0.000");
    };
    addCoin("CoinFromAnotherBoard", "1.000,0.500,0.000");
    addCoin("Amethyst", "2.000,0.500,0.000");  // a prize's tag among the coins
    // The tag is known and the same as that of the coin restored above, so only the far position
    // can rule this one out.
    addCoin("CoinStandard", "100.000,0.500,0.000");
    addCoin("BitCoin", "0.000,0.500,1.000");
    d.goPrizeTag = {"Stray", "Amethyst"};
    d.goPrizePos = {"0.000,0.000,0.000", "3.000,1.000,0.000"};
    d.goPrizeRot = {"0.000,0.000,0.000", "0.000,0.000,0.000"};
    files.put(snapshotFile(), bytesOf(d));
    sceneWallet = 60;
    launch();

    EXPECT_EQ(hub().playerActualCoins, 17);
    EXPECT_EQ(hub().playerXP, 230);
    EXPECT_EQ(pieces("CoinStandard").size(), 1u);
    EXPECT_EQ(pieces("BitCoin").size(), 1u);
    EXPECT_EQ(pieces("Amethyst").size(), 1u);
    EXPECT_TRUE(files.exists(snapshotFile())) << "a readable snapshot is not moved aside";
    // The four are the unknown tag, the prize tag among the coins, the coin at 100 and the stray
    // among the prizes. One standard coin, one big coin and one prize remain.
    EXPECT_EQ(log.count(LogLevel::Warning, "left out"), 4);
    EXPECT_TRUE(log.contains("\"CoinFromAnotherBoard\") left out: no coin template bears that tag"));
}

TEST_F(SaveManager, ARestoreIsBoundedAndANegativeWalletIsRestoredAsZero) {
    GameData d;
    d.coin = -5;
    // Coins are laid in rows of 40, one unit apart, so none is dropped for overlapping. For
    // example, i = 41 gives x = -19 and z = -19.
    for (std::size_t i = 0; i < kMaxRestoredPieces + 20; ++i) {
        d.goCoinTag.push_back("CoinStandard");
        // Side by side, each in its own place.
        d.goCoinPos.push_back(
            vector3ToString({static_cast<float>(i % 40) - 20, 0.5f, static_cast<float>(i / 40) - 20}));
        d.goCoinRot.push_back("0.000,0.000,0.000");
    }
    d.goPrizeTag = {"Amethyst"};
    d.goPrizePos = {"0.000,1.000,0.000"};
    d.goPrizeRot = {"0.000,0.000,0.000"};
    files.put(snapshotFile(), bytesOf(d));
    sceneWallet = 60;
    launch();
    EXPECT_EQ(hub().playerActualCoins, 0);
    EXPECT_EQ(pieces("Amethyst").size(), 1u) << "prizes go first";
    EXPECT_EQ(pieces("CoinStandard").size(), kMaxRestoredPieces - 1);
    // There are kMaxRestoredPieces + 20 coins and one prize. The prize takes the first place,
    // kMaxRestoredPieces - 1 coins fill the rest, and 21 are left over.
    EXPECT_TRUE(log.contains("21 pieces left out: a board restores at most"));
}

TEST_F(SaveManager, AHeapOfPiecesInsideOrCrowdedIntoOneAnotherIsLeftOutButAStackStays) {
    // A thousand coins on one spot, a prize in them, and a short stack of coins lying on each other.
    GameData d = oneCoinBoard(40, 0);
    auto add = [](std::vector<std::string>& tags, std::vector<std::string>& positions,
                  std::vector<std::string>& rotations, const char* tag, Vec3 at) {
        tags.push_back(tag);
        positions.push_back(vector3ToString(at));
        rotations.push_back("0.000,0.000,0.000");
    };
    d.goCoinTag.clear();
    d.goCoinPos.clear();
    d.goCoinRot.clear();
    // All of these share one point, so nearly the whole heap counts as lying inside another piece.
    for (int i = 0; i < 1000; ++i) add(d.goCoinTag, d.goCoinPos, d.goCoinRot, "CoinStandard", {1, 0.5f, 0});
    // The centres are at heights 0.075, 0.225 and 0.375. These coins touch without entering each
    // other and must all be restored.
    for (int i = 0; i < 3; ++i)
        add(d.goCoinTag, d.goCoinPos, d.goCoinRot, "CoinStandard",
            {-2, 0.075f + 0.15f * static_cast<float>(i), 0});
    // This prize is about 0.02 from the heap's centre, close enough to count as inside it. The
    // next one stands clear of everything.
    add(d.goPrizeTag, d.goPrizePos, d.goPrizeRot, "Amethyst", {1.01f, 0.5f, 0.02f});
    add(d.goPrizeTag, d.goPrizePos, d.goPrizeRot, "Amethyst", {3, 0.5f, 0});
    // A block of a thousand just far enough apart not to lie inside each other.
    for (int i = 0; i < 1000; ++i)
        add(d.goCoinTag, d.goCoinPos, d.goCoinRot, "CoinStandard",
            {6 + 0.06f * static_cast<float>(i % 10), 0.5f + 0.06f * static_cast<float>(i / 10 % 10),
             0.06f * static_cast<float>(i / 100)});
    files.put(snapshotFile(), bytesOf(d));
    sceneWallet = 60;
    launch();
    // Prizes go first: the one in the heap stays and takes the coins' place.
    EXPECT_EQ(pieces("Amethyst").size(), 2u);
    std::size_t inBlock = 0;
    // The block begins at x = 6 and every other piece lies at 3 or less, so x > 5 separates the
    // two groups.
    for (GameObject* coin : pieces("CoinStandard")) inBlock += coin->position().x > 5 ? 1 : 0;
    // As many as a long game leaves pressed into each other are restored, the rest of the heap not.
    EXPECT_EQ(pieces("CoinStandard").size() - inBlock, 3u + kOverlapsRestored);
    EXPECT_GT(inBlock, 0u);
    // The block is 10 by 10 by 10 with 0.06 between neighbours, so the overlap rule does not thin
    // it out. The limit on neighbours within a coin's radius does, keeping at most a tenth.
    EXPECT_LE(inBlock, 100u);
    EXPECT_TRUE(log.contains(std::to_string(1000 - kOverlapsRestored) +
                             " pieces left out: each lay inside another piece"));
    EXPECT_TRUE(log.contains("pieces left out: each had 16 others within a coin's radius"));
    EXPECT_EQ(hub().playerActualCoins, 40);
}

TEST_F(SaveManager, ADamagedSnapshotStillGetsOfflineRegeneration) {
    launch();
    hub().SetPlayerActualCoins(10, true);
    ASSERT_TRUE(saver().SaveAllData());
    files.put(snapshotFile(), std::string_view("damaged"));
    // The time of the save is kept in the store, not in the damaged file, so the 600 seconds away
    // can still be counted.
    clock.advanceSeconds(600);

    sceneWallet = 4;
    launch();
    // The only board was damaged: a fresh board's starting coins, plus 600 s at 60 s per coin.
    EXPECT_EQ(hub().playerActualCoins, hub().tuning.startingCoin + 10);
}

TEST_F(SaveManager, ARestoredBigCoinDoesNotBlast) {
    launch();
    EXPECT_TRUE(place(bigCoinTpl, {0, 1, 0}).getComponent<BigCoinScript>()->mustExplode);
    ASSERT_TRUE(saver().SaveAllData());

    launch();
    auto big = pieces("BitCoin");
    ASSERT_EQ(big.size(), 1u);
    // The flag is true on a coin dropped in play, as checked above. It must be off on a restored
    // one, or loading a board would set off a blast and scatter the pieces just placed.
    EXPECT_FALSE(big[0]->getComponent<BigCoinScript>()->mustExplode);
}

TEST_F(SaveManager, ARestoredPrizeIsMarkedLoadedBeforeItsCreationAndShowsNoDropEffect) {
    launch();
    GameObject& dropped = place(prizeTpl, {0, 1, 0});
    EXPECT_EQ(dropped.children().size(), 1u);  // a prize dropped in play shows its effect
    ASSERT_TRUE(saver().SaveAllData());

    launch();
    auto prizes = pieces("Amethyst");
    ASSERT_EQ(prizes.size(), 1u);
    EXPECT_TRUE(prizes[0]->getComponent<PrizeBasicScript>()->loaded);
    // The effect is a child object made when the prize is created. Setting the loaded flag
    // afterwards would be too late, so an empty child list proves the order.
    EXPECT_TRUE(prizes[0]->children().empty());
}

TEST_F(SaveManager, TemplateLookupsMatchTagsExactly) {
    launch();
    EXPECT_EQ(saver().GetCoinGameobjectFromTag("BitCoin"), bigCoinTpl);
    EXPECT_EQ(saver().GetCoinGameobjectFromTag("bitcoin"), nullptr);
    // Coins and prizes are looked up separately: a prize's tag yields null from the coin lookup,
    // as does a tag in the wrong case.
    EXPECT_EQ(saver().GetCoinGameobjectFromTag("Amethyst"), nullptr);
    EXPECT_EQ(saver().GetPrizeGameobjectFromTag("Amethyst"), prizeTpl);
}

// --- saves written off the game thread ----------------------------------------------------------

// The in-memory files behind a gate: a write waits until the test lets it through, as a slow disk.
class GatedFiles : public Files {
  public:
    // Only a reference is kept, so the in-memory files must outlive the gate. Reads and moves pass
    // straight through; writes alone are held.
    explicit GatedFiles(MemoryFiles& inner) : inner_(inner) {}

    const std::filesystem::path& dataDirectory() const override { return inner_.dataDirectory(); }
    bool exists(const std::filesystem::path& path) override { return inner_.exists(path); }
    std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path) override {
        return inner_.read(path);
    }
    Result<std::filesystem::path> moveAside(const std::filesystem::path& path,
                                            std::string_view label) override {
        return inner_.moveAside(path, label);
    }
    // Runs on the thread that does the writing. It counts itself as waiting and wakes the test,
    // then sleeps until the gate opens. The lock is dropped before the inner write, so the test
    // can work the gate meanwhile.
    Status writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                       bool keepBackup) override {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --waiting_;
        lock.unlock();
        return inner_.writeAtomic(path, bytes, keepBackup);
    }

    void hold() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns once a write stands at the gate. From then on the test knows that the save has begun
    // and that nothing of it has reached the inner files.
    void waitUntilAWriteWaits() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ > 0; });
    }

  private:
    MemoryFiles& inner_;
    std::mutex mutex_;
    // Both the writer and the test wait on this one condition, for different things, so it is
    // signalled with notify_all; notify_one could wake the wrong side.
    std::condition_variable changed_;
    // The gate starts open, so writes made before a test calls hold pass at once.
    bool open_ = true;
    int waiting_ = 0;
};

struct BackgroundSave : SaveManager {
    // The base fixture, and with it files, is constructed before this member, so the reference is
    // valid.
    GatedFiles gated{files};
    ThreadWork worker;

    BackgroundSave() {
        diskFiles = &gated;
        background = &worker;
    }
    // The gate opens first, because a write still held there would keep the worker from ever
    // finishing. The engine is then destroyed here, since gated and worker, which it uses, go
    // before the base class's members.
    ~BackgroundSave() override {
        gated.release();
        engine.reset();
    }
    /// Frames until no save is in flight; each waits for the write first, so the test never races it.
    void settle() {
        // Waiting ends the file write, and the frame after it lets the saver take the result and
        // update the store. That frame may also start a save asked for in the meantime, hence the
        // loop; ten rounds bound it if something hangs.
        for (int i = 0; i < 10 && saver().saveInFlight(); ++i) {
            worker.wait();
            engine->frame(kFrame);
        }
        ASSERT_FALSE(saver().saveInFlight());
    }
    std::string storedDigest() { return prefs.getString(SaveManagerScript::kDigestKey); }
    // When this equals storedDigest, file and store belong to the same save.
    std::string fileDigest() { return SaveManagerScript::digestOf(*files.read(snapshotFile())); }
    /// A later start on the same files and store, without the worker.
    void relaunch() {
        gated.release();
        // The engine is destroyed before the pointers are cleared, so it never runs with its files
        // or worker taken away. The scene wallet of 99 matches no value the tests save.
        engine.reset();
        diskFiles = nullptr;
        background = nullptr;
        sceneWallet = 99;
        launch();
    }
};

TEST_F(BackgroundSave, TheFrameGoesOnWhileTheFileIsWrittenAndTheStoreFollowsIt) {
    launch();
    const std::string before = storedDigest();
    gated.hold();
    hub().SetPlayerActualCoins(41, true);
    place(coinTpl, {1, 0.5f, 0});
    ASSERT_TRUE(saver().RequestSave());
    gated.waitUntilAWriteWaits();
    runSeconds(2);  // frames run while the write cannot finish
    EXPECT_TRUE(saver().saveInFlight());
    EXPECT_EQ(storedDigest(), before);  // the store waits for its file
    gated.release();
    settle();
    EXPECT_EQ(storedDigest(), fileDigest());
    relaunch();
    EXPECT_EQ(hub().playerActualCoins, 41);
    EXPECT_EQ(pieces("CoinStandard").size(), 1u);
}

TEST_F(BackgroundSave, ASaveAskedForDuringAWriteIsMadeAfterIt) {
    launch();
    gated.hold();
    hub().SetPlayerActualCoins(41, true);
    ASSERT_TRUE(saver().RequestSave());
    gated.waitUntilAWriteWaits();
    // The first write is still at the gate and not yet counted. The expected two are therefore
    // that write and one more, which serves both later requests.
    const int writes = files.writeCount();
    hub().SetPlayerActualCoins(52, true);
    inventory().CoinsCollected = 7;
    ASSERT_TRUE(saver().RequestSave());
    ASSERT_TRUE(saver().RequestSave());  // folded into the same next save
    gated.release();
    settle();
    EXPECT_EQ(files.writeCount(), writes + 2);
    EXPECT_EQ(storedDigest(), fileDigest());
    relaunch();
    EXPECT_EQ(hub().playerActualCoins, 52);
    EXPECT_EQ(inventory().CoinsCollected, 7);
}

TEST_F(BackgroundSave, AQuitDuringAWriteEndsWithTheNewestWholeSave) {
    for (const bool byPause : {true, false}) {
        SCOPED_TRACE(byPause ? "application paused" : "quit from the game");
        // relaunch cleared both pointers at the end of the previous round, so they are set again
        // here.
        diskFiles = &gated;
        background = &worker;
        launch();
        gated.hold();
        hub().SetPlayerActualCoins(41, true);
        ASSERT_TRUE(saver().RequestSave());
        gated.waitUntilAWriteWaits();
        hub().SetPlayerActualCoins(63, true);
        inventory().CoinsCollected = 11;
        // The pause or quit below has to wait for the held write on this very thread, so another
        // thread must open the gate. The 20 ms give the call time to be waiting before that
        // happens.
        std::thread disk([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gated.release();
        });
        if (byPause)
            engine->applicationPause(true);
        else
            inventory().QuiteGame();
        disk.join();
        // There is no settle here: the call itself must finish the held write and then save the
        // newer values, as no further frame may follow a quit.
        EXPECT_FALSE(saver().saveInFlight());
        EXPECT_EQ(storedDigest(), fileDigest());
        relaunch();
        EXPECT_EQ(hub().playerActualCoins, 63);
        EXPECT_EQ(inventory().CoinsCollected, 11);
    }
}

TEST_F(BackgroundSave, AFailedBackgroundWriteKeepsThePreviousSaveWhole) {
    launch();
    hub().SetPlayerActualCoins(41, true);
    ASSERT_TRUE(saver().SaveAllData());
    const std::string before = storedDigest();
    hub().SetPlayerActualCoins(5, true);
    files.setFailWrites(true);
    // The request is accepted although the write will fail; the failure becomes known only once
    // the worker is done and a frame has taken the result.
    ASSERT_TRUE(saver().RequestSave());
    settle();
    EXPECT_EQ(storedDigest(), before);
    EXPECT_TRUE(log.contains("Not saved, the previous save is kept whole"));
    files.setFailWrites(false);
    relaunch();
    EXPECT_EQ(hub().playerActualCoins, 41);
}

}  // namespace
}  // namespace cp
