/*
 * Tests two small components by the clock: one removes its object after a set time, the other
 * moves its object up and down. Both tests run frames on the small board and look at the object in
 * between. The fixture needs no helpers of its own, so its name is an alias.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pieces/decorations.hpp"
#include "pieces/timed_removal.hpp"
#include "support/small_board.hpp"

namespace cp::test {
namespace {

using Decorations = SmallBoard;

TEST_F(Decorations, ShortLivedObjectGoesOnTime) {
    play();
    auto tpl = std::make_shared<Template>();
    tpl->build = [](GameObject& o) { o.addComponent<DestroyMeInXXSeconds>().waitingTime = 0.5f; };
    const ObjectId id = place(tpl, {}).id();
    const double t = now();
    runUntil(t + 0.46);
    EXPECT_TRUE(scene().alive(id));
    runUntil(t + 0.54);
    EXPECT_FALSE(scene().alive(id));
    EXPECT_TRUE(doubles.log.contains("Destroy"));
}

TEST_F(Decorations, FloatingDecorationBobsBetweenItsBottomAndTheHeight) {
    play();
    GameObject& deco = scene().createObject("Deco");
    deco.setLocalPosition({0, 1.0f, 0});
    deco.addComponent<Flotate>();
    // Both start outside the possible range, so the first frame replaces them.
    float low = 10, high = -10;
    const double t = now();
    while (now() < t + 2.2) {
        runFrames(1);
        low = std::min(low, deco.localPosition().y);
        high = std::max(high, deco.localPosition().y);
    }
    // The range may not be left by more than rounding, but frames can miss the exact turning
    // points, so the ends need to be reached within 0.01 only.
    EXPECT_GE(low, 1.0f - 1e-5f);
    EXPECT_LE(high, 1.3f + 1e-5f);
    EXPECT_NEAR(low, 1.0f, 0.01f);
    EXPECT_NEAR(high, 1.3f, 0.01f);
}

}  // namespace
}  // namespace cp::test
