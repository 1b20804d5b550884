#include <gtest/gtest.h>

#include "support/small_board.hpp"

namespace cp::test {
namespace {

using Pusher = SmallBoard;

TEST_F(Pusher, StrokeTakesThreeSecondsOverTheSpeed) {
    for (float speed : {1.0f, 2.0f}) {
        SCOPED_TRACE(speed);
        tune = [speed](GameManagerScript& hub, Inventory&) { hub.pusherSpeed = speed; };
        play();
        GameObject& plate = object("Pusher");
        const float stroke = 3.0f / speed;
        double reachedFar = -1, backAtStart = -1;
        while (now() < 2 * stroke + 0.1) {
            runFrames(1);
            Vec3 p = plate.position();
            ASSERT_GE(p.x, kPusherStartX);
            ASSERT_LE(p.x, kPusherFarX) << "never beyond the far point";
            EXPECT_EQ(p.y, 0.5f);
            EXPECT_EQ(p.z, 0.0f);
            if (reachedFar < 0 && p.x == kPusherFarX) reachedFar = now();
            if (reachedFar > 0 && backAtStart < 0 && p.x == kPusherStartX) backAtStart = now();
        }
        EXPECT_NEAR(reachedFar, stroke, 1.5 * kFrame);
        EXPECT_NEAR(backAtStart, 2 * stroke, 2.5 * kFrame);
    }
}

TEST_F(Pusher, LongFrameStopsExactlyOnTheEndPoint) {
    play();
    runUntil(2.8);
    engine->frame(0.3f);
    EXPECT_EQ(object("Pusher").position().x, kPusherFarX);
}

TEST_F(Pusher, PlateIsPinnedToItsLineAndRotation) {
    play();
    runSeconds(0.5);
    GameObject& plate = object("Pusher");
    plate.setRotation(Quat::axisAngle({0, 1, 0}, 30));
    plate.setPosition(plate.position() + Vec3{0, 0.3f, 1});
    runFrames(1);
    EXPECT_EQ(plate.rotation(), pusher().startPusherRot);
    EXPECT_EQ(plate.position().y, 0.5f);
    EXPECT_EQ(plate.position().z, 0.0f);
}

TEST_F(Pusher, FrozenTimeHoldsTheStrokeWhereItIs) {
    play();
    runUntil(1.5);
    GameObject& plate = object("Pusher");
    hub().Pause();
    const float x = plate.position().x;
    runSeconds(1);
    EXPECT_EQ(plate.position().x, x);
    hub().UnPause();
    // Game time stood still, so the same stroke ends at game time 3.
    runUntil(2.98);
    EXPECT_LT(plate.position().x, kPusherFarX);
    runUntil(3.02);
    EXPECT_EQ(plate.position().x, kPusherFarX);
}

TEST_F(Pusher, BadSceneValuesKeepThePlateOnItsLine) {
    struct Case {
        const char* name;
        float speed;
        bool marker;
    };
    for (Case c : {Case{"negative speed", -1, true}, Case{"no far point", 1, false}}) {
        SCOPED_TRACE(c.name);
        tune = [c](GameManagerScript& hub, Inventory&) {
            hub.pusherSpeed = c.speed;
            if (!c.marker) hub.scene().findByName("PusherMaxDist")->setName("Elsewhere");
        };
        doubles.log.clear();
        play();
        GameObject& plate = object("Pusher");
        for (int i = 0; i < 200; ++i) {
            runFrames(1);
            ASSERT_GE(plate.position().x, kPusherStartX);
            ASSERT_LE(plate.position().x, kPusherFarX);
        }
        EXPECT_EQ(doubles.log.contains("PusherMaxDist"), !c.marker);
    }
}

TEST_F(Pusher, MarkersAndPlateAreOnTheLayerTapsIgnore) {
    play();
    for (const char* name : {"Pusher", "PusherMaxDist", "EffectZone"})
        EXPECT_EQ(object(name).layer(), kIgnoreRaycastLayer) << name;
}

}  // namespace
}  // namespace cp::test
