// The engine's own costs: a frame with many per-frame hooks, and creating and removing pieces.

#include <benchmark/benchmark.h>

#include "platform/engine.hpp"
#include "platform/scene.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

// Gives each object one update hook that does a little real work: at a delta of 1/60 s the angle
// grows by 1.5 a frame.
struct Spinner : Component {
    float angle = 0;
    void update() override {
        angle += time().deltaTime * 90.0f;
        gameObject().setLocalRotation(Quat::axisAngle({0, 1, 0}, angle));
    }
};

// Has no update hook, so a piece adds creation and removal cost but no per-frame call of its own.
struct Quiet : Component {
    int touched = 0;
    void awake() override { ++touched; }
};

// The result points at the caller's log and store, so both must outlive the engine; the benchmarks
// declare them before it, and locals are destroyed in reverse order.
Services doubles(CapturingLog& log, MemoryPreferenceStore& prefs) {
    Services s;
    s.log = &log;
    s.prefs = &prefs;
    return s;
}

void FrameWithPerFrameHooks(benchmark::State& state) {
    CapturingLog log;
    MemoryPreferenceStore prefs;
    const int n = static_cast<int>(state.range(0));
    Engine engine(doubles(log, prefs), {{"bench", [n](Scene& s) {
                                             for (int i = 0; i < n; ++i)
                                                 s.createObject("o").addComponent<Spinner>();
                                         }}});
    engine.openScene(0);
    // One untimed frame first, to keep first-frame work out of the measurement.
    engine.frame(1.0f / 60);
    for (auto _ : state) engine.frame(1.0f / 60);
    state.counters["objects"] = n;
    // Inverted rate: elapsed time over n times the iterations, so a 50 µs frame with 1000 objects
    // gives 50 ns.
    state.counters["us_per_object"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(FrameWithPerFrameHooks)->Arg(1000)->Unit(benchmark::kMicrosecond);

void CreateAndRemoveFromTemplate(benchmark::State& state) {
    CapturingLog log;
    MemoryPreferenceStore prefs;
    Engine engine(doubles(log, prefs), {{"bench", [](Scene&) {}}});
    engine.openScene(0);
    Template tpl;
    tpl.name = "piece";
    tpl.tag = "CoinStandard";
    // Each piece is a root with one child, so 1000 pieces make 2000 objects.
    tpl.build = [](GameObject& root) {
        root.addComponent<Quiet>();
        root.scene().createObject("child", &root).addComponent<Quiet>();
    };
    const int n = static_cast<int>(state.range(0));
    std::vector<ObjectId> ids(static_cast<std::size_t>(n));
    for (auto _ : state) {
        Scene& scene = *engine.scene();
        for (int i = 0; i < n; ++i)
            ids[static_cast<std::size_t>(i)] = scene.instantiate(tpl, {0, 1, 0}, Quat{}).id();
        for (ObjectId id : ids) scene.destroy(id);
        // Runs inside the timed loop, so removal work left to the frame is counted too.
        engine.frame(1.0f / 60);
    }
    state.counters["objects"] = n;
}
BENCHMARK(CreateAndRemoveFromTemplate)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cp
