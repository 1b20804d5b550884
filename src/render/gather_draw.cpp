// Gathering and drawing: each frame the scene's renderers become instance floats in buckets by group
// and mesh, sorted for the view, and each bucket is one instanced draw call.
#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/scene.hpp"
#include "render/gl.hpp"
#include "render/renderer_parts.hpp"

namespace cp {

using namespace render_parts;

namespace {

// Triangles after which the opaque pass hands its work to the rasterizer (see drawGroup).
constexpr int kFlushTriangles = 4096;
// Sorts after every real depth: marks a piece that is not drawn.
constexpr float kHiddenDepth = 3.0e38f;

float* appendInstance(std::vector<float>& out) {
    const std::size_t base = out.size();
    out.resize(base + kInstanceFloats);
    return out.data() + base;
}

/// The width of the disk a piece surely covers, seen along `direction`: a coin's outline narrows
/// to its rim as it turns edge on; other pieces are counted by their thinnest side.
float coverAcross(MeshKind kind, Quat rotation, Vec3 scale, Vec3 direction) {
    if (kind == MeshKind::Coin)
        return std::max(std::fabs(scale.x), std::fabs(scale.z)) *
               std::fabs(dot(rotation * Vec3{0, 1, 0}, direction));
    return std::min({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
}

/// Kinds that lie in the pile (pieces), whose casting a deeper layer can skip.
bool castsFromPile(MeshKind kind) {
    return kind == MeshKind::Coin || kind == MeshKind::Gem || kind == MeshKind::Part ||
           kind == MeshKind::TypeA || kind == MeshKind::Bomb || kind == MeshKind::Sphere;
}
}  // namespace

float render_parts::kindMetal(MeshKind kind) {
    switch (kind) {
        case MeshKind::Coin:
            return 0.85f;
        case MeshKind::Pusher:
            return 0.35f;
        case MeshKind::Part:
            return 0.3f;
        case MeshKind::Bomb:
            return 0.25f;
        case MeshKind::TypeA:
            return 0.2f;
        default:
            return 0.0f;
    }
}

Mat4 render_parts::modelFrom(const MeshRenderer& renderer, Vec3 worldScale, Quat rotation) {
    Vec3 center = renderer.gameObject().position() + rotation * scaled(worldScale, renderer.offset);
    return Mat4::trs(center, rotation, scaled(worldScale, drawnSize(renderer)));
}

void render_parts::writeInstance(float* f, const Mat4& model, const Color& c, const Color& d, float mark,
                                 float progress, float metallic, float emissive, bool receivesShadow) {
    // By rows, translation last: the bottom row of a placement is always 0 0 0 1.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) f[row * 4 + column] = model.m[column * 4 + row];
    f[12] = c.r, f[13] = c.g, f[14] = c.b, f[15] = c.a;
    f[16] = d.r, f[17] = d.g, f[18] = d.b;
    f[19] = receivesShadow ? 1.0f : 0.0f;
    f[20] = mark;
    f[21] = progress;
    f[22] = metallic;
    f[23] = emissive;
}

void Renderer::gather(Scene& scene, Vec3 eye, Vec3 forward, float pixelScale, int windowHeight) {
    for (int g = 0; g < kGroups; ++g)
        for (int k = 0; k < kSlots; ++k) {
            instanceData_[g][k].clear();
            depthKeys_[g][k].clear();
        }
    haveBounds_ = false;
    casterProbes_.clear();
    casterSources_.clear();
    viewProbes_.clear();
    viewSources_.clear();
    hiddenCount_.fill(0);
    const Vec3 viewRight = cross(Vec3{0, 1, 0}, forward).normalized();
    const Vec3 viewUp = cross(forward, viewRight);
    const Vec3 lightAcross =
        cross(std::fabs(lightDir_.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0}, lightDir_).normalized();
    const Vec3 lightUp = cross(lightDir_, lightAcross);
    const double now = scene.time().time;
    for (MeshRenderer* r : scene.each<MeshRenderer>()) {
        const GameObject& o = r->gameObject();
        if (!r->enabled || !r->visible || o.pendingRemoval() || !o.activeInHierarchy()) continue;
        const int kind = static_cast<int>(r->mesh);
        if (kind < 0 || kind >= kMeshKindCount) continue;
        const bool burst = r->mesh == MeshKind::Burst;
        if (r->color.a <= 0.0f && !burst) continue;

        const Vec3 worldScale = o.lossyScale();
        const Quat rotation = o.rotation();
        const Vec3 scale = scaled(worldScale, drawnSize(*r));
        const Mat4 model = modelFrom(*r, worldScale, rotation);
        const Vec3 center{model.m[12], model.m[13], model.m[14]};
        const float depth = dot(center - eye, forward);
        const float diameter = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        const float pixels = depth > 1e-3f ? diameter * pixelScale / depth : 1e9f;
        MeshLod lod = lodFor(r->mesh, pixels, windowHeight);
        // A small prize keeps its mesh but goes to the cheap bucket, which is lit per vertex.
        if (!hasCheapMesh(r->mesh) && lightsPerVertex(r->mesh, pixels)) lod = MeshLod::Cheap;
        // A painted kind asked to be metal goes to a bucket of its own, which the full program draws.
        if (plainKind(r->mesh) && r->metallic > 0) lod = MeshLod::Medium;
        const int variant = r->mesh == MeshKind::Part ? machinePartOf(r->mark) : static_cast<int>(lod);
        const int slot = kind + variant * kMeshKindCount;

        const int group = burst || r->additive ? kAdditive : r->color.a < 0.999f ? kSeeThrough : kOpaque;
        const float progress =
            r->lifetime > 0 ? std::clamp(static_cast<float>((now - r->bornAt) / r->lifetime), 0.0f, 1.0f)
                            : 1.0f;
        std::vector<float>& out = instanceData_[group][slot];
        if (group == kOpaque && castsFromPile(r->mesh) && depth > 1e-3f) {
            // Seen from the eye: a piece under the pile's top is hidden; across in view angle.
            const Vec3 fromEye = center - eye;
            viewProbes_.push_back(
                {dot(fromEye, viewRight) / depth, dot(fromEye, viewUp) / depth, depth, diameter / depth,
                 coverAcross(r->mesh, rotation, scale, fromEye.normalized()) / depth, diameter});
            viewSources_.push_back({slot, static_cast<std::uint32_t>(depthKeys_[group][slot].size())});
        }
        depthKeys_[group][slot].push_back({depth, static_cast<std::uint32_t>(out.size())});
        writeInstance(appendInstance(out), model, r->color, r->detail, static_cast<float>(r->mark), progress,
                      r->metallic, r->emissive, r->receivesShadow);

        // Only opaque casters reach the shadow map, always with the cheap mesh: the map is too coarse
        // to show the difference. They also set the map's reach.
        if (group != kOpaque || !r->castsShadow) continue;
        const int casterSlot = hasCheapMesh(r->mesh)
                                   ? kind + static_cast<int>(MeshLod::Cheap) * kMeshKindCount
                               : r->mesh == MeshKind::Part ? slot
                                                           : kind;
        const std::uint32_t at = static_cast<std::uint32_t>(out.size() - kInstanceFloats);
        if (castsFromPile(r->mesh)) {
            // Pieces cast only if the pile above them leaves their shadow somewhere to show.
            casterProbes_.push_back({dot(center, lightAcross), dot(center, lightUp), dot(center, lightDir_),
                                     diameter, coverAcross(r->mesh, rotation, scale, lightDir_), diameter});
            casterSources_.push_back({slot, casterSlot, at});
        } else {
            std::vector<float>& casters = instanceData_[kCasters][casterSlot];
            const float* from = out.data() + at;
            std::copy(from, from + kInstanceFloats, appendInstance(casters));
        }
        const float radius = 0.5f * diameter * 1.75f;
        const Bounds reach{center - Vec3{radius, radius, radius}, center + Vec3{radius, radius, radius}};
        sceneBounds_ = haveBounds_ ? sceneBounds_.united(reach) : reach;
        haveBounds_ = true;
    }
    addPieceCasters();
}

void Renderer::orderForView() {
    // Pieces buried under the pile, seen from the eye, sort to the end of their bucket and go.
    markShowingCasters(viewProbes_, viewKeep_, casterCells_);
    for (std::size_t i = 0; i < viewSources_.size(); ++i) {
        if (viewKeep_[i]) continue;
        depthKeys_[kOpaque][viewSources_[i].slot][viewSources_[i].key].depth = kHiddenDepth;
        ++hiddenCount_[static_cast<std::size_t>(viewSources_[i].slot)];
        ++stats_.buried;
    }
    for (int k = 0; k < kSlots; ++k) {
        // Opaque near to far, so hidden pixels fail the depth test before they are shaded; see-through
        // and additive far to near, so blending comes out right.
        sortBucket(kOpaque, k, true);
        if (hiddenCount_[static_cast<std::size_t>(k)] > 0) {
            std::vector<float>& data = instanceData_[kOpaque][k];
            data.resize(data.size() - hiddenCount_[static_cast<std::size_t>(k)] * kInstanceFloats);
        }
        sortBucket(kSeeThrough, k, false);
        sortBucket(kAdditive, k, false);
    }
}

void Renderer::addPieceCasters() {
    markShowingCasters(casterProbes_, casterKeep_, casterCells_);
    for (std::size_t i = 0; i < casterSources_.size(); ++i) {
        if (!casterKeep_[i]) continue;
        const CasterSource& source = casterSources_[i];
        const float* from = instanceData_[kOpaque][source.slot].data() + source.at;
        std::copy(from, from + kInstanceFloats, appendInstance(instanceData_[kCasters][source.casterSlot]));
    }
}

void Renderer::sortBucket(int group, int slot, bool nearFirst) {
    std::vector<DepthKey>& keys = depthKeys_[group][slot];
    if (keys.size() < 2) return;
    if (nearFirst)
        std::sort(keys.begin(), keys.end(),
                  [](const DepthKey& a, const DepthKey& b) { return a.depth < b.depth; });
    else
        std::sort(keys.begin(), keys.end(),
                  [](const DepthKey& a, const DepthKey& b) { return a.depth > b.depth; });
    std::vector<float>& data = instanceData_[group][slot];
    sortScratch_.resize(data.size());
    float* out = sortScratch_.data();
    for (const DepthKey& key : keys) {
        std::memcpy(out, data.data() + key.at, kInstanceFloats * sizeof(float));
        out += kInstanceFloats;
    }
    data.swap(sortScratch_);
}

void Renderer::uploadInstances(int group, int slot) {
    MeshBuffers& m = meshes_[slot];
    const std::vector<float>& data = instanceData_[group][slot];
    glBindBuffer(GL_ARRAY_BUFFER, m.instanceBuffer[group]);
    const std::size_t count = data.size() / kInstanceFloats;
    if (count > m.instanceCapacity[group]) {
        m.instanceCapacity[group] = std::max<std::size_t>(count, m.instanceCapacity[group] * 2);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(m.instanceCapacity[group] * kInstanceFloats * sizeof(float)),
                     nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data());
}

const Renderer::Program& Renderer::programFor(MeshKind kind, int variant) const {
    // A painted kind's medium bucket holds the ones asked to be metal.
    if (plainKind(kind) && variant != static_cast<int>(MeshLod::Medium)) return plain_;
    // The machine's metal is lit at its corners at any size: its flat faces under a distant light
    // change too little across them to show (at most 3 % of a colour apart in screenshots of every
    // board), and they cover a fifth of the view.
    if (plainKind(kind) || kind == MeshKind::Pusher) return vertexLit_;
    // Small pieces' buckets (see lightsPerVertex) take the programs lit per vertex.
    if (smallShadingKind(kind) && variant != static_cast<int>(MeshLod::Full))
        return kind == MeshKind::Coin ? smallCoin_ : vertexLit_;
    if (kind == MeshKind::Burst) return burst_;
    return lit_;
}

void Renderer::drawGroup(int group) {
    const Program* current = nullptr;
    // The plain buckets last: the pile in front hides much of the cabinet.
    for (const bool plainPass : {false, true})
        for (MeshKind kind : kDrawOrder) {
            const int k = static_cast<int>(kind);
            for (int slot = k; slot < kSlots; slot += kMeshKindCount) {
                const auto count = static_cast<GLsizei>(instanceData_[group][slot].size() / kInstanceFloats);
                if (count == 0) continue;
                const Program* program = &programFor(kind, slot / kMeshKindCount);
                if ((program == &plain_) != plainPass) continue;
                if (program != current) {
                    current = program;
                    glUseProgram(program->id);
                }
                if (program->kindMetal >= 0) glUniform1f(program->kindMetal, kindMetal(kind));
                if (program->kindGem >= 0) glUniform1i(program->kindGem, kind == MeshKind::Gem ? 1 : 0);
                glBindVertexArray(meshes_[slot].vao[group]);
                glDrawElementsInstanced(GL_TRIANGLES, meshes_[slot].indexCount, GL_UNSIGNED_INT, nullptr,
                                        count);
                ++stats_.drawCalls;
                stats_.triangles += static_cast<long long>(meshes_[slot].indexCount / 3) * count;
                // A software rasterizer starts on what it was given only at a flush: after a big
                // bucket (the pile) it rasterizes that while the rest is sent.
                if (group == kOpaque && count * (meshes_[slot].indexCount / 3) >= kFlushTriangles) glFlush();
            }
        }
    glBindVertexArray(0);
}

void Renderer::drawCasters() {
    glUseProgram(depth_.id);
    glUniformMatrix4fv(depth_.lightViewProjection, 1, GL_FALSE, lightViewProjection_.m);
    for (MeshKind kind : kDrawOrder) {
        const int k = static_cast<int>(kind);
        for (int slot = k; slot < kSlots; slot += kMeshKindCount) {
            const auto count = static_cast<GLsizei>(instanceData_[kCasters][slot].size() / kInstanceFloats);
            if (count == 0) continue;
            glBindVertexArray(meshes_[slot].vao[kCasters]);
            glDrawElementsInstanced(GL_TRIANGLES, meshes_[slot].indexCount, GL_UNSIGNED_INT, nullptr, count);
            ++stats_.drawCalls;
            stats_.triangles += static_cast<long long>(meshes_[slot].indexCount / 3) * count;
        }
    }
    glBindVertexArray(0);
}
}  // namespace cp
