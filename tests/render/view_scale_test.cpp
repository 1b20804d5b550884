// The view scale governor on sequences of frame costs: no window needed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/renderer.hpp"
#include "render/view_scale.hpp"

namespace cp {
namespace {

constexpr double kBudget = 1.0 / 60.0;

/// A machine whose frame costs `fixed` + `perPixel` × area milliseconds at a view scale, with
/// deterministic noise of up to ±`noise` ms.
struct Machine {
    double fixed = 0, perPixel = 0, noise = 0;
    double cost(float scale, std::uint32_t& seed) const {
        seed = seed * 1664525u + 1013904223u;
        const double jitter = noise * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
        return (fixed + perPixel * scale * scale + jitter) / 1000.0;
    }
};

struct Governed {
    float finalScale = 1, lowest = 1;
    int changes = 0;
    // Scale changes after frame `quietAfter`.
    int lateChanges = 0;
    // Steps down after frame `quietAfter`.
    int lateDowns = 0;
};

/// Feeds `frames` frames whose cost `costAt(frame, scale)` gives; counts what the governor did.
Governed drive(int frames, const std::function<double(int, float)>& costAt, int quietAfter = 0) {
    // The lowest floor a scale may have, so the cases reach far below the game's.
    ViewScaleGovernor::Settings settings;
    settings.floor = kMinViewScale;
    ViewScaleGovernor governor(settings);
    Governed run;
    float scale = governor.scale();
    for (int i = 0; i < frames; ++i) {
        const float next = governor.addFrame(costAt(i, scale));
        if (next != scale && i >= quietAfter) {
            ++run.lateChanges;
            if (next < scale) ++run.lateDowns;
        }
        scale = next;
        run.lowest = std::min(run.lowest, scale);
    }
    run.finalScale = scale;
    run.changes = governor.changes();
    return run;
}

Governed driveMachine(int frames, const Machine& m, int quietAfter = 0) {
    std::uint32_t seed = 12345;
    return drive(
        frames, [&](int, float s) { return m.cost(s, seed); }, quietAfter);
}

TEST(ViewScaleGovernor, SettlesOnAScaleThatFitsAndStaysThere) {
    struct Case {
        const char* name;
        Machine machine;
        float lowestExpected;  // it may not go below this
        float highestExpected;
    } cases[] = {
        // A fast machine never leaves full resolution, noise or not.
        {"fast", {3, 8, 1}, 1.0f, 1.0f},
        {"just under the budget", {6, 9.5, 0.5}, 1.0f, 1.0f},
        // 6 + 16 a² fits below a² = 0.67; one step more than needed at most.
        {"steadily slow", {6, 16, 1}, 0.68f, 0.82f},
        {"slow, little of it per pixel", {12, 8, 1}, 0.5f, 0.77f},
        {"mostly per pixel", {2, 40, 1}, 0.55f, 0.62f},
        // Whatever it does, it never goes below its floor.
        {"hopeless", {60, 60, 2}, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Governed run = driveMachine(6000, c.machine, 1500);
        EXPECT_GE(run.finalScale, c.lowestExpected);
        EXPECT_LE(run.finalScale, c.highestExpected);
        EXPECT_GE(run.lowest, 0.5f);
        EXPECT_EQ(run.lateChanges, 0) << "still moving after 25 s";
        EXPECT_LE(run.changes, 3);
        // What it settled on holds the frame rate.
        if (c.highestExpected > 0.5f) {
            const double settledCost = c.machine.fixed + c.machine.perPixel * run.finalScale * run.finalScale;
            EXPECT_LE(settledCost, 1000.0 * kBudget);
        }
    }
}

TEST(ViewScaleGovernor, SpikesDoNotMoveIt) {
    // 11 ms frames with a save's 90 ms frame every five seconds and a load's burst of eight slow ones.
    const Governed run = drive(6000, [](int i, float) {
        if (i % 300 == 150) return 0.090;
        if (i % 2000 >= 1000 && i % 2000 < 1008) return 0.040;
        return 0.011;
    });
    EXPECT_EQ(run.changes, 0);
    EXPECT_EQ(run.finalScale, 1.0f);
}

TEST(ViewScaleGovernor, StepsBackUpWhenTheLoadGoesAwayWithoutOscillating) {
    // A heavy pile for 20 s, then a light board: the scale drops, then climbs back to 1 step by step.
    const Machine heavy{6, 18, 1}, light{3, 6, 1};
    std::uint32_t seed = 7;
    const Governed run = drive(
        12000, [&](int i, float s) { return (i < 1200 ? heavy : light).cost(s, seed); }, 1200);
    EXPECT_EQ(run.finalScale, 1.0f);
    EXPECT_LT(run.lowest, 0.85f);
    EXPECT_EQ(run.lateDowns, 0) << "a step up was undone";
    EXPECT_LE(run.changes, 12);
}

TEST(ViewScaleGovernor, AMachineTheModelGetsWrongStillDoesNotOscillate) {
    // The cost leaps above 80 % of the area (the picture stops fitting a cache, say): the fit from
    // lower scales promises a step up that cannot hold. Each failed try waits twice as long.
    const Governed run = drive(36000, [](int, float s) { return s * s > 0.8f ? 0.021 : 0.010; });
    EXPECT_LE(run.finalScale, 0.9f);
    EXPECT_LE(run.changes, 12) << "over ten minutes";
}

TEST(ViewScaleGovernor, TheGameGivesUpSharpnessOnlyToThreeQuarters) {
    ViewScaleGovernor governor;
    // Far over the budget, and shorter with fewer pixels.
    for (int i = 0; i < 3000; ++i) governor.addFrame(0.02 + 0.08 * governor.scale() * governor.scale());
    EXPECT_GE(governor.scale(), 0.75f);
    EXPECT_LT(governor.scale(), 0.8f);
}

TEST(ViewScaleGovernor, TheFloorKeepsAViewAtLeast540PixelsAcrossAndThreeQuartersOfTheWindow) {
    struct Row {
        int width, height;
        float floor;
    } rows[] = {
        {540, 960, 1.0f},    {960, 540, 1.0f},    {360, 640, 1.0f},    {720, 1280, 0.75f}, {810, 1440, 0.75f},
        {1080, 1920, 0.75f}, {1920, 1080, 0.75f}, {1440, 2560, 0.75f}, {1, 1, 1.0f},       {0, 0, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
        EXPECT_NEAR(viewScaleFloor(r.width, r.height), r.floor, 1e-4f);
        ViewScaleGovernor::Settings settings;
        settings.floor = viewScaleFloor(r.width, r.height);
        ViewScaleGovernor governor(settings);
        // A frame far over the budget that shrinks with the view goes to the floor.
        for (int i = 0; i < 3000; ++i) governor.addFrame(0.01 + 0.09 * governor.scale() * governor.scale());
        EXPECT_FLOAT_EQ(governor.scale(), settings.floor) << "a frame far over the budget goes to the floor";
    }
}

TEST(ViewScaleGovernor, AStepDownThatSavesNothingMeasurableIsTakenBack) {
    struct Case {
        const char* name;
        std::function<double(float)> cost;  // ms at a scale
        float expected;
    } cases[] = {
        // Over the budget at any scale, and nearly the same at each: 18 ms at 1, 17.4 at 0.75.
        {"cost does not follow the pixels", [](float s) { return 16.0 + 2.0 * s * s; }, 1.0f},
        {"flat", [](float) { return 25.0; }, 1.0f},
        // A frame that does follow them still goes down to what fits.
        {"follows the pixels", [](float s) { return 4.0 + 20.0 * s * s; }, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Governed run = drive(
            6000, [&](int, float s) { return c.cost(s) / 1000.0; }, 3000);
        if (c.expected > 0) {
            EXPECT_EQ(run.finalScale, c.expected);
            EXPECT_EQ(run.lateChanges, 0) << "it does not keep trying";
        } else {
            EXPECT_LT(run.finalScale, 1.0f);
            EXPECT_LE(c.cost(run.finalScale), 1000.0 * kBudget);
        }
    }
}

TEST(ViewScaleGovernor, BadCostsAreIgnored) {
    ViewScaleGovernor governor;
    for (int i = 0; i < 500; ++i) {
        governor.addFrame(std::nan(""));
        governor.addFrame(-1);
        governor.addFrame(0.005);
    }
    EXPECT_EQ(governor.scale(), 1.0f);
    EXPECT_EQ(governor.changes(), 0);
}

TEST(ViewScale, HiddenPixelsOfAScaledViewAreOnlyThoseNoVisiblePixelReads) {
    // Window pixel X reads the view at (X + 0.5) · vw / w, from the two pixels around it.
    struct Case {
        int size, viewSize, from, count;
    } cases[] = {
        {960, 720, 100, 200}, {960, 720, 0, 200},    {960, 720, 800, 160}, {960, 480, 333, 77},
        {540, 405, 17, 5},    {1920, 1247, 1, 1900}, {640, 480, 600, 40},  {640, 320, 10, 630},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " -> " + std::to_string(c.viewSize) + ", [" +
                     std::to_string(c.from) + ", +" + std::to_string(c.count) + ")");
        // The same along both axes.
        const PixelBlock hidden =
            hiddenInView({c.from, c.from, c.count, c.count}, c.size, c.size, c.viewSize, c.viewSize);
        EXPECT_EQ(hidden.x, hidden.y);
        EXPECT_EQ(hidden.w, hidden.h);
        for (int x = 0; x < c.size; ++x) {
            if (x >= c.from && x < c.from + c.count) continue;
            const double at = (x + 0.5) * c.viewSize / c.size - 0.5;
            for (int texel : {static_cast<int>(std::floor(at)), static_cast<int>(std::floor(at)) + 1})
                EXPECT_FALSE(hidden.w > 0 && texel >= hidden.x && texel < hidden.x + hidden.w)
                    << "window pixel " << x << " reads view pixel " << texel;
        }
        // Little is given away: a few pixels at each edge.
        const double scaled = static_cast<double>(c.count) * c.viewSize / c.size;
        if (scaled > 8) {
            EXPECT_GE(hidden.w, scaled - 6);
        }
    }
    // At full size nothing changes.
    EXPECT_EQ(hiddenInView({5, 6, 7, 8}, 100, 200, 100, 200), (PixelBlock{5, 6, 7, 8}));
    EXPECT_EQ(scaledViewSize(540, 960, 0.75f), (PixelBlock{0, 0, 405, 720}));
    EXPECT_EQ(scaledViewSize(1, 1, 0.5f), (PixelBlock{0, 0, 1, 1}));
}

TEST(ViewScale, TheStretchLeavesOutExactlyThePixelsUnderTheGuisOpaqueFills) {
    // On a small window, pixel by pixel: each pixel outside the fills is stretched to once, none
    // under them.
    constexpr int kW = 60, kH = 100;
    struct Case {
        std::string name;
        std::vector<PixelBlock> covered;
        std::size_t maxBlocks;
    } cases[] = {
        {"nothing covered", {}, 1},
        {"a top bar and a bottom row of buttons",
         {{0, 0, 60, 12}, {2, 90, 12, 8}, {16, 90, 12, 8}, {30, 90, 12, 8}, {44, 90, 12, 8}},
         7},
        {"overlapping fills", {{5, 5, 30, 30}, {20, 20, 30, 30}, {10, 10, 5, 5}}, 8},
        {"fills past the edges and empty ones", {{-5, -5, 20, 20}, {50, 90, 30, 30}, {7, 7, 0, 9}}, 4},
        {"the whole window", {{0, 0, 60, 100}}, 0},
        {"two fills side by side", {{0, 40, 30, 20}, {30, 40, 30, 20}}, 2},
    };
    std::vector<PixelBlock> out;
    std::vector<int> edges;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uncoveredBlocks(c.covered, kW, kH, out, edges);
        std::vector<int> count(kW * kH, 0);
        for (const PixelBlock& b : out) {
            ASSERT_TRUE(b.w > 0 && b.h > 0 && b.x >= 0 && b.y >= 0 && b.x + b.w <= kW && b.y + b.h <= kH);
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x) ++count[static_cast<std::size_t>(y * kW + x)];
        }
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool covered = false;
                for (const PixelBlock& b : c.covered)
                    covered = covered || (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h);
                wrong += count[static_cast<std::size_t>(y * kW + x)] != (covered ? 0 : 1) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_LE(out.size(), c.maxBlocks) << "bands with the same spans are joined";
    }
}

}  // namespace
}  // namespace cp
