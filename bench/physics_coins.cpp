// How coin shapes behave: the measurement behind the coin collider and the world's settings.
//
//   bench_physics_coins
//
// For each shape, 392 coins are dropped one by one (spaced apart, one world per batch of 49) from
// heights up to 8 onto a 0.5-thick ground at random angles, one in seven edge first, and simulated
// for 6 s at 0.02 s steps; then five stacks of five coins stand for 10 s. Counters: drops that
// tunnelled, coins left on their rim after an edge-first drop, other coins not lying flat (still
// wobbling), the worst tilt and drift of a stack, and the seconds until the stacks sleep.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace cp {
namespace {

constexpr float kStep = 0.02f;

enum class Shape { Cylinder, Hull12, Hull16, Hull24 };

float tilt(const GameObject& o) {
    Vec3 up = o.rotation() * Vec3{0, 1, 0};
    return std::acos(std::min(1.0f, std::fabs(up.y))) * kRadToDeg;
}

GameObject& makeCoin(Scene& s, Shape shape, bool ccd, Vec3 at, Quat rotation) {
    GameObject& o = s.createObject("coin");
    o.setPosition(at);
    o.setRotation(rotation);
    auto& body = o.addComponent<Rigidbody>(1.0f);
    body.continuousCollision = ccd;
    if (shape == Shape::Cylinder) {
        o.addComponent<Collider>(ColliderShape::Cylinder, Vec3{1.0f, 0.15f, 1.0f});
    } else {
        int sides = shape == Shape::Hull12 ? 12 : shape == Shape::Hull16 ? 16 : 24;
        o.addComponent<Collider>(ColliderShape::ConvexHull, Vec3{1, 1, 1}).points =
            coinHullPoints(1.0f, 0.15f, sides);
    }
    return o;
}

struct World {
    Engine engine{Services{}, {{"coins", [](Scene&) {}}}};
    explicit World(const PhysicsSettings& settings) {
        engine.openScene(0);
        scene().physics().setSettings(settings);
        GameObject& g = scene().createObject("ground");
        g.setPosition({0, -0.25f, 0});
        g.addComponent<Collider>(ColliderShape::Box, Vec3{40, 0.5f, 40});
    }
    Scene& scene() { return *engine.scene(); }
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kStep)); ++i) engine.frame(kStep);
    }
};

void BM_CoinShape(benchmark::State& state) {
    auto shape = static_cast<Shape>(state.range(0));
    bool ccd = state.range(1) != 0;
    PhysicsSettings settings;
    if (state.range(2) >= 0) settings.rollingFriction = static_cast<float>(state.range(2)) / 1000.0f;
    int tunnelled = 0, onRim = 0, notFlat = 0;
    float stackTilt = 0, stackDrift = 0, asleepAfter = -1;
    for (auto _ : state) {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> u(0, 1);
        tunnelled = onRim = notFlat = 0;
        for (int batch = 0; batch < 8; ++batch) {
            World w(settings);
            std::vector<std::pair<GameObject*, bool>> coins;
            for (int i = 0; i < 7; ++i) {
                for (int j = 0; j < 7; ++j) {
                    float h = ((i + j + batch) % 5) == 0 ? 8.0f : 0.5f + 7.5f * u(rng);
                    bool edge = ((i * 7 + j + batch) % 7) == 0;
                    Quat q = edge ? Quat::fromEuler({90, 360 * u(rng), 0})
                                  : Quat::fromEuler({360 * u(rng), 360 * u(rng), 360 * u(rng)});
                    Vec3 at{-15 + 5.0f * static_cast<float>(i) + u(rng), h,
                            -15 + 5.0f * static_cast<float>(j) + u(rng)};
                    coins.emplace_back(&makeCoin(w.scene(), shape, ccd, at, q), edge);
                }
            }
            w.run(6);
            for (auto [c, edge] : coins) {
                if (c->position().y < -0.1f) {
                    ++tunnelled;
                } else if (tilt(*c) > 5) {
                    ++(edge ? onRim : notFlat);
                }
            }
        }

        World w(settings);
        std::vector<std::vector<GameObject*>> stacks(5);
        for (int k = 0; k < 5; ++k)
            for (int i = 0; i < 5; ++i)
                stacks[k].push_back(&makeCoin(
                    w.scene(), shape, ccd,
                    {-10 + 5.0f * static_cast<float>(k), 0.075f + 0.151f * static_cast<float>(i), 0},
                    Quat::fromEuler({0, 37.0f * static_cast<float>(i), 0})));
        stackTilt = stackDrift = 0;
        asleepAfter = -1;
        for (int s = 0; s < 500; ++s) {
            w.engine.frame(kStep);
            for (int k = 0; k < 5; ++k) {
                for (auto* c : stacks[k]) {
                    stackTilt = std::max(stackTilt, tilt(*c));
                    Vec3 p = c->position();
                    stackDrift =
                        std::max(stackDrift, std::hypot(p.x - (-10 + 5.0f * static_cast<float>(k)), p.z));
                }
            }
            if (asleepAfter < 0 && w.scene().physics().stats().awakeBodies == 0)
                asleepAfter = static_cast<float>(s) * kStep;
        }
    }
    state.counters["tunnelled"] = tunnelled;
    state.counters["on_rim"] = onRim;
    state.counters["not_flat"] = notFlat;
    state.counters["stack_tilt_deg"] = stackTilt;
    state.counters["stack_drift"] = stackDrift;
    state.counters["stack_asleep_s"] = asleepAfter;
}

// Arguments: shape (0 cylinder, 1-3 hull of 12, 16, 24 sides), continuous collision, rolling
// friction in thousandths (-1 keeps the default).
BENCHMARK(BM_CoinShape)
    ->Args({0, 0, -1})
    ->Args({0, 1, -1})
    ->Args({0, 1, 0})
    ->Args({0, 1, 20})
    ->Args({1, 1, -1})
    ->Args({2, 1, -1})
    ->Args({3, 1, -1})
    ->Args({2, 0, -1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cp
