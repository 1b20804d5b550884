#pragma once
// What the renderer's source files share and nothing else includes: the layout of an instance's
// floats, the order kinds are drawn in, and how a kind is shaded.

#include <iterator>
#include <vector>

#include "platform/math.hpp"
#include "platform/renderable.hpp"
#include "render/matrix.hpp"

namespace cp::render_parts {

// Floats per instance: the model matrix's three rows, colour, detail colour, parameters.
constexpr int kInstanceFloats = 12 + 4 + 4 + 4;

// Pieces first and the cabinet last, so the big boxes behind the pile lose their hidden pixels to
// the depth test instead of being shaded and then covered.
constexpr MeshKind kDrawOrder[] = {MeshKind::Coin, MeshKind::Gem,    MeshKind::Part,   MeshKind::TypeA,
                                   MeshKind::Bomb, MeshKind::Sphere, MeshKind::Pusher, MeshKind::Cylinder,
                                   MeshKind::Ring, MeshKind::Burst,  MeshKind::Box};
static_assert(std::size(kDrawOrder) == kMeshKindCount);

/// Surface of a kind when its renderers do not say otherwise: coins, the pusher and bombs are metal.
float kindMetal(MeshKind kind);

/// Kinds lit per vertex when small. Prizes other than coins have no cheaper mesh: their small
/// bucket holds the same mesh. Machine parts are left out (their buckets are the four parts).
bool smallShadingKind(MeshKind kind);

/// Painted cabinet parts take the plain program, unless a renderer asks for more than paint.
inline bool plainKind(MeshKind kind) {
    return kind == MeshKind::Box || kind == MeshKind::Cylinder;
}

/// Writes one instance's floats: the model by rows, colours, then the parameters.
void writeInstance(float* f, const Mat4& model, const Color& c, const Color& d, float mark, float progress,
                   float metallic, float emissive, bool receivesShadow);

// The world scale and rotation each walk the parent chain; the per-frame gather reuses them.
Mat4 modelFrom(const MeshRenderer& renderer, Vec3 worldScale, Quat rotation);

}  // namespace cp::render_parts
