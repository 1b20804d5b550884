/*
 * Raises the two walls and follows their height, colliders and sounds against game time. With the
 * values used here a raise takes 3 seconds up, 5 held and 3 down, over 4 units of height. The
 * colliders turn solid as soon as a raise begins and become triggers again when the walls are back
 * at rest. Most changes are checked shortly before and after they are due, which leaves room for
 * the length of a frame.
 */
#include <gtest/gtest.h>

#include "support/small_board.hpp"

namespace cp::test {
namespace {

struct Walls : SmallBoard {
    float height() { return object("Walls").position().y - kWallRest.y; }
    /// Both colliders solid (true), both triggers (false); a mix fails.
    bool solid() {
        // The mismatch is reported without ending the test, and the left wall's state is then
        // returned for both.
        bool left = !object("WallLeft").getComponent<Collider>()->isTrigger();
        bool right = !object("WallRight").getComponent<Collider>()->isTrigger();
        EXPECT_EQ(left, right);
        return left;
    }
    void raise() { walls().MoveWalls(5, 1); }
};

TEST_F(Walls, RiseHoldAndSinkWithTheDefaults) {
    play();
    EXPECT_FALSE(solid()) << "at rest pieces pass through";
    const double t0 = now();
    raise();
    EXPECT_TRUE(solid());
    ASSERT_EQ(played(wallUpClip), 1);
    EXPECT_FALSE(sounds.back().oneShot);
    EXPECT_EQ(sounds.back().source, object("Walls").id());

    runUntil(t0 + 1.5);
    EXPECT_NEAR(height(), 2, 0.05);
    runUntil(t0 + 3.02);
    EXPECT_EQ(height(), 4);
    runUntil(t0 + 7.98);
    EXPECT_EQ(height(), 4);
    EXPECT_EQ(played(wallDownClip), 0);
    runUntil(t0 + 8.04);
    EXPECT_EQ(played(wallDownClip), 1);
    runUntil(t0 + 10.96);
    EXPECT_TRUE(solid());
    EXPECT_GT(height(), 0);
    runUntil(t0 + 11.04);
    EXPECT_EQ(object("Walls").position(), kWallRest);
    EXPECT_FALSE(solid());
    EXPECT_EQ(played(wallUpClip), 1);
}

TEST_F(Walls, RaiseWhileHoldingStartsTheSequenceAgain) {
    play();
    const double t0 = now();
    raise();
    runUntil(t0 + 6);
    raise();
    EXPECT_EQ(played(wallUpClip), 2) << "the rising sound plays again";
    // The second raise runs the full sequence although the walls are already up: 6 + 3 + 5 = 14
    // for the sinking, 17 for rest.
    runUntil(t0 + 13.96);
    EXPECT_EQ(height(), 4);
    EXPECT_EQ(played(wallDownClip), 0);
    runUntil(t0 + 14.04);
    EXPECT_EQ(played(wallDownClip), 1);
    runUntil(t0 + 16.96);
    EXPECT_TRUE(solid());
    runUntil(t0 + 17.04);
    EXPECT_EQ(height(), 0);
    EXPECT_FALSE(solid());
}

TEST_F(Walls, RaiseWhileSinkingGoesBackUpFromWhereTheyAre) {
    play();
    const double t0 = now();
    raise();
    // Sinking began at 8, so 1.5 seconds later the walls are halfway, at 2. The new raise spreads
    // the remaining 2 units over 3 seconds: height 3 at 11 and 4 at 12.5.
    runUntil(t0 + 9.5);
    EXPECT_NEAR(height(), 2, 0.05);
    raise();
    runUntil(t0 + 11);
    EXPECT_NEAR(height(), 3, 0.05) << "the full three seconds from halfway";
    EXPECT_TRUE(solid());
    runUntil(t0 + 12.46);
    EXPECT_LT(height(), 4);
    runUntil(t0 + 12.54);
    EXPECT_EQ(height(), 4);
}

// The walls played at full volume with the stored volume at 0.
TEST_F(Walls, SoundsFollowTheStoredVolume) {
    for (float volume : {0.0f, 0.25f}) {
        SCOPED_TRACE(volume);
        play();
        inventory().SetVolume(volume);
        // Emptied so that the count and the last entry belong to this raise alone.
        sounds.clear();
        raise();
        ASSERT_EQ(played(wallUpClip), 1);
        EXPECT_FLOAT_EQ(sounds.back().volume, volume);
    }
}

}  // namespace
}  // namespace cp::test
