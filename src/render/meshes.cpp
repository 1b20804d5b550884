#include "render/meshes.hpp"

#include <cmath>
#include <utility>

namespace cp {

namespace {

struct Vertex {
    Vec3 p;
    Vec3 n;
    float u = 0, v = 0;
    SurfacePart part = SurfacePart::Body;
};

class Builder {
  public:
    std::uint32_t add(const Vertex& v) {
        mesh_.vertices.push_back({{v.p.x, v.p.y, v.p.z},
                                  {v.n.x, v.n.y, v.n.z},
                                  {v.u, v.v},
                                  static_cast<float>(static_cast<int>(v.part))});
        return static_cast<std::uint32_t>(mesh_.vertices.size() - 1);
    }

    /// A triangle of existing vertices, turned so that its winding agrees with its vertex normals.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        Vec3 pa = at(a), pb = at(b), pc = at(c);
        Vec3 face = cross(pb - pa, pc - pa);
        if (face.length() < 1e-9f) return;
        if (dot(face, normalAt(a) + normalAt(b) + normalAt(c)) < 0) std::swap(b, c);
        mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
    }

    /// A flat-shaded triangle facing away from `inside`.
    void facet(Vec3 a, Vec3 b, Vec3 c, Vec3 inside, SurfacePart part) {
        Vec3 n = cross(b - a, c - a).normalized();
        if (dot(n, (a + b + c) / 3.0f - inside) < 0) n = -n;
        triangle(add({a, n, 0, 0, part}), add({b, n, 0, 0, part}), add({c, n, 0, 0, part}));
    }

    void facetQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside, SurfacePart part) {
        facet(a, b, c, inside, part);
        facet(a, c, d, inside, part);
    }

    void box(Vec3 min, Vec3 max, SurfacePart part) {
        Vec3 inside = (min + max) * 0.5f;
        Vec3 c[8];
        for (int i = 0; i < 8; ++i)
            c[i] = {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
        facetQuad(c[0], c[1], c[3], c[2], inside, part);  // -z
        facetQuad(c[4], c[5], c[7], c[6], inside, part);  // +z
        facetQuad(c[0], c[1], c[5], c[4], inside, part);  // -y
        facetQuad(c[2], c[3], c[7], c[6], inside, part);  // +y
        facetQuad(c[0], c[2], c[6], c[4], inside, part);  // -x
        facetQuad(c[1], c[3], c[7], c[5], inside, part);  // +x
    }

    /// One ring of a surface of revolution about the y axis: radius, height, the normal in the (radius,
    /// height) plane, and the part. Consecutive rings of a lathe() call are joined by bands.
    struct Ring {
        float r, y, nr, ny;
        SurfacePart part = SurfacePart::Body;
        /// Coin faces: the radius at which the face's coordinates reach 1; 0 for none.
        float faceRadius = 0;
        bool mirrorFace = false;
    };

    void lathe(const std::vector<Ring>& rings, int segments, Vec3 center = {}) {
        std::vector<std::uint32_t> previous, current;
        for (std::size_t i = 0; i < rings.size(); ++i) {
            const Ring& ring = rings[i];
            current.clear();
            for (int s = 0; s <= segments; ++s) {
                float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
                float ca = std::cos(a), sa = std::sin(a);
                Vertex v;
                v.p = center + Vec3{ring.r * ca, ring.y, ring.r * sa};
                v.n = Vec3{ring.nr * ca, ring.ny, ring.nr * sa}.normalized();
                v.part = ring.part;
                if (ring.faceRadius > 0) {
                    v.u = (ring.mirrorFace ? -1.0f : 1.0f) * ring.r * ca / ring.faceRadius;
                    v.v = ring.r * sa / ring.faceRadius;
                }
                current.push_back(add(v));
            }
            if (i > 0) {
                for (int s = 0; s < segments; ++s) {
                    triangle(previous[s], previous[s + 1], current[s + 1]);
                    triangle(previous[s], current[s + 1], current[s]);
                }
            }
            previous.swap(current);
        }
    }

    /// Joins pairs of rings: each pair (rings[2k], rings[2k+1]) is one band, so hard edges stay hard.
    void latheBands(const std::vector<Ring>& rings, int segments, Vec3 center = {}) {
        for (std::size_t i = 0; i + 1 < rings.size(); i += 2)
            lathe({rings[i], rings[i + 1]}, segments, center);
    }

    void sphere(Vec3 center, float radius, int segments, int stacks, SurfacePart part) {
        std::vector<Ring> rings;
        for (int i = 0; i <= stacks; ++i) {
            float t = kPi * static_cast<float>(i) / static_cast<float>(stacks);
            float r = std::sin(t), y = std::cos(t);
            rings.push_back({radius * r, radius * y, r, y, part});
        }
        lathe(rings, segments, center);
    }

    /// A tube along a polyline, for a bomb's fuse.
    void tube(const std::vector<Vec3>& path, float radius, int sides, SurfacePart part) {
        std::vector<std::uint32_t> previous, current;
        for (std::size_t i = 0; i < path.size(); ++i) {
            Vec3 dir = (i + 1 < path.size() ? path[i + 1] - path[i] : path[i] - path[i - 1]).normalized();
            Vec3 side = cross(dir, Vec3{0, 0, 1}).normalized();
            if (side.length() < 1e-6f) side = {1, 0, 0};
            Vec3 up = cross(side, dir);
            current.clear();
            for (int s = 0; s <= sides; ++s) {
                float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(sides);
                Vec3 n = side * std::cos(a) + up * std::sin(a);
                current.push_back(add({path[i] + n * radius, n, 0, 0, part}));
            }
            if (i > 0)
                for (int s = 0; s < sides; ++s) {
                    triangle(previous[s], previous[s + 1], current[s + 1]);
                    triangle(previous[s], current[s + 1], current[s]);
                }
            previous.swap(current);
        }
    }

    GeneratedMesh take() { return std::move(mesh_); }

  private:
    Vec3 at(std::uint32_t i) const {
        const auto& p = mesh_.vertices[i].position;
        return {p[0], p[1], p[2]};
    }
    Vec3 normalAt(std::uint32_t i) const {
        const auto& n = mesh_.vertices[i].normal;
        return {n[0], n[1], n[2]};
    }

    GeneratedMesh mesh_;
};

using Ring = Builder::Ring;
constexpr SurfacePart kBody = SurfacePart::Body;
constexpr SurfacePart kDetail = SurfacePart::Detail;
constexpr SurfacePart kFace = SurfacePart::Face;

GeneratedMesh boxMesh() {
    Builder b;
    b.box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, kBody);
    return b.take();
}

