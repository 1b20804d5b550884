// The tap zone's cue: "TAP HERE" and the pointer until the first drop, then a small "TAP" only
// when the board has waited a while; the edges flash at a drop.

#include <gtest/gtest.h>

#include "core/scene_contract.hpp"
#include "scenes/tap_cue.hpp"
#include "support/small_board.hpp"

namespace cp::test {
namespace {

using TapCueTest = SmallBoard;

TEST_F(TapCueTest, PointsTheWayUntilTheFirstDropAndComesBackWhenIdle) {
    play();
    GameObject& zone = object(std::string(contract::kTapZone));
    TapCue& cue = buildTapCue(scene(), zone, kTapZoneSize);
    runFrames(2);
    ASSERT_TRUE(cue.label && cue.pointer);
    EXPECT_TRUE(cue.label->visible);
    EXPECT_EQ(cue.label->text, "TAP HERE");
    EXPECT_TRUE(cue.pointer->visible);
    const float calm = cue.edges[0]->color.a;

    pressAt(kTapZoneCentre);
    runFrames(2);
    ASSERT_GT(zone.getComponent<TapHereScript>()->coinsDropped(), 0);
    EXPECT_FALSE(cue.pointer->visible) << "the player has found it";
    EXPECT_FALSE(cue.label->visible);
    EXPECT_GT(cue.edges[0]->color.a, calm) << "the edges flash at the drop";

    runSeconds(TapCue::kIdleSeconds + 0.5);
    EXPECT_TRUE(cue.label->visible) << "waiting for a tap again";
    EXPECT_EQ(cue.label->text, "TAP");
    EXPECT_FALSE(cue.pointer->visible);
}

}  // namespace
}  // namespace cp::test
