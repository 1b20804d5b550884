#include <gtest/gtest.h>

#include <functional>

#include "support/small_board.hpp"

namespace cp::test {
namespace {

using Pusher = SmallBoard;

TEST_F(Pusher, StrokeTakesThreeSecondsOverTheSpeed) {
    for (float speed : {1.0f, 2.0f}) {
        SCOPED_TRACE(speed);
        tune = [speed](GameManagerScript& hub, Inventory&) { hub.tuning.pusherSpeed = speed; };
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
            hub.tuning.pusherSpeed = c.speed;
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

// A tap aimed at the tap zone drops a coin although a piece, the plate or a marker lies on the line
// of sight: all of them sit on the layer the tap's ray ignores.
TEST_F(Pusher, ATapPassesThroughPiecesThePlateAndMarkersToTheTapZone) {
    play();
    // The camera looks back along -x: anything at a larger x on the line to the zone is in front of it.
    const Vec3 inFront = kTapZoneCentre + Vec3{0.8f, 0, 0};
    struct Case {
        const char* name;
        std::function<void()> place;
    };
    const Case cases[] = {
        {"coin", [&] { place(coinTemplate({}), inFront); }},
        {"prize", [&] { place(prizeTemplate({}), inFront); }},
        {"plate",
         [&] {
             pusher().stopAllRoutines();  // held where it blocks the view
             object("Pusher").setPosition(inFront);
         }},
        {"far-point marker",
         [&] {
             GameObject& marker = object("PusherMaxDist");
             marker.addComponent<Collider>(ColliderShape::Box, Vec3{1, 1, 1});
             marker.setPosition(inFront);
         }},
        {"effect zone", [&] { object("EffectZone").setPosition(inFront); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.place();
        runFrames(1);
        runSeconds(1.2);  // a tap action is free again
        const int dropped = tap().coinsDropped();
        pressAt(kTapZoneCentre);
        runFrames(1);
        EXPECT_EQ(tap().coinsDropped(), dropped + 1);
    }
}

}  // namespace
}  // namespace cp::test