GeneratedMesh cylinderMesh() {
    Builder b;
    b.latheBands({{0, 0.5f, 0, 1},
                  {0.5f, 0.5f, 0, 1},
                  {0.5f, 0.5f, 1, 0},
                  {0.5f, -0.5f, 1, 0},
                  {0.5f, -0.5f, 0, -1},
                  {0, -0.5f, 0, -1}},
                 32);
    return b.take();
}

GeneratedMesh sphereMesh() {
    Builder b;
    b.sphere({}, 0.5f, 24, 16, kBody);
    return b.take();
}

GeneratedMesh coinMesh() {
    // A sunken face inside a raised rim on both sides; the face shows the mark.
    constexpr float kFace = 0.41f;   // radius of the face
    constexpr float kDepth = 0.38f;  // height of the sunken face, against 0.5 for the rim
    Builder b;
    b.latheBands({{0, kDepth, 0, 1, SurfacePart::Face, kFace},
                  {kFace, kDepth, 0, 1, SurfacePart::Face, kFace},
                  {kFace, kDepth, -1, 0.3f},
                  {kFace, 0.5f, -1, 0.3f},
                  {kFace, 0.5f, 0, 1},
                  {0.5f, 0.5f, 0, 1},
                  {0.5f, 0.5f, 1, 0},
                  {0.5f, -0.5f, 1, 0},
                  {0.5f, -0.5f, 0, -1},
                  {kFace, -0.5f, 0, -1},
                  {kFace, -0.5f, -1, -0.3f},
                  {kFace, -kDepth, -1, -0.3f},
                  {kFace, -kDepth, 0, -1, SurfacePart::Face, kFace, true},
                  {0, -kDepth, 0, -1, SurfacePart::Face, kFace, true}},
                 28);
    return b.take();
}

GeneratedMesh gemMesh() {
    // A round cut: an octagonal table, star and upper girdle facets on the crown, a thin girdle and a
    // pavilion down to the culet. Flat normals give the facets.
    constexpr int kSides = 8;
    constexpr float kTableR = 0.27f, kTableY = 0.5f, kGirdleR = 0.5f, kGirdleTop = 0.08f,
                    kGirdleBottom = 0.0f;
    Builder b;
    Vec3 inside{0, 0.05f, 0};
    auto ring = [](float r, float y, int i, int n, float turn) {
        float a = 2.0f * kPi * (static_cast<float>(i) + turn) / static_cast<float>(n);
        return Vec3{r * std::cos(a), y, r * std::sin(a)};
    };
    Vec3 tableCenter{0, kTableY, 0};
    for (int i = 0; i < kSides; ++i) {
        Vec3 t0 = ring(kTableR, kTableY, i, kSides, 0), t1 = ring(kTableR, kTableY, i + 1, kSides, 0);
        b.facet(tableCenter, t0, t1, inside, kBody);
        Vec3 g0 = ring(kGirdleR, kGirdleTop, 2 * i, 2 * kSides, 0);
        Vec3 g1 = ring(kGirdleR, kGirdleTop, 2 * i + 1, 2 * kSides, 0);
        Vec3 g2 = ring(kGirdleR, kGirdleTop, 2 * i + 2, 2 * kSides, 0);
        b.facet(t0, t1, g1, inside, kBody);
        b.facet(t0, g1, g0, inside, kBody);
        b.facet(t1, g2, g1, inside, kBody);
    }
    Vec3 culet{0, -0.5f, 0};
    for (int j = 0; j < 2 * kSides; ++j) {
        Vec3 a0 = ring(kGirdleR, kGirdleTop, j, 2 * kSides, 0),
             a1 = ring(kGirdleR, kGirdleTop, j + 1, 2 * kSides, 0);
        Vec3 c0 = ring(kGirdleR, kGirdleBottom, j, 2 * kSides, 0);
        Vec3 c1 = ring(kGirdleR, kGirdleBottom, j + 1, 2 * kSides, 0);
        b.facetQuad(a0, a1, c1, c0, inside, kBody);
        b.facet(c0, c1, culet, inside, kBody);
    }
    return b.take();
}

