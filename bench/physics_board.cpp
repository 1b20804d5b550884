// The board under load: ground, side and back walls, a closed front, a kinematic pusher driven by
// position every step, and N coins lying on the board. Measures one physics step of the scene loop.
//
//   bench_physics_board [--benchmark_filter=...]
//
// Counters: ms per 0.02 s step, ms per simulated second, awake bodies, touching contact pairs, solver
// rows a step (all, and rolling friction's), coins that left the board (should stay 0) by cause,
// through the floor or over a wall, and the deepest a coin was pressed into a wall.
//
// BM_BoardMinute strokes a thousand coins for a simulated minute, the load that once pressed coins
// through the floor and over the walls: coins lost (should stay 0) and ms per step over the minute.
// The test suite keeps a shorter run of the same load.
//
// BM_BoardSettle runs the same board untimed: the pusher strokes for the given seconds, stops, and
// eight seconds later the pile is read: mean coin speed, mean tilt of the coins at rest, and the
// coins lost at any moment of the run; how far the coins went in the last second (the mean, the
// median coin's, and the mean towards the pusher), which tells a pile that trembles in place from
// one that still slumps; and the resting coins that stand on their rims, apart from those that lie.
// BM_BoardSettleNudged stops it a step or a few later: more samples of the same chaotic pile.
// BM_BoardSettleSeeded starts from the layout shifted by a seed (coins turned by a degree or a few,
// moved by up to 2 mm): piles that share no history. BM_BoardSettlePoured pours the coins in
// layers instead of laying them out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "testing/closed_board.hpp"

namespace cp {
namespace {

constexpr float kStep = ClosedBoard::kStep;

// The board, with the loss counters every case reports.
struct Board : ClosedBoard {
    using ClosedBoard::ClosedBoard;

    void reportLost(benchmark::State& state) {
        checkLost();
        state.counters["lost_floor"] = lostThroughFloor();
        state.counters["lost_wall"] = lostOverWall();
        state.counters["lost"] = lostThroughFloor() + lostOverWall();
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
        board.step();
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

void BM_BoardMinute(benchmark::State& state) {
    for (auto _ : state) {
        Board board(static_cast<int>(state.range(0)));
        // Building it ran the first five seconds.
        const int steps = static_cast<int>(std::lround(55.0 / kStep));
        double ms = 0;
        for (int i = 0; i < steps; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            board.step();
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (i % 25 == 0) board.checkLost();
        }
        state.counters["ms_per_step"] = ms / steps;
        board.reportLost(state);
    }
}

// Argument: coins.
BENCHMARK(BM_BoardMinute)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A coin slower than this counts as resting for the tilt.
constexpr float kRestingSpeed = 0.05f;
/// A resting coin tilted beyond this stands on its rim, against a wall, the pusher or a neighbour.
constexpr float kUprightDegrees = 60.0f;

enum class Start { Layout, Poured };

void settle(benchmark::State& state, int coinCount, int pushSteps, unsigned seed = 0,
            Start start = Start::Layout) {
    int settleSteps = static_cast<int>(std::lround(8.0 / kStep));
    for (auto _ : state) {
        Board board(start == Start::Poured ? 0 : coinCount, PhysicsSettings{}, seed);
        if (start == Start::Poured) board.pour(coinCount, seed);
        for (int i = 0; i < pushSteps; ++i) {
            board.step();
            if (i % 25 == 0) board.checkLost();
        }
        board.shuttle->running = false;
        double sleeps = 0, wakes = 0;
        const int lastSecond = settleSteps - static_cast<int>(std::lround(1.0 / kStep));
        std::vector<Vec3> before;
        for (int i = 0; i < settleSteps; ++i) {
            if (i == lastSecond)
                for (auto* c : board.coins) before.push_back(c->position());
            board.step();
            auto st = board.scene().physics().stats();
            sleeps += st.fellAsleep;
            wakes += st.woke;
            if (i % 25 == 0) board.checkLost();
        }
        double speed = 0, tilt = 0, maxSpeed = 0, maxSpin = 0, travel = 0, back = 0;
        double lyingTilt = 0;
        int resting = 0, restless = 0, upright = 0;
        std::vector<float> travels;
        for (std::size_t i = 0; i < board.coins.size(); ++i) {
            const GameObject* c = board.coins[i];
            Vec3 moved = c->position() - before[i];
            travel += moved.length();
            travels.push_back(moved.length());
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
        // The coin halfway along, by how far it went: a few coins sliding off a ledge move the mean
        // without the pile being any less at rest.
        if (!travels.empty()) {
            auto half = travels.begin() + static_cast<std::ptrdiff_t>(travels.size() / 2);
            std::nth_element(travels.begin(), half, travels.end());
            state.counters["median_travel_last_s"] = *half;
        }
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

// A pile poured layer on layer, then stroked for 5 s: the layout's starting columns topple onto
// the shelf and stand there as rows of coins on their rims in some piles and not in others, and
// that chance swings the tilt of the layout's piles; these piles leave it out.
void BM_BoardSettlePoured(benchmark::State& state) {
    settle(state, static_cast<int>(state.range(0)), static_cast<int>(std::lround(5.0 / kStep)),
           static_cast<unsigned>(state.range(1)), Start::Poured);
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

// Arguments: coins, seed.
BENCHMARK(BM_BoardSettlePoured)
    ->ArgsProduct({{667, 1000}, {1, 2, 3, 4, 5, 6, 7, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cp
