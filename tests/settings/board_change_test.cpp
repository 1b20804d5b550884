// Board changes on the game's own boards: the level-select screen, the save before leaving, and the
// new board resumed with the pieces, wallet and experience the player left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "platform/camera.hpp"
#include "platform/gui.hpp"
#include "scenes/board.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

// Holds copies rather than pointers, so a snapshot stays valid after its board has been replaced
// by another.
struct PieceAt {
    std::string tag;
    Vec3 position;
};

class BoardChange : public ::testing::Test, public BoardFixture {
  protected:
    /// A first play on `board` with the information closed and a settled pile.
    void play(int board) {
        open(board);
        closeInfo();
        runSeconds(1);
    }
    std::vector<PieceAt> pieces() {
        std::vector<PieceAt> out;
        for (GameObject* p : hub().FindAllCoinsAndPrizesOnTheGround())
            out.push_back({p->tag(), p->position()});
        return out;
    }
    static std::vector<std::string> tags(const std::vector<PieceAt>& ps) {
        std::vector<std::string> out;
        for (const PieceAt& p : ps) out.push_back(p.tag);
        // Sorting makes the comparison independent of the order pieces are found in, while
        // duplicates stay, so two lists match only if they hold the same number of each tag.
        std::sort(out.begin(), out.end());
        return out;
    }
    /// How many of `before` have a piece of the same tag within a small distance in `after`.
    static int samePlace(const std::vector<PieceAt>& before, std::vector<PieceAt> after) {
        int n = 0;
        for (const PieceAt& b : before) {
            auto it = std::find_if(after.begin(), after.end(), [&](const PieceAt& a) {
                return a.tag == b.tag && distance(a.position, b.position) < 0.05f;
            });
            if (it != after.end()) {
                ++n;
                // A matched piece is removed from the by-value copy so it cannot match twice: two
                // coins left on one spot with only one restored there count as 1, not 2.
                after.erase(it);
            }
        }
        return n;
    }
    /// Opens the level-select screen and presses an entry; the new board runs its first frame.
    void choose(int board) {
        // A failed ASSERT here leaves only this helper and the calling test carries on, which is
        // why callers check buildIndex afterwards. The helper also serves for choices the game
        // refuses.
        ASSERT_TRUE(pressButton(scene(), "LevelSelectButton"));
        runFrames(1);
        ASSERT_TRUE(pressButton(scene(), "Board" + std::to_string(board) + "Button"));
        runFrames(2);
    }
    int fitted() { return contract::onHub<FitRestoredPieces>(scene())->moved(); }
};

TEST_F(BoardChange, SavesStoresLevelAndResumesTheNewBoardWithEverything) {
    play(1);
    const BoardRecipe& two = *boardRecipe(2);
    hub().SetPlayerActualCoins(77, true);
    hub().SetplayerXp(900, true);
    runFrames(1);
    // Guards the setup: if 900 experience did not reach the level board 2 asks for, the choice
    // below would be refused for an unrelated reason.
    ASSERT_GE(hub().playerLevel, two.completedLevel);
    const std::vector<PieceAt> before = pieces();
    // Keeps the later comparisons meaningful, as an empty or tiny pile would match almost
    // trivially.
    ASSERT_GT(before.size(), 20u);

    choose(2);
    EXPECT_EQ(scene().buildIndex(), 2);
    EXPECT_EQ(doubles().prefs.getInt("level"), 2);
    EXPECT_TRUE(doubles().files.exists(doubles().files.dataDirectory() / "gameSave.dat"));
    EXPECT_EQ(hub().playerActualCoins, 77);
    EXPECT_EQ(hub().playerXP, 900);
    EXPECT_EQ(engine().time().timeScale, 1) << "a resumed game runs at once";
    const std::vector<PieceAt> after = pieces();
    EXPECT_EQ(tags(after), tags(before));
    // Pieces where board 2 has a post are lifted off it; every other piece lies where it was left.
    EXPECT_EQ(samePlace(before, after) + fitted(), static_cast<int>(before.size()));
}

