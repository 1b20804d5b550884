#include "platform/physics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/scene.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

// Length of one frame in seconds. Expected speeds are derived from it: a force of 10 on a mass of
// 1 gives 10 * 0.02 = 0.2 units a second after one step.
constexpr float kStep = 0.02f;
constexpr float kCoinDiameter = 1.0f;
constexpr float kCoinThickness = 0.15f;
// Height of the centre of a coin lying flat on a surface whose top is at y 0: 0.15 / 2 = 0.075.
// For a higher surface the tests add its top to this.
constexpr float kRestY = kCoinThickness / 2;

// Keeps the names of the objects touched, in the order the calls come, so comparing the whole list
// checks both who was touched and how often. It holds names, not references, so an entry stays
// readable after the other object is gone. Objects that share a name can't be told apart here.
struct ContactLog : Component {
    std::vector<std::string> others;
    void onContact(GameObject& other) override { others.push_back(other.name()); }
    int count(const std::string& name) const {
        return static_cast<int>(std::count(others.begin(), others.end(), name));
    }
};

/// Degrees between the coin's axis and the vertical; a coin lying on either face is flat.
float tilt(const GameObject& o) {
    // Rounding can leave the turned axis slightly longer than 1, and acos above 1 is NaN. The cap
    // prevents that; a NaN would slip through the std::max in the stack test unnoticed, because
    // comparisons with it are false. A coin turned by 180 degrees has up.y = -1, which fabs maps
    // to a tilt of 0.
    Vec3 up = o.rotation() * Vec3{0, 1, 0};
    return std::acos(std::min(1.0f, std::fabs(up.y))) * kRadToDeg;
}

// A real Bullet world behind a headless engine; each frame is one physics step.
struct PhysicsTest : ::testing::Test {
    // Declared before the engine, which is given its address: members are destroyed in reverse
    // order, so the log outlives the engine.
    CapturingLog log;
    // The one scene has an empty builder, so opening scene 0 adds no objects of its own.
    Engine engine{Services{.log = &log}, {{"physics", [](Scene&) {}}}};

    void SetUp() override { engine.openScene(0); }
    // Looked up on each call, since opening a scene replaces the current one. Objects taken from
    // the scene before a freshGround must not be used after it.
    Scene& scene() { return *engine.scene(); }
    PhysicsWorld& physics() { return scene().physics(); }

    // Zero steps is a valid request and does nothing; the clump case below relies on that.
    void steps(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kStep);
    }
    // Rounds instead of truncating: a quotient such as 0.3 / 0.02 may come out just under 15 in
    // floating point, and a cast alone would then lose a step.
    void seconds(float s) { steps(static_cast<int>(std::lround(s / kStep))); }

    /// A new scene with these settings and the ground under it.
    void freshGround(const PhysicsSettings& settings = {}) {
        // The order matters: opening the scene replaces the physics world, so settings made
        // earlier would go to the old one, and making them before the ground means nothing is
        // added under the defaults.
        engine.openScene(0);
        physics().setSettings(settings);
        ground();
    }

    /// Static box whose top face is at `top`.
    GameObject& ground(Vec3 size = {12, 0.5f, 8}, float top = 0, Vec3 at = {}, std::string name = "ground") {
        GameObject& g = scene().createObject(std::move(name));
        // The height comes from `top` alone; only x and z of `at` are used. With the defaults the
        // centre is at 0 - 0.5 / 2 = -0.25. No Rigidbody is added, which is what makes the box
        // static.
        g.setPosition({at.x, top - size.y / 2, at.z});
        g.addComponent<Collider>(ColliderShape::Box, size);
        return g;
    }

    // Coins go on layer 2, which a raycast without an explicit mask passes through, so tests that
    // want a ray to hit a coin pass kAllLayers. Tests that need another layer set it afterwards.
    GameObject& coin(Vec3 at, Quat rotation = {}, std::string name = "coin") {
        GameObject& c = scene().createObject(std::move(name));
        c.setPosition(at);
        c.setRotation(rotation);
        c.setLayer(2);
        c.addComponent<Rigidbody>(1.0f);
        addCoinCollider(c, kCoinDiameter, kCoinThickness);
        return c;
    }

    // Unlike a coin, a box stays on the layer a new object starts with, so rays and overlaps with
    // the default mask find it.
    GameObject& box(Vec3 at, Vec3 size, float mass, std::string name = "box") {
        GameObject& b = scene().createObject(std::move(name));
        b.setPosition(at);
        b.addComponent<Rigidbody>(mass);
        b.addComponent<Collider>(ColliderShape::Box, size);
        return b;
    }
};

// --- coins on the board ------------------------------------------------------------------

struct Drop {
    float height;
    Vec3 euler;
};

TEST_F(PhysicsTest, DroppedCoinsRestFlatOnTheGroundWithoutTunnelling) {
    // A board-thick ground, wide enough to drop the whole table at once without coins meeting.
    ground({60, 0.5f, 60});
    // Five heights times eight orientations give 40 drops, from flat and upside down to strongly
    // tilted.
    std::vector<Drop> table;
    for (float h : {0.5f, 2.0f, 4.0f, 6.0f, 8.0f})
        for (Vec3 e : {Vec3{0, 0, 0}, Vec3{180, 0, 0}, Vec3{20, 30, 0}, Vec3{0, 75, 35}, Vec3{45, 10, 0},
                       Vec3{-30, 200, 15}, Vec3{60, 0, 0}, Vec3{10, 0, -50}})
            table.push_back({h, e});
    std::vector<GameObject*> coins;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Twelve coins to a row, 4 units apart, with small shifts that vary where each one lands.
        // Coin 13 starts at x = -24 + 4 + 0.37 * 3 = -18.89. The x shift drops by at most 1.48
        // between neighbours, so they stay at least 2.52 apart, well over a diameter.
        float x = -24 + 4.0f * static_cast<float>(i % 12) + 0.37f * static_cast<float>(i % 5);
        float z = -24 + 4.0f * static_cast<float>(i / 12) - 0.21f * static_cast<float>(i % 3);
        coins.push_back(&coin({x, table[i].height, z}, Quat::fromEuler(table[i].euler)));
    }
    seconds(8);
    for (std::size_t i = 0; i < coins.size(); ++i) {
        SCOPED_TRACE("height " + std::to_string(table[i].height) + " angles " +
                     std::to_string(table[i].euler.x) + "," + std::to_string(table[i].euler.y) + "," +
                     std::to_string(table[i].euler.z));
        Vec3 p = coins[i]->position();
        ASSERT_GT(p.y, 0.0f) << "tunnelled";
        EXPECT_NEAR(p.y, kRestY, 0.01f);
        EXPECT_LT(tilt(*coins[i]), 3.0f);
    }
}

// The rim is the hardest way to land, as little of the coin meets the ground at once. With a
// gravity of 9.81 a fall of about 7.5 units ends near 12 units a second, or 0.24 a step, which is
// more than the coin's thickness.
TEST_F(PhysicsTest, EdgeFirstDropsFromEightUnitsNeverTunnel) {
    ground({60, 0.5f, 60});
    std::vector<GameObject*> coins;
    for (int i = 0; i < 40; ++i) {
        float yaw = 9.0f * static_cast<float>(i);
        // 90 degrees puts the coin's axis level; the lean adds 0, 2, 4, 6 or 8 degrees, so both
        // exact and slightly tilted rim landings occur. The yaw goes round in steps of 9 degrees,
        // from 0 to 351.
        float lean = static_cast<float>(i % 5) * 2.0f;
        coins.push_back(
            &coin({-24 + 4.0f * static_cast<float>(i % 12), 8, -20 + 5.0f * static_cast<float>(i / 12)},
                  Quat::fromEuler({90 + lean, yaw, 0})));
    }
    // Only the height is checked after this, not the tilt: a coin that landed on its rim may still
    // be rolling.
    seconds(4);
    for (auto* c : coins) EXPECT_GT(c->position().y, 0.0f) << "tunnelled at x " << c->position().x;
}

