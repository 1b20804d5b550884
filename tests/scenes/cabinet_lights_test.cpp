// The cabinet's bulbs: a soft glow at rest, a chase when a piece is won, a white flash at a blast.

#include <gtest/gtest.h>

#include "scenes/cabinet_lights.hpp"
#include "support/small_board.hpp"

namespace cp::test {
namespace {

using CabinetLightsTest = SmallBoard;

// The three states are tested in turn on one board, and the chase is run out before the blast so
// that its lit bulbs cannot pass for a flash.
TEST_F(CabinetLightsTest, ChaseOnAWinAndFlashAtABlast) {
    play();
    CabinetLights& lights = buildCabinetLights(scene(), collector(), 6, hub());
    runFrames(2);
    // With fewer than two bulbs, the later check for some lit and some dark could not hold.
    ASSERT_GE(lights.bulbs.size(), 2u);
    EXPECT_FALSE(lights.chasing());
    for (MeshRenderer* b : lights.bulbs) EXPECT_LT(b->emissive, 0.6f) << "a soft glow at rest";

    // The contact is called directly, so the win happens at a known moment and not whenever the
    // coin happens to fall.
    collector().getComponent<CoinCollectorScript>()->onContact(
        placeStarted(coinTemplate({.pointValue = 1}), {7.5f, 0.2f, 0}));
    runFrames(1);
    EXPECT_TRUE(lights.chasing());
    int lit = 0;
    for (MeshRenderer* b : lights.bulbs) lit += b->emissive > 0.9f ? 1 : 0;
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, static_cast<int>(lights.bulbs.size())) << "a chase, not all at once";
    runSeconds(CabinetLights::kChaseSeconds + 0.2);
    EXPECT_FALSE(lights.chasing());

    // No bomb is needed: the lights must react to the raised count by the next frame.
    ++hub().effects.explosions;
    runFrames(1);
    EXPECT_TRUE(lights.flashing());
    for (MeshRenderer* b : lights.bulbs) EXPECT_GT(b->emissive, 0.9f) << "every bulb flashes";
    runSeconds(CabinetLights::kFlashSeconds + 0.2);
    EXPECT_FALSE(lights.flashing());
}

}  // namespace
}  // namespace cp::test