TEST_F(BoardChange, ASnapshotFromBoardThreeRestoresOnBoardOneAndBack) {
    play(3);
    // play opens board 3 directly, without the level-select screen. The return trip goes through
    // that screen, so the player needs enough experience for board 3 by then.
    hub().SetplayerXp(20000, true);
    hub().SetPlayerActualCoins(55, true);
    runSeconds(0.5);
    const std::vector<PieceAt> onThree = pieces();

    choose(1);
    ASSERT_EQ(scene().buildIndex(), 1);
    EXPECT_EQ(fitted(), 0) << "board 1 is wider and has nothing in the way";
    EXPECT_EQ(samePlace(onThree, pieces()), static_cast<int>(onThree.size()));
    EXPECT_EQ(hub().playerActualCoins, 55);
    runSeconds(0.5);
    // A fresh snapshot, because the pile may have shifted during the half second on board 1 and
    // the return must restore this state, not the first one.
    const std::vector<PieceAt> onOne = pieces();

    choose(3);
    ASSERT_EQ(scene().buildIndex(), 3);
    EXPECT_EQ(tags(pieces()), tags(onOne));
    EXPECT_EQ(samePlace(onOne, pieces()) + fitted(), static_cast<int>(onOne.size()));
    EXPECT_EQ(hub().playerActualCoins, 55);
    EXPECT_EQ(hub().playerXP, 20000);
}

TEST_F(BoardChange, ALockedEntrySaysWhatItNeedsAndStaysPut) {
    play(1);
    const BoardRecipe& three = *boardRecipe(3);
    ASSERT_LT(hub().playerLevel, three.completedLevel);
    // The press itself must succeed even on a locked entry: the button reacts and answers with a
    // hint instead of changing the board.
    choose(3);
    EXPECT_EQ(scene().buildIndex(), 1);
    EXPECT_TRUE(scene().findByName("LevelSelectPanel")->activeSelf());
    EXPECT_TRUE(scene().findByName("Board3Locked")->activeInHierarchy());
    const std::string hint = scene().findByName("LevelSelectHint")->getComponent<Label>()->text;
    EXPECT_NE(hint.find("Reach level " + std::to_string(three.completedLevel)), std::string::npos) << hint;

    ASSERT_TRUE(pressButton(scene(), "CloseLevelSelectButton"));
    EXPECT_FALSE(scene().findByName("LevelSelectPanel")->activeSelf());
}

TEST_F(BoardChange, ABoardOpenedByALevelUpMarksTheControlUntilTheScreenIsSeen) {
    play(1);
    GameObject& badge = *scene().findByName("NewBoardBadge");
    runFrames(1);
    EXPECT_FALSE(badge.activeSelf()) << "board 1 was open from the start";
    hub().SetplayerXp(900, true);
    runFrames(1);
    ASSERT_GE(hub().playerLevel, boardRecipe(2)->completedLevel);
    EXPECT_TRUE(badge.activeSelf());

    ASSERT_TRUE(pressButton(scene(), "LevelSelectButton"));
    runFrames(1);
    EXPECT_TRUE(scene().findByName("Board2Unlocked")->activeInHierarchy());
    // Showing the screen is enough to clear the badge, with no board chosen. The check after
    // closing makes sure it does not come back.
    EXPECT_FALSE(badge.activeSelf());
    ASSERT_TRUE(pressButton(scene(), "CloseLevelSelectButton"));
    runFrames(2);
    EXPECT_FALSE(badge.activeSelf());
}

TEST_F(BoardChange, AFailedSaveKeepsThePlayerOnTheirBoard) {
    play(1);
    hub().SetplayerXp(900, true);
    // Set after the level is earned, so the refusal comes from the failing write and not from a
    // locked board.
    doubles().files.setFailWrites(true);
    choose(2);
    EXPECT_EQ(scene().buildIndex(), 1);
    // The stored level must not move ahead of the save, or the next start could open a board the
    // player never reached.
    EXPECT_EQ(doubles().prefs.getInt("level"), 1);
    const std::string hint = scene().findByName("LevelSelectHint")->getComponent<Label>()->text;
    EXPECT_NE(hint.find("Could not save"), std::string::npos) << hint;
}