TEST_F(PhysicsTest, ACoinSunkIntoTheGroundIsPushedOutOnlyBeyondTheSlop) {
    // The push-out is speed the coin keeps; within the slop the contact only holds it.
    struct Case {
        float depth, slop;
    };
    for (const Case& c : {Case{0.002f, 0.003f}, Case{0.002f, 0}, Case{0.01f, 0.003f}}) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", slop " << c.slop);
        PhysicsSettings settings;
        settings.contactSlop = c.slop;
        freshGround(settings);
        GameObject& sunk = coin({0, kRestY - c.depth, 0});
        steps(1);
        // Only the depth beyond the slop is turned into speed, a contactRecovery share of it per
        // step. Depth 0.01 with slop 0.003 leaves 0.007, so the coin should rise at 0.35 *
        // contactRecovery; depth 0.002 with the same slop is clamped to 0. The speed is read after
        // a single step, while the depth is still the one set up here.
        float expected = std::max(0.0f, c.depth - c.slop) * settings.contactRecovery / kStep;
        EXPECT_NEAR(sunk.getComponent<Rigidbody>()->velocity().y, expected, 0.003f);
    }
}

TEST_F(PhysicsTest, ACoinPressedDeepIntoTheBoardIsPushedOutOfTheExcessInOneStepWithoutSpeed) {
    // A pile presses coins into walls faster than a share of the depth a step pushes out.
    struct Case {
        float depth, maxFixedDepth, rise;
    };
    const float share = PhysicsSettings{}.contactRecovery;
    // Depth beyond maxFixedDepth goes at once: 0.08 - 0.05 gives a rise of 0.03, and 0.12 - 0.05
    // gives 0.07. The last case shows that a maxFixedDepth of 0 turns this off, leaving just the
    // usual share of the depth.
    for (const Case& c :
         {Case{0.08f, 0.05f, 0.03f}, Case{0.12f, 0.05f, 0.07f}, Case{0.08f, 0, 0.08f * share}}) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", beyond " << c.maxFixedDepth);
        PhysicsSettings settings;
        settings.maxFixedDepth = c.maxFixedDepth;
        freshGround(settings);
        GameObject& sunk = coin({0, kRestY - c.depth, 0});
        // The contact gathers its points over the first step.
        steps(2);
        EXPECT_NEAR(sunk.position().y - (kRestY - c.depth), c.rise, 0.005f);
        EXPECT_LT(sunk.getComponent<Rigidbody>()->velocity().y, 0.05f) << "pushed out, not thrown";
    }
}

