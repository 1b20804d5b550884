// The board under load: ground, side and back walls, a closed front, a kinematic pusher driven by
// position every step, and N coins lying on the board. Measures one physics step of the scene loop.
//
//   bench_physics_board [--benchmark_filter=...]
//
// Counters: ms per 0.02 s step, ms per simulated second, awake bodies, touching contact pairs, solver
// rows a step (all, and rolling friction's), coins that left the board (should stay 0) by cause,
// through the floor or over a wall, and the deepest a coin was pressed into a wall.
//
// BM_BoardSettle runs the same board untimed: the pusher strokes for the given seconds, stops, and
// eight seconds later the pile is read: mean coin speed, mean tilt of the coins at rest, and the
// coins lost at any moment of the run; and how far the coins went in the last second, in all and
// towards the pusher, which tells a pile that trembles in place from one that still slumps; and the
// resting coins that stand on their rims, apart from those that lie.
// BM_BoardSettleNudged stops it a step or a few later: more samples of the same chaotic pile.
// BM_BoardSettleSeeded starts from the layout shifted by a seed (coins turned by a degree or a few,
// moved by up to 2 mm): piles that share no history.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace cp {
namespace {

constexpr float kStep = 0.02f;
constexpr float kCoinDiameter = 1.0f;
constexpr float kCoinThickness = 0.15f;

// Slides back and forth along z by setting its position each physics step.
struct Shuttle : Component {
    float from = -2.5f, to = -1.0f, speed = 1.0f;
    float t = 0;
    bool running = true;
    void fixedUpdate() override {
        if (!running) return;
        t += time().deltaTime;
        float span = to - from;
        float phase = std::fmod(t * speed, 2 * span);
        float z = from + (phase < span ? phase : 2 * span - phase);
        Vec3 p = gameObject().position();
        gameObject().setPosition({p.x, p.y, z});
    }
};

struct Board {
    Engine engine{Services{}, {{"board", [](Scene&) {}}}};
    std::vector<GameObject*> coins;
    Shuttle* shuttle = nullptr;
    /// Coins that ever left through the floor or over a wall, once each.
    std::vector<char> fell, escaped;
    /// The deepest any coin was seen pressed into a wall, in metres.
    float wallDepth = 0;

    Scene& scene() { return *engine.scene(); }

    /// A seed above 0 turns each coin a little and shifts it a millimetre or two: another pile of
    /// the same board, for judging a change over piles that do not share their history.
    explicit Board(int coinCount, const PhysicsSettings& settings, unsigned seed = 0) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
        auto wobble = [&](float scale) { return seed > 0 ? jitter(random) * scale : 0.0f; };
        engine.time().fixedDeltaTime = kStep;
        engine.openScene(0);
        Scene& s = scene();
        s.physics().setSettings(settings);
        PhysicsMaterial board{0.05f, 0, 0, CombineMode::Minimum, CombineMode::Minimum};
        auto wall = [&](const char* name, Vec3 at, Vec3 size) {
            GameObject& o = s.createObject(name);
            o.setPosition(at);
            o.addComponent<Collider>(ColliderShape::Box, size).setMaterial(board);
        };
        wall("ground", {0, -0.25f, 0}, {12, 0.5f, 8});
        wall("left", {-6.25f, 2, 0}, {0.5f, 5, 8});
        wall("right", {6.25f, 2, 0}, {0.5f, 5, 8});
        wall("back", {0, 2, -4.25f}, {12, 5, 0.5f});
        wall("front", {0, 2, 4.25f}, {12, 5, 0.5f});
        // The shelf over the pusher's stroke keeps coins from dropping behind it.
        wall("shelf", {0, 0.75f, -3.0f}, {12, 0.2f, 2.0f});

        GameObject& pusher = s.createObject("pusher");
        pusher.setPosition({0, 0.3f, -2.5f});
        pusher.setLayer(2);
        pusher.addComponent<Rigidbody>(10.0f, true);
        pusher.addComponent<Collider>(ColliderShape::Box, Vec3{11.8f, 0.6f, 3.0f}).setMaterial(board);
        shuttle = &pusher.addComponent<Shuttle>();

