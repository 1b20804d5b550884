#pragma once
// Meshes for every MeshKind, generated in code. Each fits the box from -0.5 to 0.5 on every axis, so a
// MeshRenderer's size scales it directly (a coin's diameter in x and z, its thickness in y).

#include <cstdint>
#include <vector>

#include "platform/math.hpp"
#include "platform/renderable.hpp"

namespace cp {

inline constexpr int kMeshKindCount = static_cast<int>(MeshKind::TypeA) + 1;

/// What colour a surface takes: the instance colour, the detail colour, a coin face showing its mark,
/// an unlit glow in the detail colour, a spark of a burst, or chrome trim.
enum class SurfacePart : std::uint8_t { Body = 0, Detail = 1, Face = 2, Glow = 3, Spark = 4, Chrome = 5 };

struct MeshVertex {
    float position[3];
    /// Outward normal; for a spark, its direction of flight times its speed.
    float normal[3];
    /// Coin faces: position on the face from -1 to 1. Sparks: two random numbers per spark.
    float uv[2];
    float part;
};

struct GeneratedMesh {
    std::vector<MeshVertex> vertices;
    /// Triangles; each is wound so that cross(b - a, c - a) points out of the surface.
    std::vector<std::uint32_t> indices;
};

GeneratedMesh generateMesh(MeshKind kind);
/// The cheaper mesh of a kind for pieces far away (fewer segments, no sunken face); the same as
/// generateMesh for kinds without one. `hasCheapMesh` says which kinds have one.
GeneratedMesh generateCheapMesh(MeshKind kind);
/// The cheap shape with the full mesh's segments around, for cheap coins many pixels across.
GeneratedMesh generateRoundCheapMesh(MeshKind kind);
/// Between the two: the full shape with fewer segments.
GeneratedMesh generateMediumMesh(MeshKind kind);
bool hasCheapMesh(MeshKind kind);

/// How far a burst's spark reaches from its centre to its tips, in the burst's units.
inline constexpr float kSparkSize = 0.07f;

/// The machine parts a MeshKind::Part renderer shows, one by its mark (see machinePartOf).
inline constexpr int kMachinePartCount = 4;
inline int machinePartOf(int mark) {
    return ((mark % kMachinePartCount) + kMachinePartCount) % kMachinePartCount;
}
/// One machine part alone, so a renderer draws only its own triangles.
GeneratedMesh generateMachinePart(int index);

}  // namespace cp