TEST_F(PhysicsTest, DepthBetweenCoinsIsPushedOutWithTheirFrictionButANewcomerComesOutWithoutSpeed) {
    // Bullet's split pass pushes deep contacts out along the normal, with no friction: in a pile,
    // coins pushed out over tilted neighbours slide and the pile creeps. Depth between two moving
    // bodies goes to the velocity solve instead; a body just added (placed inside another) still
    // comes out without speed.
    struct Case {
        bool splitBetweenBodies;
        int newcomerSteps;
        bool risesWithSpeed;
    };
    constexpr float kDepth = 0.06f;  // deeper than Bullet's split threshold of 4 cm
    // With newcomerSteps at 0 the sunk coin counts as an ordinary body, so its depth goes through
    // the velocity solve and it gains speed. At 25 it is still a newcomer during both steps below
    // and gains none. The last case turns the split pass on between bodies, which gives no speed
    // even without a newcomer period.
    for (const Case& c : {Case{false, 0, true}, Case{false, 25, false}, Case{true, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "split between bodies " << c.splitBetweenBodies
                                        << ", newcomer for " << c.newcomerSteps);
        PhysicsSettings settings;
        settings.splitBetweenBodies = c.splitBetweenBodies;
        settings.newcomerSteps = c.newcomerSteps;
        freshGround(settings);
        coin({0, kRestY, 0}, {}, "below");
        GameObject& sunk = coin({0, kRestY + kCoinThickness - kDepth, 0}, {}, "sunk");
        steps(2);
        float rise = sunk.getComponent<Rigidbody>()->velocity().y;
        if (c.risesWithSpeed)
            EXPECT_GT(rise, 0.2f);
        else
            EXPECT_LT(rise, 0.05f);
        // Checked in all three cases, so that a low speed can't simply mean that nothing pushed
        // the coin. It starts at 0.075 + 0.15 - 0.06 = 0.165 and must be above 0.17 after two
        // steps.
        EXPECT_GT(sunk.position().y, kRestY + kCoinThickness - kDepth + 0.005f) << "on its way out";
    }
}

TEST_F(PhysicsTest, CoinsDroppedIntoOneAnotherComeApartInTheAir) {
    // Coins dropped in a clump, or one after another at the same spot, start inside one another:
    // they must come apart and fall, not hang there fused.
    struct Case {
        const char* name;
        Vec3 step;
        int stepsApart;
    };
    // The clump appears all at once, each coin 0.02 aside and 0.03 above the last, far less than
    // the thickness of 0.15. In the other case each coin appears three steps after the one before,
    // which has hardly fallen by then.
    for (const Case& c : {Case{"clump", {0.02f, 0.03f, 0}, 0}, Case{"same spot", {0, 0, 0}, 3}}) {
        SCOPED_TRACE(c.name);
        freshGround();
        std::vector<GameObject*> dropped;
        for (int i = 0; i < 8; ++i) {
            dropped.push_back(&coin(Vec3{0, 3, 0} + c.step * static_cast<float>(i)));
            steps(c.stepsApart);
        }
        steps(20);
        float closest = 1e9f, highest = 0;
        for (std::size_t i = 0; i < dropped.size(); ++i) {
            highest = std::max(highest, dropped[i]->position().y);
            for (std::size_t j = i + 1; j < dropped.size(); ++j)
                closest = std::min(closest, (dropped[i]->position() - dropped[j]->position()).length());
        }
        EXPECT_LT(highest, 2.9f) << "falling";
        // Two coins that don't overlap can't have their centres closer than one thickness, the
        // distance when they lie face to face. The 0.02 allows for a small remaining overlap.
        EXPECT_GT(closest, kCoinThickness - 0.02f);
    }
}

TEST_F(PhysicsTest, AStackOfFiveCoinsStaysAStack) {
    ground();
    std::vector<GameObject*> stack;
    // Coins start exactly touching, each turned 37 degrees further about the vertical, so the
    // stack doesn't depend on the shapes lining up. The turn doesn't affect tilt().
    for (int i = 0; i < 5; ++i)
        stack.push_back(&coin({1, kRestY + kCoinThickness * static_cast<float>(i), -1},
                              Quat::fromEuler({0, 37.0f * static_cast<float>(i), 0})));
    float worstTilt = 0, worstDrift = 0;
    // The worst values are gathered over every step for five seconds, so a stack that sways and
    // then settles again still fails.
    for (int s = 0; s < 250; ++s) {
        steps(1);
        for (auto* c : stack) {
            worstTilt = std::max(worstTilt, tilt(*c));
            worstDrift = std::max(worstDrift, std::hypot(c->position().x - 1, c->position().z + 1));
        }
    }
    EXPECT_LT(worstTilt, 3.0f);
    EXPECT_LT(worstDrift, 0.05f);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(stack[i]->position().y, kRestY + kCoinThickness * i, 0.02f);
    EXPECT_EQ(physics().stats().awakeBodies, 0) << "a still stack goes to sleep";
}

TEST_F(PhysicsTest, RollingFrictionIsSolvedOnlyWhereACoinTouchesTheBoardOnItsRim) {
    // A coin lying on a face is held against rolling by its points; on its rim it needs the rows.
    struct Case {
        const char* name;
        Vec3 euler;
        float y;
        int steps;
        bool rolling;
    };
    const float r = kCoinDiameter / 2, h = kCoinThickness / 2;
    // For the third case: the centre of a coin standing on its lowest rim point is r * sin(lean) +
    // h * cos(lean) high, here 0.25 + 0.065 = 0.315. The 0.002 taken off makes it touch from the
    // first step, and it gets only that one step because it then starts to fall over.
    const float lean = 30 * kDegToRad;
    for (const Case& c :
         {Case{"lying", {0, 20, 0}, kRestY, 10, false}, Case{"upright on its rim", {90, 0, 0}, r, 10, true},
          Case{"leaning on one rim point",
               {30, 0, 0},
               r * std::sin(lean) + h * std::cos(lean) - 0.002f,
               1,
               true}}) {
        SCOPED_TRACE(c.name);
        freshGround();
        coin({0, c.y, 0}, Quat::fromEuler(c.euler));
        steps(c.steps);
        PhysicsWorld::Stats st = physics().stats();
        // Without this, a coin that misses the ground would pass the lying case, as it has no
        // rolling rows either.
        ASSERT_GT(st.contactRows, 0) << "touches the ground";
        EXPECT_EQ(st.rollingRows > 0, c.rolling) << st.rollingRows << " rolling rows";
    }
    // Between coins the pile's own friction stops the roll.
    freshGround();
    coin({0, kRestY, 0});
    coin({0.2f, kRestY + kCoinThickness, 0}, Quat::fromEuler({0, 40, 0}));
    steps(10);
    EXPECT_EQ(physics().stats().rollingRows, 0);
}

// --- triggers, layers, contacts ----------------------------------------------------------

TEST_F(PhysicsTest, ATallPileShovedAgainstAWallKeepsEveryCoinOnTheBoard) {
    // Ten layers squeezed between a kinematic pusher and a wall: the load that pressed coins
    // through the floor and shot them over the walls.
    PhysicsMaterial slippery{0.05f, 0, 0, CombineMode::Minimum, CombineMode::Minimum};
    auto wall = [&](Vec3 at, Vec3 size) {
        GameObject& w = scene().createObject("wall");
        w.setPosition(at);
        w.addComponent<Collider>(ColliderShape::Box, size).setMaterial(slippery);
    };
    // The floor's top is at y 0. The walls' inner faces are at x -2.5 and 2.5 and at z 2.5 and -3,
    // and they end at y 3.
    wall({0, -0.25f, 0}, {6, 0.5f, 6});
    wall({-2.75f, 1.5f, 0}, {0.5f, 3, 6});
    wall({2.75f, 1.5f, 0}, {0.5f, 3, 6});
    wall({0, 1.5f, 2.75f}, {6, 3, 0.5f});
    wall({0, 1.5f, -3.25f}, {6, 3, 0.5f});
    auto& pusher = scene().createObject("pusher");
    pusher.setPosition({0, 1.5f, -2.5f});
    // The second argument makes the body kinematic: it goes where setPosition puts it and coins
    // can't push it back. Its box is 5 wide, the full distance between the side walls, so there is
    // no gap beside it.
    pusher.addComponent<Rigidbody>(10.0f, true);
    pusher.addComponent<Collider>(ColliderShape::Box, Vec3{5, 3, 1}).setMaterial(slippery);
    std::vector<GameObject*> coins;
    // Ten layers of 4 by 4 coins, 160 in all. Coins in a layer are 1.05 apart, just over a
    // diameter, and layers 0.17 apart, just over a thickness. Odd layers are shifted by 0.3 so
    // that coins overlap those beneath instead of standing in neat columns.
    for (int layer = 0; layer < 10; ++layer)
        for (int i = 0; i < 16; ++i) {
            float stagger = (layer % 2) * 0.3f;
            Vec3 at{-1.8f + static_cast<float>(i % 4) * 1.05f + stagger,
                    kRestY + static_cast<float>(layer) * 0.17f,
                    -1.2f + static_cast<float>(i / 4) * 1.05f + stagger};
            coins.push_back(
                &coin(at, Quat::fromEuler({static_cast<float>(i % 5), static_cast<float>(i * 37), 0})));
        }
    int below = 0, outside = 0;
    for (int s = 0; s < 500; ++s) {
        // A smooth stroke that starts at rest: z runs from -2.5 to -1.3 and back in about 4.2
        // seconds, so the 10 seconds hold more than two full strokes. The pusher's front face,
        // half a unit ahead, moves from -2 to -0.8.
        float z = -2.5f + 1.2f * (1 - std::cos(static_cast<float>(s) * kStep * 1.5f)) * 0.5f;
        pusher.setPosition({0, 1.5f, z});
        steps(1);
        // Samples every tenth step, so both counters count sightings, not coins: one coin that
        // stays outside is counted again each time.
        if (s % 10) continue;
        for (auto* c : coins) {
            Vec3 p = c->position();
            if (p.y < 0) ++below;
            if (std::fabs(p.x) > 2.5f || std::fabs(p.z) > 3 || p.y > 3) ++outside;
        }
    }
    EXPECT_EQ(below, 0);
    EXPECT_EQ(outside, 0);
}

// The gate fills y 1 to 2, so a coin dropped from 3 has to cross it. Comparing whole lists shows
// that the coin met the ground exactly once and that the gate appears in neither side's log.
TEST_F(PhysicsTest, ATriggerLetsACoinThroughWithoutAContact) {
    auto& g = ground();
    auto& groundLog = g.addComponent<ContactLog>();
    auto& gate = scene().createObject("gate");
    gate.setPosition({0, 1.5f, 0});
    gate.addComponent<Collider>(ColliderShape::Box, Vec3{4, 1, 4}, true);
    auto& gateLog = gate.addComponent<ContactLog>();
    auto& c = coin({0, 3, 0});
    auto& coinLog = c.addComponent<ContactLog>();
    seconds(2);
    EXPECT_NEAR(c.position().y, kRestY, 0.01f);
    EXPECT_TRUE(gateLog.others.empty());
    EXPECT_EQ(coinLog.others, std::vector<std::string>{"ground"});
    EXPECT_EQ(groundLog.others, std::vector<std::string>{"coin"});
}

TEST_F(PhysicsTest, IgnoredLayerPairsPassThroughEachOther) {
    ground();
    auto& shelf = scene().createObject("shelf");
    shelf.setPosition({0, 1, 0});
    shelf.setLayer(8);
    shelf.addComponent<Collider>(ColliderShape::Box, Vec3{4, 0.2f, 4});
    auto& onShelf = coin({-1, 2, 0}, {}, "stopped");
    // The helper put this coin on layer 2; moving it to layer 0 takes it out of the pair ignored
    // below, so the shelf stops it.
    onShelf.setLayer(0);
    physics().ignoreLayerCollision(8, 2);
    // Asked in the opposite order to the call above, as an ignored pair holds both ways.
    EXPECT_FALSE(physics().layersCollide(2, 8));
    EXPECT_TRUE(physics().layersCollide(0, 8));
    auto& through = coin({1, 2, 0}, {}, "through");
    seconds(2);
    // The shelf is 0.2 thick around y 1, so its top is at 1.1 and the coin rests at 1.175.
    EXPECT_NEAR(onShelf.position().y, 1.1f + kRestY, 0.01f);
    EXPECT_NEAR(through.position().y, kRestY, 0.01f);

    // Changing an object's layer re-filters it at once.
    onShelf.setLayer(2);
    // The coin has been lying on the shelf for a while, so the layer change must also get a
    // resting body moving again, not just filter new contacts.
    seconds(2);
    EXPECT_NEAR(onShelf.position().y, kRestY, 0.01f);
}

TEST_F(PhysicsTest, ContactBeginsOncePerTouchToBothSidesAndAgainAfterSeparating) {
    auto& g = ground();
    auto& groundLog = g.addComponent<ContactLog>();
    auto& c = coin({0, 1, 0});
    auto& coinLog = c.addComponent<ContactLog>();
    seconds(3);  // lands, settles and rests: points hover around zero distance
    EXPECT_EQ(coinLog.count("ground"), 1);
    EXPECT_EQ(groundLog.count("coin"), 1);

    // Pushed around on the ground, it keeps touching.
    c.getComponent<Rigidbody>()->setVelocity({2, 0, 0});
    seconds(2);
    EXPECT_EQ(coinLog.count("ground"), 1);

    // Lifting the coin a full unit ends the touch, so landing again must count as a second contact
    // on both sides.
    c.setPosition(c.position() + Vec3{0, 1, 0});
    seconds(3);
    EXPECT_EQ(coinLog.count("ground"), 2);
    EXPECT_EQ(groundLog.count("coin"), 2);
}

TEST_F(PhysicsTest, PairsOfObjectsReportOnceEvenWithSeveralColliders) {
    // A static object with two colliders and a body with two child colliders make one pair.
    auto& g = ground();
    // This box shares the ground's centre and height, so the two tops are flush, and its edges at
    // x -1 and 1 lie right under the two spheres. Several collider pairs can therefore touch at
    // once, yet only one report may come out.
    g.addComponent<Collider>(ColliderShape::Box, Vec3{2, 0.5f, 2}).center = {0, 0.0f, 0};
    auto& groundLog = g.addComponent<ContactLog>();
    auto& dumbbell = scene().createObject("dumbbell");
    dumbbell.setPosition({0, 1, 0});
    dumbbell.addComponent<Rigidbody>(2.0f);
    for (float x : {-1.0f, 1.0f}) {
        // The ends have no Rigidbody of their own and so belong to the parent's. The contact must
        // therefore name "dumbbell", not "end".
        auto& end = scene().createObject("end", &dumbbell);
        end.setLocalPosition({x, 0, 0});
        end.addComponent<Collider>(ColliderShape::Sphere, Vec3{0.5f, 0.5f, 0.5f});
    }
    seconds(2);
    EXPECT_EQ(groundLog.others, std::vector<std::string>{"dumbbell"});
    EXPECT_NEAR(dumbbell.position().y, 0.25f, 0.01f);
}

TEST_F(PhysicsTest, RemovedObjectsLeaveTheWorldAndHandlersMayRemove) {
    struct RemoveOnContact : Component {
        void onContact(GameObject&) override { scene().destroy(gameObject()); }
    };
    ground();
    auto& c = coin({0, 0.5f, 0});
    c.addComponent<RemoveOnContact>();
    // The id is taken while the coin exists, because the handler destroys it and the reference
    // can't be used afterwards.
    ObjectId id = c.id();
    seconds(1);
    EXPECT_FALSE(scene().alive(id));
    EXPECT_EQ(physics().stats().bodies, 0);
    // The mask covers all layers so that a coin left behind in the world, on layer 2, would be
    // hit. The ray should reach the ground instead, which has no body.
    EXPECT_FALSE(physics().raycast({{0, 5, 0}, {0, -1, 0}}, 10, kAllLayers)->collider->attachedRigidbody());
}

// The world keeps its bodies and static colliders in lists that each knows its place in; removal
// moves the last into the gap. Whatever order they leave in, the rest stay found (the sanitizer
// build also asserts every place on the way).
TEST_F(PhysicsTest, ObjectsLeavingInAnyOrderLeaveTheOthersInTheWorld) {
    ground({40, 0.5f, 8});
    std::vector<GameObject*> coins, posts;
    for (int i = 0; i < 9; ++i) {
        coins.push_back(&coin({-16.0f + 4.0f * static_cast<float>(i), kRestY, 0}));
        GameObject& post = scene().createObject("post");
        post.setPosition({-16.0f + 4.0f * static_cast<float>(i), 0.5f, 2});
        post.addComponent<Collider>(ColliderShape::Box, Vec3{0.5f, 1, 0.5f});
        posts.push_back(&post);
    }
    auto hits = [&](const GameObject& o) {
        Vec3 at = o.position();
        auto hit = physics().raycast({{at.x, 5, at.z}, {0, -1, 0}}, 10, kAllLayers);
        return hit && hit->object == &o;
    };
    // The first, the last, one from the middle, then every other one, a body and a post at a time;
    // a post is switched off and on again first, which takes it out of the list and back.
    for (int pick : {0, 7, 3, 0, 2, 1}) {
        GameObject* c = coins[static_cast<std::size_t>(pick)];
        GameObject* p = posts[static_cast<std::size_t>(pick)];
        coins.erase(coins.begin() + pick);
        posts.erase(posts.begin() + pick);
        scene().destroy(*c);
        scene().destroy(*p);
        if (!posts.empty()) {
            posts.back()->setActive(false);
            steps(1);
            posts.back()->setActive(true);
        }
        steps(1);
        EXPECT_EQ(physics().stats().bodies, static_cast<int>(coins.size()));
        for (const GameObject* o : coins) EXPECT_TRUE(hits(*o)) << "a coin left the world with another";
        for (const GameObject* o : posts) EXPECT_TRUE(hits(*o)) << "a post left the world with another";
    }
}

// --- pushes ------------------------------------------------------------------------------

TEST_F(PhysicsTest, ForceScalesWithMassAndVelocityChangeDoesNot) {
    physics().setGravity({0, 0, 0});
    auto& light = box({0, 0, 0}, {1, 1, 1}, 1, "light");
    auto& heavy = box({5, 0, 0}, {1, 1, 1}, 4, "heavy");
    steps(1);
    light.getComponent<Rigidbody>()->addForce({10, 0, 0}, ForceMode::Force);
    heavy.getComponent<Rigidbody>()->addForce({10, 0, 0}, ForceMode::Force);
    steps(1);
    // A Force acts over the step, so it is read after one: 10 * 0.02 / 1 = 0.2 for the light box
    // and 10 * 0.02 / 4 = 0.05 for the heavy one.
    EXPECT_NEAR(light.getComponent<Rigidbody>()->velocity().x, 10 * kStep / 1, 1e-4f);
    EXPECT_NEAR(heavy.getComponent<Rigidbody>()->velocity().x, 10 * kStep / 4, 1e-4f);
    light.getComponent<Rigidbody>()->addForce({0, 3, 0}, ForceMode::VelocityChange);
    heavy.getComponent<Rigidbody>()->addForce({0, 3, 0}, ForceMode::VelocityChange);
    // Read without a step in between: a velocity change takes effect at once and is the same for
    // both masses.
    EXPECT_NEAR(light.getComponent<Rigidbody>()->velocity().y, 3, 1e-5f);
    EXPECT_NEAR(heavy.getComponent<Rigidbody>()->velocity().y, 3, 1e-5f);
}

TEST_F(PhysicsTest, ExplosionFallsOffLinearlyAndStopsAtItsRadius) {
    physics().setGravity({0, 0, 0});
    auto& near = box({1, 0, 0}, {0.5f, 0.5f, 0.5f}, 1, "near");
    auto& far = box({3, 0, 0}, {0.5f, 0.5f, 0.5f}, 1, "far");
    auto& outside = box({0, 0, 4.5f}, {0.5f, 0.5f, 0.5f}, 1, "outside");
    steps(1);
    for (auto* o : {&near, &far, &outside})
        o->getComponent<Rigidbody>()->addExplosionForce(8, {0, 0, 0}, 4, 0, ForceMode::VelocityChange);
    // The fall-off uses the distance to the body's centre: 1 of 4 units leaves 8 * 0.75 = 6, and 3
    // of 4 leaves 8 * 0.25 = 2. The third box, at 4.5, lies wholly beyond the radius and must stay
    // at exactly zero.
    EXPECT_NEAR(near.getComponent<Rigidbody>()->velocity().x, 8 * (1 - 1 / 4.0f), 1e-4f);
    EXPECT_NEAR(far.getComponent<Rigidbody>()->velocity().x, 8 * (1 - 3 / 4.0f), 1e-4f);
    EXPECT_EQ(outside.getComponent<Rigidbody>()->velocity(), Vec3{});

    // The upward modifier lowers the centre used for the direction, not the one for the fall-off.
    auto& lifted = box({0, 10, 2}, {0.5f, 0.5f, 0.5f}, 2, "lifted");
    steps(1);
    lifted.getComponent<Rigidbody>()->addExplosionForce(10, {0, 10, 0}, 4, 2, ForceMode::Force);
    steps(1);
    Vec3 v = lifted.getComponent<Rigidbody>()->velocity();
    // The fall-off uses the real centre, 2 units away, so half of the 10 is left. The direction
    // starts 2 units lower, which makes it (0, 2, 2), or about 0.707 each way. With mass 2 the
    // speed is 0.707 * 5 * 0.02 / 2 = 0.035 on both axes.
    float strength = 10 * (1 - 2 / 4.0f);
    Vec3 dir = Vec3{0, 2, 2}.normalized();
    EXPECT_NEAR(v.y, dir.y * strength * kStep / 2, 1e-4f);
    EXPECT_NEAR(v.z, dir.z * strength * kStep / 2, 1e-4f);
}

// --- queries -----------------------------------------------------------------------------

TEST_F(PhysicsTest, SphereOverlapFindsTheCollidersItTouches) {
    auto& g = ground();
    auto& a = box({0, 0.5f, 0}, {1, 1, 1}, 1, "a");
    auto& b = box({2.2f, 0.5f, 0}, {1, 1, 1}, 1, "b");
    auto& zone = scene().createObject("zone");
    zone.setPosition({0, 3, 0});
    auto& trigger = zone.addComponent<Collider>(ColliderShape::Box, Vec3{1, 1, 1}, true);
    // No step has run yet, so the query itself must bring the world up to date with the new
    // objects. The sphere reaches down to y 0.5: it overlaps the first box, whose top is at 1, but
    // not the ground, and the second box starts 1.2 units to the side.
    auto found = physics().overlapSphere({0.5f, 1.5f, 0}, 1.0f);
    EXPECT_EQ(found, std::vector<Collider*>{a.getComponent<Collider>()});
    // Both boxes' facing sides are 0.6 from this centre and the ground is 0.5 below it, all within
    // 0.7.
    found = physics().overlapSphere({1.1f, 0.5f, 0}, 0.7f, kAllLayers);
    EXPECT_EQ(found.size(), 3u) << "both boxes and the ground";
    b.setLayer(5);
    found = physics().overlapSphere({1.1f, 0.5f, 0}, 0.7f, ~(1u << 5));
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(physics().overlapSphere({0, 3, 0}, 0.3f).empty());
    EXPECT_EQ(physics().overlapSphere({0, 3, 0}, 0.3f, kAllLayers, true), std::vector<Collider*>{&trigger});
    (void)g;
}

TEST_F(PhysicsTest, RaysPassLayerTwoAndTriggersAndHitTheBodyBehind) {
    ground();
    auto& behind = box({0, 0.5f, 0}, {1, 1, 1}, 1, "behind");
    auto& piece = coin({0, 3, 0}, {}, "piece");
    // Kinematic, so the piece stays in the ray's path without support. From the top, the ray meets
    // the trigger at 5.5, the coin at 3.075 and the box at 1; each query below lets it stop at a
    // different one.
    piece.getComponent<Rigidbody>()->setKinematic(true);
    auto& zone = scene().createObject("zone");
    zone.setPosition({0, 5, 0});
    auto& trigger = zone.addComponent<Collider>(ColliderShape::Box, Vec3{2, 1, 2}, true);
    Ray down{{0, 10, 0}, {0, -1, 0}};

    auto hit = physics().raycast(down, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &behind);
    EXPECT_EQ(hit->collider, behind.getComponent<Collider>());
    EXPECT_NEAR(hit->distance, 9, 1e-3f);
    EXPECT_NEAR(hit->point.y, 1, 1e-3f);

    hit = physics().raycast(down, 100, kAllLayers);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &piece);
    EXPECT_NEAR(hit->point.y, 3 + kCoinThickness / 2, 1e-3f);

    hit = physics().raycast(down, 100, kAllLayers, true);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, &trigger);

    // A ray of 8.5 from y 10 ends at 1.5, half a unit above the box.
    EXPECT_FALSE(physics().raycast(down, 8.5f)) << "stops at its length";
    EXPECT_FALSE(physics().raycast({{0, 10, 0}, {0, 1, 0}}, 100));
}

