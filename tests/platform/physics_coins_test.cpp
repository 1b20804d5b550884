// The coin routine the world runs against Bullet's own convex algorithm, pose by pose.

#include "platform/physics_coins.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
};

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
        {"tilted on a face", flat, {{0.1f, kHalf + tiltedRestHeight(20, -0.002f), 0}, tiltX(20)}},
        {"steep on a face", flat, {{0, kHalf + tiltedRestHeight(60, -0.003f), 0.1f}, tiltX(60)}},
        {"tilted just apart", flat, {{0, kHalf + tiltedRestHeight(20, 0.03f), 0}, tiltX(20)}},
        {"tilted just touching", flat, {{0, kHalf + tiltedRestHeight(20, 0.004f), 0}, tiltX(20)}},
        {"edge-on on a face", flat, {{0.2f, kHalf + kDiameter / 2 - 0.002f, 0}, tiltX(90)}},
        {"edge-on beside", flat, {{0, 0, kDiameter / 2 + kHalf - 0.002f}, tiltX(90)}},
        {"rim to rim", flat, {{kDiameter - 0.002f, 0, 0}, {}}},
        {"rim to rim, just apart", flat, {{kDiameter + 0.02f, 0, 0}, {}}},
        {"rim to rim, tilted", flat, {{0.98f, 0.2f, 0}, Quat::fromEuler({0, 0, 45})}},
        {"hanging over a rim", flat, {{0.85f, 0.1f, 0}, Quat::fromEuler({0, 0, -15})}},
        {"both tilted",
         {{0, 0, 0}, Quat::fromEuler({10, 0, 5})},
         {{0.05f, kThickness + 0.004f, 0}, Quat::fromEuler({10, 20, 5})}},
        {"far apart", flat, {{3, 1, 0}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoinContact ours = probeCoinPair(kDiameter, kThickness, kMargin, c.a, c.b, CoinRoutine::Game);
        CoinContact bullet = probeCoinPair(kDiameter, kThickness, kMargin, c.a, c.b, CoinRoutine::Bullet);
        ASSERT_EQ(ours.touching, bullet.touching);
        if (!bullet.touching) continue;
        EXPECT_NEAR(ours.depth, bullet.depth, 0.002f);
        float cosine = std::clamp(dot(ours.normal, bullet.normal), -1.0f, 1.0f);
        EXPECT_LT(std::acos(cosine) * kRadToDeg, 3.0f);
    }
}

TEST(CoinContactTest, AFlatStackGetsItsWholeFootprintInOneStep) {
    // GJK finds one point a step; a coin lying on another needs three to stand still at once.
    CoinPose a{{0, 0, 0}, {}};
    CoinPose b{{0.2f, kThickness - 0.001f, 0}, Quat::fromEuler({0, 15, 0})};
    EXPECT_GE(probeCoinPair(kDiameter, kThickness, kMargin, a, b, CoinRoutine::Game).points, 3);
    EXPECT_EQ(probeCoinPair(kDiameter, kThickness, kMargin, a, b, CoinRoutine::Bullet).points, 1);
}

}  // namespace
}  // namespace cp