// When moved is false, position is ignored and the board's own layout position is expected
// instead.
struct CameraRow {
    int width, height;
    bool moved;
    Vec3 position;
};

TEST(BoardCamera, ScreenShapesPlaceTheCameraOnEveryBoard) {
    const CameraRow rows[] = {{1080, 2160, true, {15, 4.5f, 0}},
                              {1080, 1920, true, {14, 4.4f, 0}},
                              {1200, 1920, true, {13.5f, 4, 0}},
                              {1536, 2048, false, {}}};
    for (const BoardRecipe& board : boardRecipes()) {
        for (const CameraRow& row : rows) {
            EngineFixture f;
            // The size is set before the board opens because no frame runs between opening and
            // reading the camera. Each pair of board and screen gets its own engine, so nothing
            // carries over.
            f.engine().screen() = {row.width, row.height};
            f.open(board.scene);
            Camera* camera = Camera::main(f.scene());
            ASSERT_NE(camera, nullptr);
            const Vec3 expected = row.moved ? row.position : board.layout.cameraPosition;
            EXPECT_LT(distance(camera->gameObject().position(), expected), 1e-4f)
                << board.name << " " << row.width << "x" << row.height;
            // The scene's aim is kept: only the position follows the screen.
            Vec3 forward = camera->gameObject().rotation() * Vec3{0, 0, 1};
            Vec3 aim = board.layout.cameraTarget - board.layout.cameraPosition;
            // A dot product of unit vectors above 0.999 allows roughly 2.5 degrees between the
            // camera's direction and the layout's aim.
            EXPECT_GT(dot(forward.normalized(), aim.normalized()), 0.999f) << board.name;
        }
    }
}

TEST(BoardRecipes, EveryTableListsEveryPieceKindOfTheGame) {
    // The first board serves as the reference. Vectors are compared, so the other boards must list
    // the same tags in the same order; the weights themselves may differ.
    std::vector<std::string> coins, prizes;
    for (const PieceWeight& w : boardRecipes().front().coins) coins.emplace_back(w.tag);
    for (const PieceWeight& w : boardRecipes().front().prizes) prizes.emplace_back(w.tag);
    for (const BoardRecipe& board : boardRecipes()) {
        std::vector<std::string> c, p;
        for (const PieceWeight& w : board.coins) c.emplace_back(w.tag);
        for (const PieceWeight& w : board.prizes) p.emplace_back(w.tag);
        EXPECT_EQ(c, coins) << board.name;
        EXPECT_EQ(p, prizes) << board.name;
        EngineFixture f;
        f.open(board.scene);
        // Opening each board also checks its tables against the templates, since a listed kind
        // without one is expected to show up in the log.
        EXPECT_FALSE(f.doubles().log.contains("misses")) << board.name;
        EXPECT_FALSE(f.doubles().log.contains("no coin template")) << board.name;
        EXPECT_FALSE(f.doubles().log.contains("no prize template")) << board.name;
    }
}

TEST(BoardRecipes, EveryLayoutLeavesACoinsWidthBehindTheRetractedPusher) {
    // A coin that found its way behind the plate and had less room than this was squeezed out of
    // the machine on the next retraction.
    for (const BoardRecipe& board : boardRecipes()) {
        const BoardLayout& L = board.layout;
        // Start minus half the length is the plate's rear face, and subtracting the ground's back
        // edge gives the gap. For instance, a start of 2, a length of 4 and a back edge at -1.5
        // leave 1.5, which passes.
        EXPECT_GE(L.pusherStartX - L.pusherLength / 2 - L.groundBackX, 1.0f) << board.name;
        // The start is the retracted end of the stroke, so it has to lie below the maximum for the
        // pusher to travel forward at all.
        EXPECT_LT(L.pusherStartX, L.pusherMaxX) << board.name;
    }
}

}  // namespace
}  // namespace cp