TEST_F(PhysicsTest, RayOntoABodyOfSeveralCollidersNamesTheChildHit) {
    auto& body = scene().createObject("body");
    body.setPosition({0, 5, 0});
    auto& rb = body.addComponent<Rigidbody>(1.0f, true);
    auto& left = scene().createObject("left", &body);
    left.setLocalPosition({-2, 0, 0});
    auto& lc = left.addComponent<Collider>(ColliderShape::Box, Vec3{1, 1, 1});
    auto& right = scene().createObject("right", &body);
    right.setLocalPosition({2, 0, 0});
    auto& rc = right.addComponent<Collider>(ColliderShape::Sphere, Vec3{1, 1, 1});
    EXPECT_EQ(lc.attachedRigidbody(), &rb);
    auto hit = physics().raycast({{2, 10, 0}, {0, -1, 0}}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, &rc);
    // The hit names the child that owns the collider, not the parent with the body, although both
    // children move as that one body.
    EXPECT_EQ(hit->object, &right);
    hit = physics().raycast({{-2, 10, 0}, {0, -1, 0}}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, &lc);
    EXPECT_NEAR(lc.bounds().center().x, -2, 1e-4f);
    EXPECT_NEAR(rc.bounds().size().y, 1, 1e-4f);
}

TEST_F(PhysicsTest, BadQueriesAndLayersAreRefusedWithALogLine) {
    EXPECT_FALSE(physics().raycast({{0, 0, 0}, {0, 0, 0}}, 10));
    EXPECT_TRUE(log.contains("Raycast"));
    EXPECT_TRUE(physics().overlapSphere({0, 0, 0}, -1).empty());
    EXPECT_TRUE(log.contains("Sphere overlap"));
    physics().ignoreLayerCollision(3, 40);
    EXPECT_TRUE(log.contains("layers are 0 to 31"));
    // The refused call must leave the table as it was, so layer 40 isn't quietly taken as the
    // highest valid one.
    EXPECT_TRUE(physics().layersCollide(3, 31));
    auto& hull = scene().createObject("flat hull");
    auto& c = hull.addComponent<Collider>(ColliderShape::ConvexHull, Vec3{1, 1, 1});
    // Three points span no volume. They are set after the collider was added, so refresh() has to
    // tell the world, and the complaint is looked for after the next step.
    c.points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    physics().refresh(c);
    steps(1);
    EXPECT_TRUE(log.contains("needs at least four points"));
}

