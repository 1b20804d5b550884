// The coin routine the world runs against Bullet's own convex algorithm, pose by pose.

#include "platform/physics_coins.hpp"
#include "platform/physics_coin_shape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cp {
namespace {

constexpr float kDiameter = 1.0f;
constexpr float kThickness = 0.15f;
// The skin the world gives a coin of this size.
constexpr float kMargin = 0.015f;
constexpr float kHalf = kThickness / 2;

// Height of a coin's centre above a flat face when its rim, tilted by `degrees`, rests `gap` above it.
float tiltedRestHeight(float degrees, float gap) {
    float t = degrees * kDegToRad;
    float coreRadius = kDiameter / 2 - kMargin, coreHalf = kHalf - kMargin;
    return coreHalf * std::cos(t) + coreRadius * std::sin(t) + kMargin + gap;
}

struct Case {
    std::string name;
    CoinPose a, b;
    /// Set when b is a box of this half size, not a coin.
    std::optional<Vec3> box = std::nullopt;
};

// The ground of a board: a wide slab, its top at y 0.25, with the skin the world gives it.
constexpr Vec3 kSlab{4, 0.25f, 4};
constexpr float kSlabMargin = 0.04f;
constexpr float kSlabTop = 0.25f;

CoinContact probe(const Case& c, CoinRoutine routine) {
    if (c.box) return probeCoinOnBox(kDiameter, kThickness, kMargin, c.a, *c.box, kSlabMargin, c.b, routine);
    return probeCoinPair(kDiameter, kThickness, kMargin, c.a, c.b, routine);
}

Quat tiltX(float degrees) {
    return Quat::fromEuler({degrees, 0, 0});
}

TEST(CoinContactTest, TheGameRoutineAgreesWithBulletsConvexAlgorithm) {
    const CoinPose flat{{0, 0, 0}, {}};
    const Case cases[] = {
        {"flat stack", flat, {{0, kThickness - 0.002f, 0}, {}}},
        {"flat stack within reach", flat, {{0, kThickness + 0.005f, 0}, {}}},
        {"flat stack just apart", flat, {{0, kThickness + 0.02f, 0}, {}}},
        {"flat stack, turned", flat, {{0, kThickness - 0.003f, 0}, Quat::fromEuler({0, 37, 0})}},
        {"flat stack, pressed in", flat, {{0, kThickness - 0.02f, 0}, {}}},
        {"coin below", flat, {{0.1f, -kThickness + 0.002f, 0.1f}, {}}},
        {"offset stack", flat, {{0.6f, kThickness - 0.002f, 0}, {}}},
        {"offset stack, diagonal", flat, {{0.4f, kThickness - 0.001f, -0.45f}, Quat::fromEuler({0, 80, 0})}},
        {"barely overlapping stack", flat, {{0.93f, kThickness - 0.002f, 0}, {}}},
        {"slightly tilted on a face", flat, {{0, kHalf + tiltedRestHeight(1.5f, -0.002f), 0}, tiltX(1.5f)}},
        {"rim on a face at 10 degrees", flat, {{0.1f, kHalf + tiltedRestHeight(10, -0.002f), 0}, tiltX(10)}},
        {"rim on a face at 30 degrees", flat, {{0, kHalf + tiltedRestHeight(30, -0.003f), -0.1f}, tiltX(30)}},
        {"rim on a face at 85 degrees", flat, {{0.1f, kHalf + tiltedRestHeight(85, -0.002f), 0}, tiltX(85)}},
        {"tilted on a face", flat, {{0.1f, kHalf + tiltedRestHeight(20, -0.002f), 0}, tiltX(20)}},
        {"steep on a face", flat, {{0, kHalf + tiltedRestHeight(60, -0.003f), 0.1f}, tiltX(60)}},
        {"tilted just apart", flat, {{0, kHalf + tiltedRestHeight(20, 0.03f), 0}, tiltX(20)}},
        {"tilted just touching", flat, {{0, kHalf + tiltedRestHeight(20, 0.004f), 0}, tiltX(20)}},
        {"edge-on on a face", flat, {{0.2f, kHalf + kDiameter / 2 - 0.002f, 0}, tiltX(90)}},
        {"edge-on beside", flat, {{0, 0, kDiameter / 2 + kHalf - 0.002f}, tiltX(90)}},
        {"rim to rim", flat, {{kDiameter - 0.002f, 0, 0}, {}}},
        {"rim to rim, just apart", flat, {{kDiameter + 0.02f, 0, 0}, {}}},
        {"side by side, overlapping", flat, {{kDiameter - 0.01f, 0, 0.1f}, {}}},
        {"side by side, within reach", flat, {{0, 0, kDiameter + 0.005f}, Quat::fromEuler({0, 40, 0})}},
        {"side by side, higher", flat, {{kDiameter - 0.003f, 0.08f, 0}, {}}},
        {"side by side, leaning in", flat, {{kDiameter - 0.002f, 0, 0}, Quat::fromEuler({0, 0, 4})}},
        {"side by side, leaning out", flat, {{kDiameter - 0.002f, 0, 0}, Quat::fromEuler({0, 0, -4})}},
        {"side by side, skewed", flat, {{0.3f, 0.01f, 0.951f}, Quat::fromEuler({1.5f, 50, 1})}},
        {"side by side, edges meet", flat, {{kDiameter - 0.01f, kThickness + 0.005f, 0}, {}}},
        {"rim to rim, tilted", flat, {{0.98f, 0.2f, 0}, Quat::fromEuler({0, 0, 45})}},
        {"rim to rim, steep", flat, {{0.6729f, 0.2019f, 0.0673f}, Quat::fromEuler({0, 0, 70})}},
        {"rim to rim, steep, just apart", flat, {{0.7123f, 0.2137f, 0.0712f}, Quat::fromEuler({0, 0, 70})}},
        {"rim to rim, crossed", flat, {{0.0615f, 0.2152f, 0.5532f}, Quat::fromEuler({35, 0, 20})}},
        {"rim to rim, within reach", flat, {{0.8518f, 0.1738f, 0}, Quat::fromEuler({0, 0, 45})}},
        {"rim over a rim", flat, {{0.7289f, 0.0858f, 0}, Quat::fromEuler({0, 0, -15})}},
        {"side by side, leaning alongside", flat, {{1.0004f, 0.0619f, 0}, Quat::fromEuler({0, 0, 9})}},
        {"hanging over a rim", flat, {{0.85f, 0.1f, 0}, Quat::fromEuler({0, 0, -15})}},
        {"both tilted",
         {{0, 0, 0}, Quat::fromEuler({10, 0, 5})},
         {{0.05f, kThickness + 0.004f, 0}, Quat::fromEuler({10, 20, 5})}},
        {"far apart", flat, {{3, 1, 0}, {}}},
        {"flat on a box", {{0.5f, kSlabTop + kHalf - 0.002f, 0}, {}}, flat, kSlab},
        {"rim on a box at 20 degrees",
         {{0.3f, kSlabTop + tiltedRestHeight(20, -0.002f), 0}, tiltX(20)},
         flat,
         kSlab},
        {"rim on a box at 45 degrees",
         {{0, kSlabTop + tiltedRestHeight(45, -0.003f), 1}, tiltX(45)},
         flat,
         kSlab},
        {"rim on a box at 80 degrees",
         {{-1, kSlabTop + tiltedRestHeight(80, -0.002f), 0}, tiltX(80)},
         flat,
         kSlab},
        {"edge-on on a box", {{0, kSlabTop + kDiameter / 2 - 0.002f, 0}, tiltX(90)}, flat, kSlab},
        {"rim on a box, just apart",
         {{0, kSlabTop + tiltedRestHeight(30, 0.03f), 0}, tiltX(30)},
         flat,
         kSlab},
        {"rim over a box's edge", {{4.3f, kSlabTop + 0.1f, 0}, Quat::fromEuler({0, 0, 30})}, flat, kSlab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoinContact ours = probe(c, CoinRoutine::Game);
        CoinContact bullet = probe(c, CoinRoutine::Bullet);
        ASSERT_EQ(ours.touching, bullet.touching);
        if (!bullet.touching) continue;
        EXPECT_NEAR(ours.depth, bullet.depth, 0.002f);
        float cosine = std::clamp(dot(ours.normal, bullet.normal), -1.0f, 1.0f);
        EXPECT_LT(std::acos(cosine) * kRadToDeg, 3.0f);
    }
}

TEST(CoinContactTest, CoinsLyingTogetherGetTheirWholeFootprintInOneStep) {
    // GJK finds one point a step: a coin lying on another needs three to stand still at once, and
    // two coins side by side need both ends of the line where their sides meet not to roll.
    const CoinPose flat{{0, 0, 0}, {}};
    const std::pair<Case, int> cases[] = {
        {{"flat stack", flat, {{0.2f, kThickness - 0.001f, 0}, Quat::fromEuler({0, 15, 0})}}, 3},
        {{"side by side", flat, {{0.3f, 0.02f, 0.95f}, Quat::fromEuler({0, 25, 0})}}, 2},
    };
    for (const auto& [c, points] : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(probe(c, CoinRoutine::Game).points, points);
        EXPECT_EQ(probe(c, CoinRoutine::Bullet).points, 1);
    }
}

// The face points of a coin lying tilted on a flat one, its lowest rim point 2 mm deep.
std::vector<btVector3> facePoints(float tiltDegrees, float towardDegrees) {
    CoinShape shape(btVector3(kDiameter / 2, kHalf, kDiameter / 2));
    shape.setMargin(kMargin);
    btTransform lower = btTransform::getIdentity();
    float t = tiltDegrees * kDegToRad, toward = towardDegrees * kDegToRad;
    btVector3 axis(std::cos(toward), 0, std::sin(toward));
    btTransform upper(btQuaternion(axis, t), btVector3(0, kHalf + tiltedRestHeight(tiltDegrees, -0.002f), 0));
    CoinPoint points[8];
    int n = coinFaceContact(shape, lower, shape, upper, 0.02f, points);
    // Where on the lower face: the manifold matches points by their place on the first body.
    std::vector<btVector3> out;
    for (int i = 0; i < n; ++i) out.emplace_back(points[i].pointOnB.x(), 0, points[i].pointOnB.z());
    return out;
}

TEST(CoinContactTest, ACoinTremblingAboutFlatKeepsItsContactPoints) {
    // The manifold keeps a point's impulse only where a new point lands on an old one: points that
    // swing round with the direction of a slight tilt start the solver cold every step.
    std::vector<btVector3> still = facePoints(0, 0);
    ASSERT_EQ(still.size(), 4u);
    const float tilts[][2] = {{0.5f, 0}, {0.5f, 120}, {2, 30}, {2, 200}, {4, 75}, {4, 310}};
    for (const auto& [tilt, toward] : tilts) {
        SCOPED_TRACE(std::to_string(tilt) + " degrees toward " + std::to_string(toward));
        std::vector<btVector3> now = facePoints(tilt, toward);
        for (const btVector3& p : now) {
            float nearest = 1e9f;
            for (const btVector3& q : still) nearest = std::min(nearest, (p - q).length());
            // Within the distance at which the manifold takes a point for the same one.
            EXPECT_LT(nearest, 0.01f);
        }
        EXPECT_FALSE(now.empty());
    }
}

TEST(CoinContactTest, AnOffsetFlatStackIsHeldAtTheCornersOfItsOverlap) {
    // Half over the lower coin: the overlap's corners, where the rims cross, keep it from rocking
    // about the line between the centres.
    CoinPose a{{0, 0, 0}, {}};
    CoinPose b{{0.55f, kThickness - 0.001f, 0.1f}, {}};
    CoinContact ours = probeCoinPair(kDiameter, kThickness, kMargin, a, b, CoinRoutine::Game);
    EXPECT_EQ(ours.points, 4);
}

TEST(CoinContactTest, TheBoundsWithACutoffDecideAsTheWholeBoundsDo) {
    // The pair algorithm stops at the first axis past its cutoff: it must skip exactly the pairs
    // the whole bound skips, and below the cutoff give the whole bound itself.
    CoinShape coin(btVector3(kDiameter / 2, kHalf, kDiameter / 2));
    coin.setMargin(kMargin);
    btBoxShape box(btVector3(1, 0.2f, 1));
    box.setMargin(0.04f);
    const btTransform base = btTransform::getIdentity();
    const btTransform poses[] = {
        base,
        btTransform(btQuaternion(btVector3(1, 0, 0), 0.35f), btVector3(0.1f, kThickness + 0.01f, 0)),
        btTransform(btQuaternion(btVector3(0, 0, 1), 1.2f), btVector3(kDiameter + 0.005f, 0.1f, 0)),
        btTransform(btQuaternion(btVector3(1, 0, 1).normalized(), 0.8f), btVector3(0.5f, 0.45f, -0.3f)),
        btTransform(btQuaternion::getIdentity(), btVector3(0.3f, 0.25f + kHalf, 0.2f)),
        btTransform(btQuaternion(btVector3(0, 1, 0), 0.6f), btVector3(2, 1, 0)),
    };
    const float cutoffs[] = {-0.05f, 0, 0.001f, 0.0315f, 0.2f};
    for (const btTransform& pose : poses) {
        for (float cutoff : cutoffs) {
            SCOPED_TRACE("cutoff " + std::to_string(cutoff) + " at " + std::to_string(pose.getOrigin().x()));
            float whole = coinSeparationBound(coin, base, coin, pose);
            float cut = coinSeparationBound(coin, base, coin, pose, cutoff);
            EXPECT_EQ(cut > cutoff, whole > cutoff);
            if (whole <= cutoff) {
                EXPECT_EQ(cut, whole);
            }
            float wholeBox = coinBoxSeparationBound(coin, pose, box, base);
            float cutBox = coinBoxSeparationBound(coin, pose, box, base, cutoff);
            EXPECT_EQ(cutBox > cutoff, wholeBox > cutoff);
            if (wholeBox <= cutoff) {
                EXPECT_EQ(cutBox, wholeBox);
            }
        }
    }
}

}  // namespace
}  // namespace cp
