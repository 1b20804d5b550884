// Detail levels: how big a piece is on screen, which mesh and shading it gets there, and which pieces
// the pile above them hides from the light or the eye.
#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "render/renderer_parts.hpp"

namespace cp {

using namespace render_parts;

float onScreenPixels(float diameter, float depth, float fieldOfView, int viewportHeight) {
    if (depth <= 1e-3f) return 1e9f;
    const float halfHeight = std::tan(fieldOfView * kDegToRad * 0.5f) * depth;
    return diameter / (2.0f * halfHeight) * static_cast<float>(viewportHeight);
}

MeshLod lodFor(MeshKind kind, float pixels, int windowHeight) {
    if (!hasCheapMesh(kind)) return MeshLod::Full;
    const float shown =
        pixels * std::min(1.0f, kLodWindowHeight / static_cast<float>(std::max(windowHeight, 1)));
    if (pixels >= kMediumLodPixels) return MeshLod::Full;
    if (shown >= kCheapLodPixels) return MeshLod::Medium;
    return pixels < kCheapLodPixels ? MeshLod::Cheap : MeshLod::RoundCheap;
}

bool render_parts::smallShadingKind(MeshKind kind) {
    return kind == MeshKind::Coin || kind == MeshKind::Gem || kind == MeshKind::TypeA ||
           kind == MeshKind::Bomb || kind == MeshKind::Sphere;
}

bool lightsPerVertex(MeshKind kind, float pixels) {
    return smallShadingKind(kind) && pixels < kVertexLightPixels;
}

namespace {

// A pile smaller than this casts from every piece: nothing to gain.
constexpr std::size_t kCasterGridMinimum = 64;
constexpr int kCasterGridMaxCells = 160;
// The grid's cells a third of a typical piece wide; a piece covers the cells whose centres lie inside
// 90 % of the disk its outline surely covers (see coverAcross).
constexpr float kCellFraction = 0.34f;
constexpr float kCoverFraction = 0.45f;

}  // namespace

void markShowingCasters(const std::vector<CasterProbe>& probes, std::vector<std::uint8_t>& keep,
                        std::vector<float>& cells) {
    keep.assign(probes.size(), 1);
    if (probes.size() < kCasterGridMinimum) return;
    float lowU = probes[0].u, highU = lowU, lowV = probes[0].v, highV = lowV, sumDiameter = 0;
    for (const CasterProbe& p : probes) {
        lowU = std::min(lowU, p.u), highU = std::max(highU, p.u);
        lowV = std::min(lowV, p.v), highV = std::max(highV, p.v);
        sumDiameter += p.across;
    }
    // A piece is buried when every cell around it is covered by a piece much nearer the light; one
    // open cell beside it (the edge of the pile, a gap) keeps it.
    float cell = std::max(kCellFraction * sumDiameter / static_cast<float>(probes.size()), 1e-3f);
    cell = std::max({cell, (highU - lowU) / kCasterGridMaxCells, (highV - lowV) / kCasterGridMaxCells});
    const int columns = static_cast<int>((highU - lowU) / cell) + 1;
    const int rows = static_cast<int>((highV - lowV) / cell) + 1;
    cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 1e30f);
    auto column = [&](const CasterProbe& p) {
        return std::min(static_cast<int>((p.u - lowU) / cell), columns - 1);
    };
    auto row = [&](const CasterProbe& p) {
        return std::min(static_cast<int>((p.v - lowV) / cell), rows - 1);
    };
    auto at = [&](int cu, int cv) -> float& {
        return cells[static_cast<std::size_t>(cv) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(cu)];
    };
    // A piece covers the cells whose centres lie well inside its outline, seen from the light.
    for (const CasterProbe& p : probes) {
        const float top = p.depth - 0.5f * p.diameter, inside = kCoverFraction * p.cover;
        const int cu = column(p), cv = row(p), span = static_cast<int>(inside / cell) + 1;
        for (int v = std::max(cv - span, 0); v <= std::min(cv + span, rows - 1); ++v)
            for (int u = std::max(cu - span, 0); u <= std::min(cu + span, columns - 1); ++u) {
                const float du = lowU + (static_cast<float>(u) + 0.5f) * cell - p.u;
                const float dv = lowV + (static_cast<float>(v) + 0.5f) * cell - p.v;
                if (du * du + dv * dv <= inside * inside) at(u, v) = std::min(at(u, v), top);
            }
    }
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const CasterProbe& p = probes[i];
        const float reach = p.depth - 0.5f * p.diameter - kCasterBandDiameters * p.diameter;
        const int cu = column(p), cv = row(p);
        bool shows = false;
        for (int v = cv - 1; v <= cv + 1 && !shows; ++v)
            for (int u = cu - 1; u <= cu + 1 && !shows; ++u)
                shows = u < 0 || v < 0 || u >= columns || v >= rows || at(u, v) >= reach;
        keep[i] = shows;
    }
}
}  // namespace cp