// --- kinematic bodies --------------------------------------------------------------------

TEST_F(PhysicsTest, AKinematicPlateMovedByPositionShovesARowOfCoinsOffTheLedge) {
    // The board's material, as the game gives it to the ground and the pusher.
    PhysicsMaterial board{0.05f, 0, 0, CombineMode::Minimum, CombineMode::Minimum};
    ground({8, 0.5f, 4}, 0, {0, 0, 0}).getComponent<Collider>()->setMaterial(board);  // ledge at x = 4
    auto& floor = ground({30, 0.5f, 30}, -3, {}, "floor");
    auto& floorLog = floor.addComponent<ContactLog>();
    std::vector<GameObject*> row;
    std::vector<ContactLog*> logs;
    for (int i = 0; i < 5; ++i) {
        row.push_back(
            &coin({-1.5f + 1.1f * static_cast<float>(i), kRestY, 0}, {}, "coin" + std::to_string(i)));
        logs.push_back(&row.back()->addComponent<ContactLog>());
    }
    auto& plate = scene().createObject("plate");
    plate.setPosition({-3.5f, 0.3f, 0});
    plate.addComponent<Rigidbody>(10.0f, true);
    plate.addComponent<Collider>(ColliderShape::Box, Vec3{1, 0.6f, 3}).setMaterial(board);
    seconds(1);
    // 1.5 units a second, set every step, until the plate's face reaches the ledge.
    for (int s = 0; s < 250; ++s) {
        Vec3 p = plate.position();
        // Moves 0.03 a step, so the 7 units from -3.5 to 3.5 take about 234 of the 250 steps. The
        // front face is half a unit ahead of the centre and thus stops at x 4, the ledge.
        if (p.x < 3.5f) plate.setPosition(p + Vec3{1.5f * kStep, 0, 0});
        steps(1);
    }
    seconds(2);
    // A coin lying on the lower floor is at -3 + 0.075, so anything above -2.5 has not got down
    // there.
    for (auto* c : row) EXPECT_LT(c->position().y, -2.5f) << c->name() << " still at x " << c->position().x;
    // Tumbling coins may touch the floor more than once; each touches it, or lands on a coin that did.
    for (std::size_t i = 0; i < row.size(); ++i) {
        bool landed = floorLog.count(row[i]->name()) >= 1;
        for (auto* other : row)
            if (other != row[i] && floorLog.count(other->name()) >= 1 && logs[i]->count(other->name()) >= 1)
                landed = true;
        EXPECT_TRUE(landed) << row[i]->name();
    }
    EXPECT_NEAR(plate.position().y, 0.3f, 1e-5f) << "the plate goes only where it is put";
}