        // Layers of coins in front of the pusher's stroke, staggered so that they settle into a pile.
        int perRow = 11, rows = 5;
        for (int i = 0; i < coinCount; ++i) {
            int layer = i / (perRow * rows);
            int cell = i % (perRow * rows);
            float stagger = (layer % 2) * 0.5f;
            float x =
                -5.0f + static_cast<float>(cell % perRow) * 1.0f + stagger * 0.5f - 0.1f + wobble(0.002f);
            float z = -0.6f + static_cast<float>(cell / perRow) * 1.0f + stagger * 0.4f + wobble(0.002f);
            float y = kCoinThickness * 0.5f + static_cast<float>(layer) * (kCoinThickness + 0.02f);
            GameObject& c = s.createObject("coin");
            c.setPosition({x, y, z});
            c.setRotation(Quat::fromEuler({static_cast<float>((i * 7) % 5) + wobble(1.0f),
                                           static_cast<float>(i * 37 % 360) + wobble(5.0f), 0}));
            c.setLayer(2);
            c.addComponent<Rigidbody>(1.0f);
            addCoinCollider(c, kCoinDiameter, kCoinThickness);
            coins.push_back(&c);
        }
        s.finishBuilding();
        fell.assign(coins.size(), 0);
        escaped.assign(coins.size(), 0);
        // Let the pile settle before measuring.
        for (int i = 0; i < 250; ++i) engine.frame(kStep);
    }

    // A coin beyond the inner faces of the walls went over one; one below the ground's underside
    // inside them went through the floor.
    void checkLost() {
        for (std::size_t i = 0; i < coins.size(); ++i) {
            Vec3 p = coins[i]->position();
            // The coin's reach along x and z from its centre, by its axis.
            Vec3 axis = coins[i]->rotation() * Vec3{0, 1, 0};
            auto reach = [](float a) {
                return kCoinDiameter / 2 * std::sqrt(std::max(0.0f, 1 - a * a)) +
                       kCoinThickness / 2 * std::fabs(a);
            };
            wallDepth =
                std::max({wallDepth, std::fabs(p.x) + reach(axis.x) - 6, std::fabs(p.z) + reach(axis.z) - 4});
            if (std::fabs(p.x) > 6 || std::fabs(p.z) > 4) {
                escaped[i] = 1;
            } else if (p.y < -0.5f) {
                fell[i] = 1;
            }
        }
    }

    void reportLost(benchmark::State& state) {
        checkLost();
        auto count = [](const std::vector<char>& v) {
            return static_cast<double>(std::count(v.begin(), v.end(), 1));
        };
        state.counters["lost_floor"] = count(fell);
        state.counters["lost_wall"] = count(escaped);
        state.counters["lost"] = count(fell) + count(escaped);
        state.counters["max_wall_depth"] = wallDepth;
    }
};

float tiltDegrees(const GameObject& o) {
    Vec3 up = o.rotation() * Vec3{0, 1, 0};
    return std::acos(std::min(1.0f, std::fabs(up.y))) * kRadToDeg;
}

void runBoard(benchmark::State& state, const PhysicsSettings& settings) {
    Board board(static_cast<int>(state.range(0)), settings);
    double awake = 0, pairs = 0, ms = 0, rows = 0, rolling = 0;
    int steps = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        board.engine.frame(kStep);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        auto st = board.scene().physics().stats();
        awake += st.awakeBodies;
        pairs += st.contactPairs;
        rows += st.contactRows + st.frictionRows + st.rollingRows;
        rolling += st.rollingRows;
        ++steps;
    }
    int n = std::max(steps, 1);
    state.counters["ms_per_step"] = ms / n;
    state.counters["ms_per_sim_second"] = ms / n / kStep;
    state.counters["awake"] = awake / n;
    state.counters["pairs"] = pairs / n;
    state.counters["rows"] = rows / n;
    state.counters["rolling_rows"] = rolling / n;
    board.reportLost(state);
}

void BM_Board(benchmark::State& state) {
    PhysicsSettings settings;
    if (state.range(1) > 0) settings.solverIterations = static_cast<int>(state.range(1));
    runBoard(state, settings);
}

// Second argument: solver iterations (0 keeps the default).
BENCHMARK(BM_Board)
    ->ArgsProduct({{100, 300, 667, 1000}, {0}})
    ->Iterations(250)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Board)->ArgsProduct({{667}, {6, 20}})->Iterations(250)->Unit(benchmark::kMillisecond);

// A coin slower than this counts as resting for the tilt.
constexpr float kRestingSpeed = 0.05f;
/// A resting coin tilted beyond this stands on its rim, against a wall, the pusher or a neighbour.
constexpr float kUprightDegrees = 60.0f;

