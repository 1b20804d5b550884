/*
 * Eight coin symbols are built from small signed distance functions and sampled into one row of
 * byte cells. Shapes are combined by arithmetic on distances: min joins two, max with a negated
 * one cuts it away, and fabs minus a half-width leaves an outline.
 */
#include "render/mark_atlas.hpp"

#include <algorithm>
#include <cmath>

namespace cp {

namespace {

float len(float x, float y) {
    return std::sqrt(x * x + y * y);
}
float sdCircle(float x, float y, float r) {
    return len(x, y) - r;
}
float sdBox(float x, float y, float bx, float by) {
    const float dx = std::fabs(x) - bx, dy = std::fabs(y) - by;
    // The first term is zero inside the box and the second zero outside, so their sum covers both.
    return len(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f);
}
float sdRhombus(float x, float y, float bx, float by) {
    // The scale turns the ratio into an approximate distance; the zero outline stays exact.
    return (std::fabs(x) / bx + std::fabs(y) / by - 1.0f) * std::min(bx, by) * 0.8f;
}
float sdStar(float x, float y, float r) {
    // Measured from +y, so one of the five tips points up.
    const float a = std::atan2(x, y);
    const float k = std::pow(std::fabs(std::cos(2.5f * a)), 4.0f);
    return len(x, y) - r * (0.45f + 0.55f * k);
}
float sdHexagon(float x, float y, float r) {
    x = std::fabs(x), y = std::fabs(y);
    return std::max(x * 0.8660254f + y * 0.5f, y) - r;
}
// An upright equilateral triangle centred on the origin; r is the distance to a corner.
float sdTriangle(float x, float y, float r) {
    return std::max(std::fabs(x) * 0.8660254f + y * 0.5f, -y) - r * 0.5f;
}

}  // namespace

float markDistance(int mark, float x, float y) {
    switch (mark) {
        case 1:
            return std::min(std::fabs(sdCircle(x, y, 0.48f)) - 0.09f, sdBox(x, y, 0.07f, 0.74f));
        case 2:
            // The slit spans y 0.045 to 0.115 and is wider than the rhombus, so it splits it in
            // two.
            return std::max(sdRhombus(x, y, 0.44f, 0.72f), -sdBox(x, y - 0.08f, 1.0f, 0.035f));
        case 3:
            return sdStar(x, y, 0.72f);
        case 4:
            return std::fabs(sdHexagon(x, y, 0.52f)) - 0.1f;
        case 5:
            return sdTriangle(x, y, 0.62f);
        case 6:
            return std::min(sdBox(x, y, 0.62f, 0.14f), sdBox(x, y, 0.14f, 0.62f));
        case 7:
            return std::min(std::fabs(sdCircle(x, y, 0.6f)) - 0.07f, sdCircle(x, y, 0.22f));
        default: {
            // Turning the point by 45 degrees makes the square outline stand on a corner.
            const float qx = (x + y) * 0.70710678f, qy = (y - x) * 0.70710678f;
            return std::fabs(sdBox(qx, qy, 0.42f, 0.42f)) - 0.09f;
        }
    }
}

std::vector<std::uint8_t> bakeMarkAtlas() {
    const int width = kMarkCount * kMarkCell;
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * kMarkCell);
    for (int row = 0; row < kMarkCell; ++row) {
        const float y = (static_cast<float>(row) + 0.5f) / kMarkCell * 2.0f - 1.0f;
        for (int column = 0; column < width; ++column) {
            const int cell = column / kMarkCell;
            const float x = (static_cast<float>(column % kMarkCell) + 0.5f) / kMarkCell * 2.0f - 1.0f;
            // Cells count from 0 but marks from 1. Clamping keeps the byte below from wrapping:
            // -0.25 gives 0, 0 gives 128, 0.25 gives 255.
            const float d = std::clamp(markDistance(cell + 1, x, y), -kMarkRange, kMarkRange);
            texels[static_cast<std::size_t>(row) * width + column] =
                static_cast<std::uint8_t>(std::lround((d / kMarkRange * 0.5f + 0.5f) * 255.0f));
        }
    }
    return texels;
}

}  // namespace cp
