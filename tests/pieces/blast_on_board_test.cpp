/*
 * Plays the real first board and measures how many coins a blast moves, compared with what the
 * pusher moves in the same time. The fixture takes position snapshots by coin id, and the
 * parameterized test compares two of them one second apart, first without and then with a blast.
 * Three bomb positions and the big coin go through the same steps. At the end the kill volumes are
 * asked whether anything got out of the cabinet.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "pieces/blasts.hpp"
#include "pieces/coin_standard.hpp"
#include "platform/physics.hpp"
#include "scenes/board.hpp"
#include "scenes/board_recipes.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

// The bomb on the real board: its blast must throw a good part of the pile about, and keep it inside
// the cabinet.
struct BombOnTheBoard : ::testing::Test, BoardFixture {
    std::map<std::uint32_t, Vec3> coinPositions() {
        std::map<std::uint32_t, Vec3> at;
        for (CoinStandardScript* coin : scene().findComponents<CoinStandardScript>())
            at[coin->gameObject().id().index] = coin->gameObject().position();
        return at;
    }
    /// Coins of `before` that have moved more than half a unit, or left the board, since.
    int moved(const std::map<std::uint32_t, Vec3>& before) {
        // The loop runs over the old snapshot, so coins that arrived since are not counted, while
        // those that vanished are.
        const auto now = coinPositions();
        int n = 0;
        for (const auto& [id, p] : before) {
            auto it = now.find(id);
            if (it == now.end() || distance(it->second, p) > 0.5f) ++n;
        }
        return n;
    }
    int escaped() {
        int n = 0;
        for (KillVolume* k : scene().findComponents<KillVolume>()) n += k->escaped();
        return n;
    }
};

struct Drop {
    const char* name;
    bool bomb;  // else the big coin
    float z;    // across the board, for the bomb
};

// GoogleTest finds this overload by argument lookup and prints the name in messages instead of the
// raw bytes.
void PrintTo(const Drop& c, std::ostream* os) {
    *os << c.name;
}

struct BlastOnTheBoard : BombOnTheBoard, ::testing::WithParamInterface<Drop> {};

TEST_P(BlastOnTheBoard, ThrowsTheCoinsAroundItAndKeepsThemInTheCabinet) {
    openBoard();
    closeInfo();
    // The pile needs time to settle, or falling coins would be counted as moved by the pusher.
    runSeconds(2.0, 0.02f);

    // What the pusher alone does in a second.
    auto before = coinPositions();
    runSeconds(1.0, 0.02f);
    const int byThePusher = moved(before);

    if (GetParam().bomb) {
        const BoardLayout& L = boardRecipe(kBoardOneScene)->layout;
        auto* shared = contract::onHub<PublicObjects>(scene());
        ASSERT_TRUE(shared && shared->nuke);
        // Halfway between the pusher's reach and the front of the ground. With a reach of 3 and a
        // front at 7 the bomb would drop at x = 5.
        const float middle = (L.pusherMaxX + L.pusherLength / 2 + L.groundFrontX) / 2;
        scene().instantiate(*shared->nuke, {middle, 1.0f, GetParam().z}, Quat{});
        const int explosions = hub().effects.explosions;
        // At most 400 frames of 0.02, thus 8 seconds, for the fall and the fuse. Stopping at the
        // frame of the explosion lets the measurement begin right after it.
        for (int i = 0; i < 400 && hub().effects.explosions == explosions; ++i) runFrames(1, 0.02f);
        ASSERT_EQ(hub().effects.explosions, explosions + 1) << "the bomb went off";
    } else {
        hub().CreateTheBigCoin();
        auto armed = [&] {
            for (BigCoinScript* big : scene().findComponents<BigCoinScript>())
                if (big->mustExplode) return true;
            return false;
        };
        // The big coin clears mustExplode at its first contact, so the loop ends at the landing.
        for (int i = 0; i < 400 && armed(); ++i) runFrames(1, 0.02f);
        ASSERT_FALSE(armed()) << "the big coin landed";
    }

    // A fresh snapshot, so that movement during the fall and the fuse is not put down to the
    // blast.
    before = coinPositions();
    runSeconds(1.0, 0.02f);
    const int byTheBlast = moved(before);
    std::printf("%s: coins on the board %zu, moved > 0.5 in a second: pusher alone %d, blast %d\n",
                GetParam().name, before.size(), byThePusher, byTheBlast);
    EXPECT_GE(byTheBlast, 10);
    // Both limits must hold: if the pusher alone moves 5 coins, the blast has to move 13; if it
    // moves 1, the floor of 10 decides.
    EXPECT_GE(byTheBlast, byThePusher + 8);

    // Coins still in the air get time to come down before the escapes are counted.
    runSeconds(3.0, 0.02f);
    EXPECT_EQ(escaped(), 0) << "everything the blast threw fell back into the machine";
}

INSTANTIATE_TEST_SUITE_P(Drops, BlastOnTheBoard,
                         ::testing::Values(Drop{"BombLeft", true, -1.5f}, Drop{"BombMiddle", true, 0},
                                           Drop{"BombRight", true, 1.5f}, Drop{"BigCoin", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cp
