#include "persistence/save_manager.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "persistence/date_binary.hpp"
#include "persistence/game_data.hpp"
#include "save_fixture.hpp"

namespace cp {
namespace {

using test::SaveBoard;

std::vector<std::uint8_t> bytesOf(const GameData& d) {
    return writeGameData(d);
}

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
    place(strayTpl, {5, 5, 5});
    hub().SetPlayerActualCoins(37, true);
    hub().SetplayerXp(420, true);
    ASSERT_TRUE(saver().SaveAllData());

    // The file holds exactly the listed pieces, coins before prizes, in vector text.
    auto read = readGameData(*files.read(snapshotFile()));
    ASSERT_TRUE(read.data) << read.error;
    EXPECT_EQ(read.data->coin, 37);
    EXPECT_EQ(read.data->xp, 420);
    EXPECT_EQ(read.data->goCoinTag, (std::vector<std::string>{"CoinStandard", "CoinStandard", "BitCoin"}));
    EXPECT_EQ(read.data->goCoinPos[0], "1.235,0.500,-3.000");
    EXPECT_EQ(read.data->goPrizeTag, (std::vector<std::string>{"Amethyst"}));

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
        expectNear(e.piece->position(), e.position, 1e-4f);
        EXPECT_LT(angleBetween(e.piece->rotation(), Quat::fromEuler(e.euler)), 0.01f);
    }
    EXPECT_TRUE(coins[0]->getComponent<CoinStandardScript>()->loaded);
}

TEST_F(SaveManager, SaveWritesTheTimeStampAndTheInventoryAndKeepsABackup) {
    launch();
    inventory().CoinsCollected = 12;
    ASSERT_TRUE(saver().SaveAllData());
    EXPECT_FALSE(files.exists(backupFile()));

    const auto stamp = parseStampText(prefs.getString(kRegenTimeStampKey));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stampToUtcTicks(*stamp, 0), clock.nowUtcTicks());
    EXPECT_EQ(prefs.getInt("CoinsCollected"), 12);

    const auto first = files.read(snapshotFile());
    hub().SetPlayerActualCoins(99, true);
    ASSERT_TRUE(saver().SaveAllData());
    EXPECT_EQ(files.read(backupFile()), first);
}

TEST_F(SaveManager, AFailedSnapshotWriteIsReportedAndStillSavesTheInventory) {
    launch();
    hub().SetPlayerActualCoins(25, true);
    ASSERT_TRUE(saver().SaveAllData());
    const auto good = files.read(snapshotFile());

    hub().SetPlayerActualCoins(3, true);
    inventory().CoinsCollected = 40;
    files.setFailWrites(true);
    EXPECT_FALSE(saver().SaveAllData());
    EXPECT_TRUE(log.contains("Board snapshot not saved"));
    EXPECT_EQ(files.read(snapshotFile()), good);
    EXPECT_EQ(prefs.getInt("CoinsCollected"), 40);
}

TEST_F(SaveManager, PausingTheApplicationSavesAndResumingDoesNot) {
    launch();
    engine->applicationPause(false);
    EXPECT_EQ(files.writeCount(), 0);
    engine->applicationPause(true);
    EXPECT_EQ(files.writeCount(), 1);
}

TEST_F(SaveManager, PiecesTakenOffTheBoardThisFrameAreNotSaved) {
    launch();
    place(coinTpl, {1, 0, 0});
    GameObject& collected = place(coinTpl, {2, 0, 0});
    scene().destroy(collected);
    EXPECT_EQ(saver().snapshot().goCoinTag.size(), 1u);
}

TEST_F(SaveManager, ATemplateListedTwiceSavesItsPiecesOnce) {
    launch();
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
    EXPECT_FALSE(files.exists(snapshotFile()));
    EXPECT_EQ(files.text(files.dataDirectory() / "gameSave.dat.damaged-1"), "not a snapshot");
    EXPECT_TRUE(log.contains("Board restored from the backup"));
}

TEST_F(SaveManager, AMissingSnapshotWithABackupUsesTheBackup) {
    files.put(backupFile(), bytesOf(oneCoinBoard(14, 5)));
    sceneWallet = 60;
    launch();
    EXPECT_EQ(hub().playerActualCoins, 14);
    EXPECT_EQ(pieces("CoinStandard").size(), 1u);
}

TEST_F(SaveManager, ADamagedSnapshotChangesNothingIsKeptAsideAndTheLoadGoesOn) {
    GameData unequal = oneCoinBoard(5, 5);
    unequal.goCoinRot.clear();
    GameData badVector = oneCoinBoard(5, 5);
    badVector.goCoinTag.push_back("CoinStandard");
    badVector.goCoinPos.push_back("1.000,2.000");
    badVector.goCoinRot.push_back("0.000,0.000,0.000");
    GameData strayTag = oneCoinBoard(5, 5);
    strayTag.goPrizeTag = {"Stray"};
    strayTag.goPrizePos = {"0.000,0.000,0.000"};
    strayTag.goPrizeRot = {"0.000,0.000,0.000"};
    GameData prizeTagAsCoin = oneCoinBoard(5, 5);
    prizeTagAsCoin.goCoinTag.push_back("Amethyst");
    prizeTagAsCoin.goCoinPos.push_back("0.000,0.000,0.000");
    prizeTagAsCoin.goCoinRot.push_back("0.000,0.000,0.000");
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
        {"tag no template bears", bytesOf(strayTag)},
        {"prize tag among the coins", bytesOf(prizeTagAsCoin)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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

TEST_F(SaveManager, ADamagedSnapshotStillGetsOfflineRegeneration) {
    launch();
    hub().SetPlayerActualCoins(10, true);
    ASSERT_TRUE(saver().SaveAllData());
    files.put(snapshotFile(), std::string_view("damaged"));
    clock.advanceSeconds(600);

    sceneWallet = 4;
    launch();
    EXPECT_EQ(hub().playerActualCoins, 14);  // 600 s at 60 s per coin
}

TEST_F(SaveManager, ARestoredBigCoinDoesNotBlast) {
    launch();
    EXPECT_TRUE(place(bigCoinTpl, {0, 1, 0}).getComponent<BigCoinScript>()->mustExplode);
    ASSERT_TRUE(saver().SaveAllData());

    launch();
    auto big = pieces("BitCoin");
    ASSERT_EQ(big.size(), 1u);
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
    EXPECT_TRUE(prizes[0]->children().empty());
}

TEST_F(SaveManager, TemplateLookupsMatchTagsExactly) {
    launch();
    EXPECT_EQ(saver().GetCoinGameobjectFromTag("BitCoin"), bigCoinTpl);
    EXPECT_EQ(saver().GetCoinGameobjectFromTag("bitcoin"), nullptr);
    EXPECT_EQ(saver().GetCoinGameobjectFromTag("Amethyst"), nullptr);
    EXPECT_EQ(saver().GetPrizeGameobjectFromTag("Amethyst"), prizeTpl);
}

}  // namespace
}  // namespace cp
