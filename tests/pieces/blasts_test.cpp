/*
 * Tests the blasts on a small board: the big coin's at its landing, the bomb's fuse, and the
 * explosion that pushes what is near. Contacts are mostly delivered by calling onContact directly,
 * which fixes their time, and the frames run afterwards show the effect as speed on resting coins.
 * Pieces that may disappear are followed by their id, since a reference would not outlive them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/small_board.hpp"

namespace cp::test {
namespace {

struct Blasts : SmallBoard {
    float speed(GameObject& o) { return o.getComponent<Rigidbody>()->velocity().length(); }
    /// A coin settled on the ground at (x, z).
    GameObject& restingCoin(float x, float z) { return place(coinTpl, {x, 0.076f, z}); }
};

TEST_F(Blasts, BigCoinBlastsOnceNearerCoinsHarder) {
    for (bool restored : {false, true}) {
        SCOPED_TRACE(restored);
        play();
        // Clear of the big coin's rim; the radius is 3.
        GameObject& near = restingCoin(1.6f, 0);
        // The distances from the origin are 1.6, 2.4 and 3.4, so with a radius of 3 two coins are
        // within reach and the third is not.
        GameObject& far = restingCoin(0, 2.4f);
        GameObject& outside = restingCoin(3.4f, 0);
        runSeconds(0.3);
        // Held by its template until its first frame, so only the blast moves things.
        GameObject& big = place(bigCoinTpl, {0, 0.2f, 0}, {}, [&](GameObject& o) {
            // This runs before the first frame. A restored big coin has already had its blast, so
            // it arrives disarmed and its contact must leave the coins at rest.
            o.getComponent<BigCoinScript>()->mustExplode = !restored;
        });
        auto* blast = big.getComponent<BigCoinScript>();
        blast->onContact(ground());
        EXPECT_FALSE(blast->mustExplode);
        runFrames(1);
        if (restored) {
            EXPECT_LT(speed(near), 0.05f);
            continue;
        }
        EXPECT_GT(speed(near), speed(far));
        EXPECT_GT(speed(far), 0.05f);
        EXPECT_LT(speed(outside), 0.05f);

        // Later contacts do nothing more.
        for (GameObject* c : {&near, &far}) {
            // Both coins are put back at rest, so any speed seen below could come from the second
            // contact alone.
            c->setPosition({c->position().x, 0.076f, c->position().z});
            c->getComponent<Rigidbody>()->setVelocity({});
        }
        blast->onContact(ground());
        runFrames(1);
        EXPECT_LT(speed(near), 0.05f);
    }
}

TEST_F(Blasts, BombExplodesOnceFourSecondsAfterItsFirstTouch) {
    play();
    auto tpl = std::make_shared<Template>(*bombTpl);
    TemplateRef explosion = explosionTpl;
    // The copied template gets a build step that adds just the script, and fixtures shared with
    // other tests keep the original.
    tpl->build = [explosion](GameObject& root) { root.addComponent<BombScript>().explosion = explosion; };
    GameObject& bomb = placeStarted(tpl, {0, 1, 0});
    const ObjectId id = bomb.id();
    auto* script = bomb.getComponent<BombScript>();
    const double t = now();
    // The later touches must neither restart the fuse, which would delay the explosion to 4.6, nor
    // light more of them, which would add explosions at 4.3 and 4.6. The last check at 4.7 comes
    // after both.
    for (double at : {0.0, 0.3, 0.6}) {
        runUntil(t + at);
        script->onContact(ground());
    }
    runUntil(t + 3.96);
    EXPECT_EQ(count("Explosion"), 0);
    runUntil(t + 4.02);
    EXPECT_EQ(count("Explosion"), 1);
    EXPECT_FALSE(scene().alive(id));
    runUntil(t + 4.7);
    EXPECT_EQ(count("Explosion"), 1);
}

TEST_F(Blasts, ExplosionPushRadiusShrinksAfterItsFirstStep) {
    play();
    GameObject& inside = restingCoin(-0.4f, 0);
    GameObject& outside = restingCoin(0.7f, 0);
    runSeconds(0.3);
    GameObject& e = place(explosionTpl, {0, 0.076f, 0});
    auto* explosion = e.getComponent<Explosion>();
    const ObjectId id = e.id();
    EXPECT_FLOAT_EQ(explosion->radiusUsed(), 0.5f);
    const double t = now();
    // The first step still pushes with the radius of 0.5, so it reaches the coin at 0.4 but not
    // the one at 0.7.
    runFrames(1);
    EXPECT_GT(speed(inside), 0.5f);
    EXPECT_LT(speed(outside), 0.05f);
    EXPECT_FLOAT_EQ(explosion->radiusUsed(), 0.045f);
    runFrames(1);
    EXPECT_FLOAT_EQ(explosion->radiusUsed(), 0.04955f);
    runFrames(10);
    EXPECT_LT(explosion->radiusUsed(), 0.05f);
    // The values follow r' = 0.05 - 0.01 r: 0.5 gives 0.045, which gives 0.04955. The sequence
    // settles where r = 0.05 - 0.01 r, which is 0.05 / 1.01.
    EXPECT_NEAR(explosion->radiusUsed(), 0.05f / 1.01f, 1e-6f);

    runUntil(t + 0.98);
    EXPECT_TRUE(scene().alive(id));
    runUntil(t + 1.02);
    EXPECT_FALSE(scene().alive(id)) << "gone after timeOut";
}

}  // namespace
}  // namespace cp::test