TEST_F(PhysicsTest, KinematicBodiesNeverSleepAndKeepTheCoinsTheyPushAwake) {
    ground();
    auto& c = coin({0, kRestY, 0});
    auto& plate = scene().createObject("plate");
    plate.setPosition({-2, 0.3f, 0});
    auto& rb = plate.addComponent<Rigidbody>(1.0f, true);
    plate.addComponent<Collider>(ColliderShape::Box, Vec3{1, 0.6f, 3});
    seconds(4);
    EXPECT_FALSE(rb.isSleeping());
    EXPECT_TRUE(c.getComponent<Rigidbody>()->isSleeping());
    for (int s = 0; s < 200; ++s) {
        plate.setPosition(plate.position() + Vec3{0.5f * kStep, 0, 0});
        steps(1);
        // The plate's face starts at -1.5, a unit from the coin's rim, and covers 0.01 a step, so
        // it arrives after about 100 steps. The coin is checked from shortly after that and must
        // stay awake for as long as it is pushed.
        if (s > 110) {
            EXPECT_FALSE(c.getComponent<Rigidbody>()->isSleeping());
        }
    }
    EXPECT_GT(c.position().x, 0.4f);
}

TEST_F(PhysicsTest, CoinsAgainstAStoppedKinematicPlateSleepAndWakeWhenItMoves) {
    ground();
    auto& plate = scene().createObject("plate");
    plate.setPosition({-1, 0.3f, 0});
    plate.addComponent<Rigidbody>(1.0f, true);
    plate.addComponent<Collider>(ColliderShape::Box, Vec3{1, 0.6f, 3});
    // The plate's face is at -0.5, so the coin's rim starts 0.001 away from it: close enough to be
    // pushed almost at once, without overlapping it.
    auto& c = coin({kCoinDiameter / 2 - 0.5f + 0.001f, kRestY, 0});
    seconds(4);
    EXPECT_TRUE(c.getComponent<Rigidbody>()->isSleeping());
    for (int s = 0; s < 50; ++s) {
        plate.setPosition(plate.position() + Vec3{0.5f * kStep, 0, 0});
        steps(1);
    }
    EXPECT_FALSE(c.getComponent<Rigidbody>()->isSleeping());
    EXPECT_GT(c.position().x, 0.3f);
}

TEST_F(PhysicsTest, APileBesideAMovingPusherSleepsWhereItIsStillAndWakesWhereItIsPushed) {
    ground({30, 0.5f, 8});
    // Two layers from the pusher's reach to far beyond it, the top one bridging the gaps of the
    // bottom one: a single pile, which the pusher's face touches at the front of its stroke.
    std::vector<GameObject*> pile;
    for (int i = 0; i < 12; ++i) {
        pile.push_back(&coin({-1.0f + 1.02f * static_cast<float>(i), kRestY, 0}));
        if (i < 11)
            pile.push_back(
                &coin({-0.49f + 1.02f * static_cast<float>(i), kRestY + kCoinThickness + 0.005f, 0}));
    }
    auto& plate = scene().createObject("plate");
    plate.setPosition({-2.5f, 0.3f, 0});
    plate.addComponent<Rigidbody>(10.0f, true);
    plate.addComponent<Collider>(ColliderShape::Box, Vec3{1, 0.6f, 3});
    auto face = [&] { return plate.position().x + 0.5f; };
    // Moves the plate back and forth between two x positions, stepping once per move. When a move
    // would pass a limit, the speed is reversed and the position clamped, so the plate stays on
    // the limit for that step and turns on the next.
    auto stroke = [&](float seconds, float speed, float from, float to) {
        for (int s = 0; s < static_cast<int>(std::lround(seconds / kStep)); ++s) {
            Vec3 p = plate.position();
            float x = p.x + speed * kStep;
            if (x > to || x < from) speed = -speed;
            plate.setPosition({std::clamp(x, from, to), p.y, p.z});
            steps(1);
        }
        return speed;
    };
    // Strokes that nudge the first coins a little each time.
    stroke(6, 0.5f, -2.8f, -1.85f);
    int farAsleep = 0, far = 0;
    // Beyond x 3 lie 15 of the 23 coins, 8 from the bottom layer and 7 from the top.
    for (auto* c : pile)
        if (c->position().x > 3) {
            ++far;
            farAsleep += c->getComponent<Rigidbody>()->isSleeping();
        }
    EXPECT_EQ(farAsleep, far) << "the still end of the pile sleeps while the pusher moves";

    // A long push: what is in front of the face wakes and moves; nothing stays asleep inside it.
    std::vector<float> before;
    for (auto* c : pile) before.push_back(c->position().x);
    // 300 steps of 0.01 cover 3 units. Even from the furthest point of the first strokes, -1.85,
    // that ends at 1.15, so the plate moves forward all the time and never turns at 1.2.
    stroke(6, 0.5f, -2.8f, 1.2f);
    for (std::size_t i = 0; i < pile.size(); ++i) {
        float x = pile[i]->position().x;
        EXPECT_GT(x - kCoinDiameter / 2, face() - 0.05f) << "coin " << i << " inside the pusher's face";
        if (before[i] < 1.0f) {
            EXPECT_GT(x, before[i] + 0.3f) << "coin " << i << " was not pushed";
        }
    }

    // Nothing sleeps in mid-air: woken up, no coin falls.
    seconds(3);
    std::vector<float> heights;
    for (auto* c : pile) heights.push_back(c->position().y);
    // Setting a zero velocity wakes the coins without pushing them, so any drop that follows is
    // due to missing support.
    for (auto* c : pile) c->getComponent<Rigidbody>()->setVelocity({});
    seconds(1);
    for (std::size_t i = 0; i < pile.size(); ++i)
        EXPECT_NEAR(pile[i]->position().y, heights[i], 0.02f) << "coin " << i << " was held in the air";
}

TEST_F(PhysicsTest, QueriesBetweenStepsChangeNothingAPushedPileDoes) {
    // Replays depend on it: a query syncs the world, and a pusher that stands still between a step
    // and a query must not be put to rest as if it had stood still over a step.
    auto play = [this](bool query) {
        freshGround();
        std::vector<GameObject*> pile;
        for (int i = 0; i < 6; ++i)
            pile.push_back(
                &coin({-0.4f + 0.3f * static_cast<float>(i % 3), kRestY + 0.16f * static_cast<float>(i), 0}));
        auto& plate = scene().createObject("plate");
        plate.setPosition({-2, 0.3f, 0});
        plate.addComponent<Rigidbody>(1.0f, true);
        auto& face = plate.addComponent<Collider>(ColliderShape::Box, Vec3{1, 0.6f, 3});
        std::vector<float> out;
        for (int s = 0; s < 150; ++s) {
            // The plate pauses on every fourth step, which gives the queries a still pusher in the
            // middle of a push. It makes 112 moves of 0.02, or 2.24 units in all.
            if (s % 4 != 0) plate.setPosition(plate.position() + Vec3{kStep, 0, 0});
            // Queries run both between the move and the step and after the step, so the world is
            // synced at moments the quiet run doesn't have.
            if (query) {
                (void)face.bounds();
                (void)physics().raycast({{0, 5, 0}, {0, -1, 0}}, 10);
            }
            steps(1);
            if (query) (void)face.bounds();
        }
        for (const GameObject* c : pile)
            for (float v : {c->position().x, c->position().y, c->position().z, c->rotation().w})
                out.push_back(v);
        return out;
    };
    const std::vector<float> quiet = play(false);
    // Compared without tolerance: the two runs must agree in every float, because a small
    // difference would grow in a longer replay.
    EXPECT_EQ(play(true), quiet);
    // The first value is the x of the first coin, which started at -0.4. Without this check the
    // runs could agree simply because nothing was touched.
    EXPECT_GT(quiet[0], -0.3f) << "the plate pushed the pile";
}