GeneratedMesh partMesh() {
    // A block with a slot along z between two cheeks, a coloured groove floor and four bolt heads.
    Builder b;
    constexpr float kFloor = 0.02f, kCheekTop = 0.42f, kSlot = 0.15f;
    b.box({-0.5f, -0.5f, -0.5f}, {0.5f, kFloor, 0.5f}, kBody);
    b.box({-0.5f, kFloor, -0.5f}, {-kSlot, kCheekTop, 0.5f}, kBody);
    b.box({kSlot, kFloor, -0.5f}, {0.5f, kCheekTop, 0.5f}, kBody);
    b.box({-kSlot, kFloor, -0.5f}, {kSlot, kFloor + 0.04f, 0.5f}, kDetail);
    for (float x : {-0.33f, 0.33f})
        for (float z : {-0.3f, 0.3f})
            b.latheBands({{0, 0.5f, 0, 1, kDetail},
                          {0.08f, 0.5f, 0, 1, kDetail},
                          {0.08f, 0.5f, 1, 0, kDetail},
                          {0.08f, kCheekTop, 1, 0, kDetail}},
                         12, {x, 0, z});
    // Side bands in the detail colour make the kind readable from any side.
    b.box({-0.505f, -0.32f, -0.505f}, {0.505f, -0.2f, 0.505f}, kDetail);
    return b.take();
}

GeneratedMesh bombMesh() {
    Builder b;
    b.sphere({0, -0.08f, 0}, 0.42f, 24, 16, kBody);
    b.latheBands({{0, 0.4f, 0, 1, kDetail},
                  {0.13f, 0.4f, 0, 1, kDetail},
                  {0.13f, 0.4f, 1, 0, kDetail},
                  {0.13f, 0.26f, 1, 0, kDetail}},
                 16);
    std::vector<Vec3> fuse{{0, 0.38f, 0}, {0.02f, 0.44f, 0}, {0.07f, 0.47f, 0}, {0.13f, 0.46f, 0}};
    b.tube(fuse, 0.025f, 8, kDetail);
    b.sphere({0.15f, 0.455f, 0}, 0.045f, 8, 6, SurfacePart::Glow);
    return b.take();
}

GeneratedMesh burstMesh() {
    // Small diamonds flying out from the centre; the shader moves them by the burst's age.
    Builder b;
    std::uint32_t state = 0x9e3779b9u;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state & 0xffffff) / static_cast<float>(0xffffff);
    };
    constexpr int kSparks = 32;
    constexpr float kSpark = 0.07f;
    for (int i = 0; i < kSparks; ++i) {
        // Spread over the sphere, weighted upwards like a fountain.
        float y = -0.3f + 1.3f * next();
        y = std::min(y, 1.0f);
        float a = 2.0f * kPi * next();
        float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
        float speed = 0.55f + 0.45f * next();
        Vec3 dir = Vec3{r * std::cos(a), y, r * std::sin(a)} * speed;
        float seedA = next(), seedB = next();
        Vec3 tips[6] = {{kSpark, 0, 0},  {-kSpark, 0, 0}, {0, kSpark, 0},
                        {0, -kSpark, 0}, {0, 0, kSpark},  {0, 0, -kSpark}};
        std::uint32_t idx[6];
        for (int k = 0; k < 6; ++k) idx[k] = b.add({tips[k], dir, seedA, seedB, SurfacePart::Spark});
        // Sparks are unlit; their triangles only need some winding.
        const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                 {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
        for (auto& f : faces) b.triangle(idx[f[0]], idx[f[1]], idx[f[2]]);
    }
    return b.take();
}

}  // namespace

GeneratedMesh generateMesh(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box:
            return boxMesh();
        case MeshKind::Cylinder:
            return cylinderMesh();
        case MeshKind::Sphere:
            return sphereMesh();
        case MeshKind::Coin:
            return coinMesh();
        case MeshKind::Gem:
            return gemMesh();
        case MeshKind::Part:
            return partMesh();
        case MeshKind::Bomb:
            return bombMesh();
        case MeshKind::Burst:
            return burstMesh();
        // Until they have meshes of their own.
        case MeshKind::Ring:
            return cylinderMesh();
        case MeshKind::Pusher:
            return boxMesh();
        case MeshKind::TypeA:
            return partMesh();
    }
    return boxMesh();
}

}  // namespace cp