void settle(benchmark::State& state, int coinCount, int pushSteps, unsigned seed = 0) {
    int settleSteps = static_cast<int>(std::lround(8.0 / kStep));
    for (auto _ : state) {
        Board board(coinCount, PhysicsSettings{}, seed);
        for (int i = 0; i < pushSteps; ++i) {
            board.engine.frame(kStep);
            if (i % 25 == 0) board.checkLost();
        }
        board.shuttle->running = false;
        double sleeps = 0, wakes = 0;
        const int lastSecond = settleSteps - static_cast<int>(std::lround(1.0 / kStep));
        std::vector<Vec3> before;
        for (int i = 0; i < settleSteps; ++i) {
            if (i == lastSecond)
                for (auto* c : board.coins) before.push_back(c->position());
            board.engine.frame(kStep);
            auto st = board.scene().physics().stats();
            sleeps += st.fellAsleep;
            wakes += st.woke;
            if (i % 25 == 0) board.checkLost();
        }
        double speed = 0, tilt = 0, maxSpeed = 0, maxSpin = 0, travel = 0, back = 0;
        double lyingTilt = 0;
        int resting = 0, restless = 0, upright = 0;
        for (std::size_t i = 0; i < board.coins.size(); ++i) {
            const GameObject* c = board.coins[i];
            Vec3 moved = c->position() - before[i];
            travel += moved.length();
            back -= moved.z;
            float v = c->getComponent<Rigidbody>()->velocity().length();
            speed += v;
            maxSpeed = std::max(maxSpeed, static_cast<double>(v));
            float spin = c->getComponent<Rigidbody>()->angularVelocity().length();
            maxSpin = std::max(maxSpin, static_cast<double>(spin));
            if (v > 0.1f || spin > 0.5f) ++restless;
            if (v < kRestingSpeed) {
                float t = tiltDegrees(*c);
                tilt += t;
                ++resting;
                if (t > kUprightDegrees) {
                    ++upright;
                } else {
                    lyingTilt += t;
                }
            }
        }
        double coins = static_cast<double>(std::max<std::size_t>(board.coins.size(), 1));
        state.counters["mean_speed"] = speed / coins;
        state.counters["max_speed"] = maxSpeed;
        state.counters["travel_last_s"] = travel / coins;
        state.counters["back_last_s"] = back / coins;
        state.counters["max_spin"] = maxSpin;
        state.counters["restless"] = restless;
        state.counters["resting"] = resting;
        state.counters["mean_tilt_deg"] = tilt / std::max(resting, 1);
        state.counters["upright"] = upright;
        state.counters["mean_tilt_lying_deg"] = lyingTilt / std::max(resting - upright, 1);
        state.counters["awake"] = board.scene().physics().stats().awakeBodies;
        // The per-body sleep over the eight seconds: a churning pile falls asleep and wakes in turn.
        state.counters["sleeps"] = sleeps;
        state.counters["wakes"] = wakes;
        board.reportLost(state);
    }
}

void BM_BoardSettle(benchmark::State& state) {
    settle(state, static_cast<int>(state.range(0)),
           static_cast<int>(std::lround(static_cast<double>(state.range(1)) / kStep)));
}

// The pile is chaotic: one run is one sample. These stop the pusher a few steps later than the
// 5 s case, so that a change is judged over several piles.
void BM_BoardSettleNudged(benchmark::State& state) {
    settle(state, static_cast<int>(state.range(0)),
           static_cast<int>(std::lround(5.0 / kStep)) + static_cast<int>(state.range(1)));
}

// The nudged piles share their first five seconds, so they land close together. These start from
// a layout shifted by a seed, so each is a pile of its own.
void BM_BoardSettleSeeded(benchmark::State& state) {
    settle(state, static_cast<int>(state.range(0)), static_cast<int>(std::lround(5.0 / kStep)),
           static_cast<unsigned>(state.range(1)));
}

// Arguments: coins, seconds of pusher strokes before it stops. The 52 s case makes a simulated
// minute with the eight seconds of settling.
BENCHMARK(BM_BoardSettle)
    ->ArgsProduct({{100, 300, 667, 1000}, {5}})
    ->Args({1000, 52})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: coins, steps of pusher strokes after the 5 s.
BENCHMARK(BM_BoardSettleNudged)
    ->ArgsProduct({{667, 1000}, {1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: coins, seed.
BENCHMARK(BM_BoardSettleSeeded)
    ->ArgsProduct({{667, 1000}, {1, 2, 3, 4, 5, 6, 7, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cp