TEST_F(PhysicsTest, BodiesSwitchBetweenKinematicAndSimulated) {
    ground();
    auto& b = box({0, 3, 0}, {1, 1, 1}, 1);
    auto& rb = *b.getComponent<Rigidbody>();
    rb.setKinematic(true);
    seconds(1);
    EXPECT_NEAR(b.position().y, 3, 1e-5f);
    rb.setKinematic(false);
    seconds(0.3f);
    EXPECT_LT(b.position().y, 2.8f);
    rb.setKinematic(true);
    // Turning the body kinematic in mid-fall must stop it right there, so its height now is the
    // one it has to hold.
    float held = b.position().y;
    seconds(0.5f);
    EXPECT_NEAR(b.position().y, held, 1e-5f);
    rb.setKinematic(false);
    seconds(2);
    EXPECT_NEAR(b.position().y, 0.5f, 0.01f);
    EXPECT_TRUE(rb.isSleeping() || rb.velocity().length() < 0.05f);
}

TEST_F(PhysicsTest, PiecesCreatedKinematicFallOnceSetFree) {
    struct FreeOnStart : Component {
        void awake() override { getComponent<Rigidbody>()->setKinematic(true); }
        // Runs after awake() has made the body kinematic. The check between instantiate() and the
        // first step below relies on start() not having run by then.
        void start() override { getComponent<Rigidbody>()->setKinematic(false); }
    };
    ground();
    Template tpl;
    tpl.name = "piece";
    tpl.build = [](GameObject& root) {
        root.addComponent<Rigidbody>(1.0f).continuousCollision = true;
        addCoinCollider(root, kCoinDiameter, kCoinThickness);
        root.addComponent<FreeOnStart>();
    };
    auto& p = scene().instantiate(tpl, {0, 2, 0}, Quat{});
    EXPECT_TRUE(p.getComponent<Rigidbody>()->isKinematic());
    seconds(2);
    EXPECT_NEAR(p.position().y, kRestY, 0.01f);
}

// A sleeper whose support goes away without anything moving against it: the layer change
// re-adds it, the rescale rebuilds the coin under it. Asleep with nothing awake to hold its island
// open, it must still fall.
TEST_F(PhysicsTest, ASleeperWhoseSupportGoesFalls) {
    struct Case {
        const char* what;
        bool layerChange;
    };
    for (const Case& k : {Case{"layer change", true}, Case{"rescale under it", false}}) {
        SCOPED_TRACE(k.what);
        freshGround();
        auto& shelf = ground({4, 0.2f, 4}, 1.0f, {}, "shelf");
        shelf.setLayer(8);
        auto& under = coin({0, 1 + kRestY, 0}, {}, "under");
        auto& top = coin({0, 1 + kRestY + kCoinThickness, 0}, {}, "top");
        seconds(5);
        ASSERT_TRUE(top.getComponent<Rigidbody>()->isSleeping());
        ASSERT_TRUE(under.getComponent<Rigidbody>()->isSleeping());
        if (k.layerChange) {
            physics().ignoreLayerCollision(8, 3);
            under.setLayer(3);
            top.setLayer(3);
        } else {
            under.setLocalScale({0.5f, 0.5f, 0.5f});
        }
        seconds(2);
        if (k.layerChange) {
            EXPECT_NEAR(under.position().y, kRestY, 0.01f) << "through the shelf to the ground";
            EXPECT_NEAR(top.position().y, kRestY + kCoinThickness, 0.01f);
        } else {
            EXPECT_NEAR(under.position().y, 1 + kRestY / 2, 0.01f);
            EXPECT_NEAR(top.position().y, 1 + kRestY + kCoinThickness / 2, 0.01f) << "onto the smaller coin";
        }
    }
}

// A coin wobbling down onto its face turns slowly enough for its island's sleep; however short
// the sleep time, it must lie down before it sleeps.
TEST_F(PhysicsTest, ALoneCoinWobblingOntoItsFaceSleepsLyingFlat) {
    PhysicsSettings quick;
    quick.sleepTime = 1.0f;
    freshGround(quick);
    auto& c = coin({0, 8, 0}, Quat::fromEuler({50, 0, 20}));
    c.setLocalScale({2, 2, 2});
    seconds(8);
    EXPECT_TRUE(c.getComponent<Rigidbody>()->isSleeping());
    EXPECT_NEAR(c.position().y, kCoinThickness, 0.01f);
    EXPECT_LT(tilt(c), 1.0f);
}

// --- scale and materials -----------------------------------------------------------------

TEST_F(PhysicsTest, ScalingACoinGrowsItsShape) {
    ground();
    auto& c = coin({0, kRestY, 0});
    seconds(1);
    Bounds before = c.getComponent<Collider>()->bounds();
    EXPECT_NEAR(before.size().x, 1, 1e-3f);
    EXPECT_NEAR(before.size().y, kCoinThickness, 1e-3f);
    // The centre is still at 0.075 while half the thickness is now 0.15, so the grown coin begins
    // 0.075 deep in the ground and has to be pushed up. The bounds are read before any step and
    // must already show the new size.
    c.setLocalScale({2, 2, 2});
    Bounds after = c.getComponent<Collider>()->bounds();
    EXPECT_NEAR(after.size().x, 2 * before.size().x, 1e-3f);
    EXPECT_NEAR(after.size().y, 2 * before.size().y, 1e-3f);
    seconds(2);
    EXPECT_NEAR(c.position().y, kCoinThickness, 0.01f) << "rests on its doubled thickness";
    EXPECT_LT(tilt(c), 3.0f);
    // A doubled coin is still dropped without tunnelling.
    c.setPosition({0, 8, 0});
    c.setRotation(Quat::fromEuler({50, 0, 20}));
    // A doubled coin dropped on its rim rolls on it for a few seconds before it lies down.
    seconds(6);
    EXPECT_NEAR(c.position().y, kCoinThickness, 0.01f);
}

TEST_F(PhysicsTest, StaticCollidersFollowTheirObjectWhenMovedOrScaled) {
    ground();
    auto& lift = ground({2, 0.5f, 2}, 0.5f, {4, 0, 0}, "lift");
    auto& c = coin({4, 0.5f + kRestY, 0});
    seconds(3);
    ASSERT_TRUE(c.getComponent<Rigidbody>()->isSleeping());
    // Raised by position, as the walls are; the sleeping coin on it wakes and rides up.
    for (int s = 0; s < 50; ++s) {
        // 50 moves of 0.02 raise the block by one unit, taking its top from 0.5 to 1.5.
        lift.setPosition(lift.position() + Vec3{0, 0.02f, 0});
        steps(1);
    }
    seconds(1);
    EXPECT_NEAR(c.position().y, 1.5f + kRestY, 0.01f);

    Collider& block = *lift.getComponent<Collider>();
    EXPECT_NEAR(block.bounds().size().y, 0.5f, 1e-3f);
    // The block grows around its centre at 1.25: its height becomes 1 and its top goes from 1.5 to
    // 1.75. That puts it 0.25 into the space of the coin, which must come out on top.
    lift.setLocalScale({1, 2, 1});
    EXPECT_NEAR(block.bounds().size().y, 1.0f, 1e-3f);
    EXPECT_NEAR(block.bounds().max.y, 1.75f, 1e-3f);
    seconds(1);
    EXPECT_NEAR(c.position().y, 1.75f + kRestY, 0.01f);
}

// --- the solver ---------------------------------------------------------------------------

