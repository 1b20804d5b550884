#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "core/piece_tables.hpp"
#include "inventory/inventory.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/collector.hpp"
#include "platform/physics.hpp"
#include "platform/renderable.hpp"
#include "scenes/board.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

struct RealBoard : ::testing::Test, BoardFixture {
    /// The newest coin piece, by creation: the one a press just dropped.
    GameObject* newestCoin() {
        GameObject* newest = nullptr;
        for (GameObject* o : scene().objects())
            if (o->getComponent<CoinStandardScript>() && (!newest || o->position().y > newest->position().y))
                newest = o;
        return newest;
    }
};

TEST_F(RealBoard, FirstPlayFromInformationToCredit) {
    openBoard();
    runFrames(1);
    GameManagerScript& h = hub();
    EXPECT_TRUE(scene().findByName("InfoPanel")->activeSelf());
    EXPECT_FALSE(tapZone().enabled);
    EXPECT_EQ(engine().time().timeScale, 0);
    tapZoneCentre();
    runFrames(1);
    EXPECT_EQ(tapZone().coinsDropped(), 0) << "taps are off behind the information";

    closeInfo();
    EXPECT_FALSE(scene().findByName("InfoPanel")->activeSelf());
    EXPECT_TRUE(tapZone().enabled);
    EXPECT_EQ(engine().time().timeScale, 1);

    const int wallet = h.playerActualCoins;
    tapZoneCentre();
    runFrames(1);
    ASSERT_EQ(tapZone().coinsDropped(), 1);
    EXPECT_EQ(h.playerActualCoins, wallet - 1);
    GameObject* coin = newestCoin();
    ASSERT_NE(coin, nullptr);
    const ObjectId dropped = coin->id();

    // It falls through the tap zone onto the board behind the pusher's front and lies there.
    runSeconds(2);
    coin = scene().get(dropped);
    ASSERT_NE(coin, nullptr);
    const BoardLayout& L = boardRecipe(kBoardOneScene)->layout;
    EXPECT_GT(coin->position().y, 0.0f);
    EXPECT_LT(coin->position().y, 1.2f);
    EXPECT_GT(coin->position().x, L.groundBackX);
    EXPECT_LT(coin->position().x, L.groundFrontX);
    EXPECT_LT(std::fabs(coin->position().z), L.halfWidth);

    // Keep dropping while the pusher works: pieces go over the front edge and are paid out. The
    // primed rows take a few strokes to reach the edge, so the budget is generous (30 s).
    auto* collector = scene().findByName("Collector")->getComponent<CoinCollectorScript>();
    for (int i = 0; i < 120 && collector->coinsCollected() == 0; ++i) {
        tapZoneCentre();
        runSeconds(0.25);
    }
    EXPECT_GT(collector->coinsCollected(), 0);
    EXPECT_EQ(inventory().CoinsCollected, collector->coinsCollected());
    EXPECT_GT(h.playerXP, 0);
    EXPECT_EQ(h.playerActualCoins, wallet - tapZone().coinsDropped() + collector->walletCredited());
}

TEST_F(RealBoard, WallsAreDrawnOnlyWhileRaised) {
    openBoard();
    closeInfo();
    GameManagerScript& h = hub();
    auto drawn = [&] {
        int n = 0;
        for (MeshRenderer* r : h.walls->getComponentsInChildren<MeshRenderer>()) n += r->visible ? 1 : 0;
        return n;
    };
    const auto walls = static_cast<int>(h.walls->getComponentsInChildren<MeshRenderer>().size());
    ASSERT_GT(walls, 0);
    runFrames(2);
    EXPECT_EQ(drawn(), 0) << "at rest below the board";

    h.MoveWalls();
    const double move = 3.0 / h.tuning.wallSpeed;
    runSeconds(move + 0.5);
    EXPECT_EQ(drawn(), walls) << "raised";
    runSeconds(h.realWallDuration + move + 0.5);
    EXPECT_EQ(drawn(), 0) << "sunk again";

    // A second raise shows them again: the shown state follows every move, not only the first.
    h.MoveWalls();
    runSeconds(move + 0.5);
    EXPECT_EQ(drawn(), walls);
}

// A coin a blast throws onto the back cover slides back onto the board on every board; one
// lying up there for good is what the jam detector catches in long runs. A snapshot saved with a
// coin lodged on the old flat top gives it back onto the board too.
TEST_F(RealBoard, NothingLodgesOnTheBackCover) {
    for (const BoardRecipe& recipe : boardRecipes()) {
        SCOPED_TRACE(std::string(recipe.name));
        open(recipe.scene);
        const BoardLayout& L = recipe.layout;
        GameManagerScript& h = hub();
        ASSERT_NE(h.coinManagerScript, nullptr);
        const TemplateRef coin = h.coinManagerScript->GetOneCoin();
        ASSERT_NE(coin, nullptr);
        std::vector<ObjectId> restored, thrown;
        const float coverFront = L.pusherStartX + L.pusherLength / 2;
        auto put = [&](float y, std::vector<ObjectId>& into) {
            for (float x : {L.groundBackX + 0.6f, (L.groundBackX + coverFront) / 2, coverFront - 0.8f})
                for (float z : {0.0f, L.halfWidth - 0.6f})
                    into.push_back(scene().instantiate(*coin, {x, y, z}, Quat{}).id());
        };
        // Before the first frame, as the load puts back the snapshot's pieces.
        put(L.pusherHeight + 3.1f, restored);
        closeInfo();
        put(7.5f, thrown);
        runSeconds(12);
        for (ObjectId id : thrown) {
            // Back on the board, not over the side into a pit.
            const GameObject* piece = scene().get(id);
            ASSERT_NE(piece, nullptr);
            EXPECT_LT(piece->position().y, L.pusherHeight + 1.5f) << "lodged at x " << piece->position().x;
            EXPECT_LT(std::fabs(piece->position().z), L.halfWidth);
        }
        // Dropped back onto the pile, where play may already have taken one over an edge.
        for (ObjectId id : restored) {
            if (const GameObject* piece = scene().get(id)) {
                EXPECT_LT(piece->position().y, L.pusherHeight + 1.5f)
                    << "restored at x " << piece->position().x;
            }
        }
    }
}

// Floor left open behind the plate on its forward stroke catches pieces, which the way back then
// crushes against the back glass and squeezes out of the machine.
TEST_F(RealBoard, NoFloorOpensBehindThePusher) {
    for (const BoardRecipe& recipe : boardRecipes()) {
        SCOPED_TRACE(std::string(recipe.name));
        open(recipe.scene);
        closeInfo();
        const BoardLayout& L = recipe.layout;
        const double stroke = 3.0 / hub().tuning.pusherSpeed;
        for (double t = 0; t < 2 * stroke; t += 0.25) {
            runSeconds(0.25);
            // By the back glass and right behind the plate, wherever it is.
            const float plateBack = hub().pusher->position().x - L.pusherLength / 2;
            for (float x : {L.groundBackX + 0.3f, plateBack - 0.2f}) {
                const auto hits = scene().physics().overlapSphere({x, 0.5f, 0}, 0.1f);
                const auto pusher = [](const Collider* c) {
                    return c->attachedRigidbody() && c->attachedRigidbody()->isKinematic();
                };
                EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), pusher))
                    << "open at x " << x << " with the plate's back at " << plateBack;
            }
        }
    }
}

}  // namespace
}  // namespace cp
