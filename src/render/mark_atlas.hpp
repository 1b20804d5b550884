#pragma once

#include <cstdint>
#include <vector>

namespace cp {

// The symbols on coin faces, baked once into a row of signed-distance cells. A software rasterizer
// runs every branch of a shader for every pixel, so eight distance functions per pixel cost more
// than the whole rest of the lighting; one texture read replaces them.
inline constexpr int kMarkCount = 8;
inline constexpr int kMarkCell = 128;
/// Distances are stored clamped to ± this (face units, the face's radius being 1), as 0..255.
inline constexpr float kMarkRange = 0.25f;

/// Signed distance (negative inside) from face point (x, y) to symbol `mark` (1 to 8).
float markDistance(int mark, float x, float y);

/// kMarkCount cells of kMarkCell × kMarkCell texels side by side, one byte each, rows bottom up.
std::vector<std::uint8_t> bakeMarkAtlas();

}  // namespace cp