// Slides its object along +z at a fixed speed for a time, by position, as the board's pusher moves.
struct Plate : Component {
    float speed = 0.5f, seconds = 1.0f, t = 0;
    void fixedUpdate() override {
        if (t >= seconds) return;
        float dt = time().deltaTime;
        t += dt;
        gameObject().setPosition(gameObject().position() + Vec3{0, 0, speed * dt});
    }
};

// A small scene, built around `at`; its coins are named for the comparison.
struct SolverScene {
    const char* name;
    void (*build)(PhysicsTest& t, Vec3 at);
};

// Rows four at a time give the same resting poses as Bullet's rows one by one. Each scene is laid
// out four times over, far apart, so that its rows have partners to share a group with.
TEST_F(PhysicsTest, RowsSolvedFourAtATimeRestWhereBulletsRowsRest) {
    const SolverScene scenes[] = {
        {"a coin on the floor",
         [](PhysicsTest& t, Vec3 at) {
             t.coin(at + Vec3{0, 0.4f, 0}, Quat::fromEuler({12, 30, 0}));
         }},
        {"a stack of three",
         [](PhysicsTest& t, Vec3 at) {
             for (int i = 0; i < 3; ++i)
                 t.coin(at + Vec3{0.03f * static_cast<float>(i), kRestY + 0.16f * static_cast<float>(i), 0});
         }},
        {"a coin against a wall",
         [](PhysicsTest& t, Vec3 at) {
             t.ground({0.5f, 1, 3}, 1, at + Vec3{1.2f, 0, 0}, "wall");
             t.coin(at + Vec3{0, kRestY, 0}).getComponent<Rigidbody>()->setVelocity({1.5f, 0, 0});
         }},
        {"a pair pushed by the plate",
         [](PhysicsTest& t, Vec3 at) {
             GameObject& plate = t.scene().createObject("plate");
             plate.setPosition(at + Vec3{0, 0.3f, -1.0f});
             plate.addComponent<Rigidbody>(1.0f, true);
             plate.addComponent<Collider>(ColliderShape::Box, Vec3{2, 0.6f, 0.4f});
             plate.addComponent<Plate>();
             t.coin(at + Vec3{0, kRestY, 0});
             t.coin(at + Vec3{0.1f, kRestY, 1.05f});
         }},
        {"a coin sliding over another, each copy at its own speed",
         [](PhysicsTest& t, Vec3 at) {
             const float copy = (at.x + 22.5f) / 15.0f;
             t.coin(at + Vec3{0, kRestY, 0});
             t.coin(at + Vec3{-0.1f, kRestY + 0.16f, 0})
                 .getComponent<Rigidbody>()
                 ->setVelocity({0.4f + 0.2f * copy, 0, 0.1f});
         }},
    };
    // Each scene with one friction row a contact and with two: the groups follow them differently.
    std::vector<std::pair<const SolverScene*, bool>> cases;
    for (bool twoDirections : {false, true})
        for (const SolverScene& sc : scenes) cases.emplace_back(&sc, twoDirections);
    for (const auto& [layout, twoDirections] : cases) {
        const SolverScene& sc = *layout;
        SCOPED_TRACE(std::string(sc.name) + (twoDirections ? ", two friction rows" : ""));
        std::vector<std::vector<Vec3>> positions;
        std::vector<std::vector<float>> tilts;
        for (bool four : {false, true}) {
            PhysicsSettings settings;
            settings.fourRowsAtOnce = four;
            settings.groupFromRows = 0;
            settings.twoFrictionDirections = twoDirections;
            freshGround(settings);
            ground({60, 0.5f, 8});
            for (int copy = 0; copy < 4; ++copy)
                sc.build(*this, {-22.5f + 15.0f * static_cast<float>(copy), 0, 0});
            seconds(2);
            std::vector<Vec3>& p = positions.emplace_back();
            std::vector<float>& a = tilts.emplace_back();
            for (GameObject* o : scene().objects()) {
                if (o->name() != "coin") continue;
                p.push_back(o->position());
                a.push_back(tilt(*o));
            }
        }
        ASSERT_FALSE(positions[0].empty());
        ASSERT_EQ(positions[0].size(), positions[1].size());
        for (std::size_t i = 0; i < positions[0].size(); ++i) {
            // A hundredth of a coin: the stack's coins slide on one another a few millimetres either way.
            EXPECT_LT(distance(positions[0][i], positions[1][i]), 0.01f) << "coin " << i;
            EXPECT_NEAR(tilts[0][i], tilts[1][i], 1.0f) << "coin " << i;
        }
    }
}

// The cases rank the modes: Minimum beats Average, Multiply and Maximum each beat Minimum, and
// Maximum beats Average. For 0.2 and 0.6 they give 0.4 as average, 0.2 as minimum, 0.12 as product
// and 0.6 as maximum.
TEST(CombineTest, TheLaterModeOfTheTwoWins) {
    struct Case {
        CombineMode a, b;
        float expected;
    };
    for (const Case& c : {Case{CombineMode::Average, CombineMode::Average, 0.4f},
                          Case{CombineMode::Average, CombineMode::Minimum, 0.2f},
                          Case{CombineMode::Minimum, CombineMode::Multiply, 0.12f},
                          Case{CombineMode::Maximum, CombineMode::Minimum, 0.6f},
                          Case{CombineMode::Average, CombineMode::Maximum, 0.6f}}) {
        EXPECT_FLOAT_EQ(combine(0.2f, c.a, 0.6f, c.b), c.expected);
        // Swapping the two surfaces must change nothing, since either body of a contact may come
        // first.
        EXPECT_FLOAT_EQ(combine(0.6f, c.b, 0.2f, c.a), c.expected);
    }
}

TEST_F(PhysicsTest, SurfacesCombineFrictionAndBounciness) {
    // Three lanes: the board's slippery Minimum material, the coin's own friction, and a bouncy pad.
    auto& slick = ground({20, 0.5f, 2}, 0, {0, 0, 0}, "slick");
    slick.getComponent<Collider>()->setMaterial({0.05f, 0, 0, CombineMode::Minimum, CombineMode::Minimum});
    auto& rough = ground({20, 0.5f, 2}, 0, {0, 0, 4}, "rough");
    rough.getComponent<Collider>()->setMaterial({1.0f, 1.0f, 0, CombineMode::Maximum, CombineMode::Average});
    auto& pad = ground({2, 0.5f, 2}, 0, {0, 0, -4}, "pad");
    pad.getComponent<Collider>()->setMaterial({0.6f, 0.6f, 1.0f, CombineMode::Average, CombineMode::Maximum});

    auto& onSlick = box({-8, 0.25f, 0}, {0.5f, 0.5f, 0.5f}, 1, "onSlick");
    auto& onRough = box({-8, 0.25f, 4}, {0.5f, 0.5f, 0.5f}, 1, "onRough");
    auto& ball = scene().createObject("ball");
    ball.setPosition({0, 2, -4});
    ball.addComponent<Rigidbody>(1.0f);
    ball.addComponent<Collider>(ColliderShape::Sphere, Vec3{0.5f, 0.5f, 0.5f});
    steps(5);
    onSlick.getComponent<Rigidbody>()->setVelocity({4, 0, 0});
    onRough.getComponent<Rigidbody>()->setVelocity({4, 0, 0});
    float highest = 0;
    bool landed = false;
    for (int s = 0; s < 200; ++s) {
        steps(1);
        if (ball.position().y < 0.4f) landed = true;
        // Heights count only once the ball has been near the pad; otherwise its starting height of
        // 2 would pass as a bounce.
        if (landed) highest = std::max(highest, ball.position().y);
    }
    // From 4 u/s, friction 0.05 slows a box by 0.5 u/s each second; friction 1 stops it within a unit.
    EXPECT_GT(onSlick.position().x, 2.0f);
    EXPECT_LT(onRough.position().x, -6.5f);
    EXPECT_GT(highest, 1.2f) << "a Maximum bounciness of 1 bounces back most of the way";
}

}  // namespace
}  // namespace cp
