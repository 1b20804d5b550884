#include "render/meshes.hpp"

#include <cmath>
#include <cstdint>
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

// Around the full coin: its outline stays round to a pixel up to a few hundred pixels across.
constexpr int kFullCoinSegments = 28;

GeneratedMesh coinMesh(int segments = kFullCoinSegments) {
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
                 segments);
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

/// Sets uv.y of every vertex from `first` on to `index`: the vertex shader shows only the part a
/// renderer's mark asks for.
void tagPart(GeneratedMesh& mesh, std::size_t first, int index) {
    for (std::size_t i = first; i < mesh.vertices.size(); ++i)
        mesh.vertices[i].uv[1] = static_cast<float>(index);
}

GeneratedMesh cheapCoinMesh(int segments) {
    // Flat faces out to the edge and a plain side: at a few dozen pixels across the sunken face cannot
    // be seen. The face coordinates run past 1 over the rim, where the shader paints the body colour,
    // so the rim and the mark look as on the full coin.
    constexpr float kFace = 0.41f;
    Builder b;
    b.latheBands({{0, 0.5f, 0, 1, SurfacePart::Face, kFace},
                  {0.5f, 0.5f, 0, 1, SurfacePart::Face, kFace},
                  {0.5f, 0.5f, 1, 0},
                  {0.5f, -0.5f, 1, 0},
                  {0.5f, -0.5f, 0, -1, SurfacePart::Face, kFace, true},
                  {0, -0.5f, 0, -1, SurfacePart::Face, kFace, true}},
                 segments);
    return b.take();
}

GeneratedMesh ringMesh() {
    // A flat torus in the x-z plane: the shock ring of a blast.
    constexpr int kAround = 40, kTube = 6;
    constexpr float kMajor = 0.42f, kMinor = 0.08f;
    Builder b;
    std::vector<std::uint32_t> grid;
    for (int i = 0; i <= kAround; ++i) {
        float a = 2.0f * kPi * static_cast<float>(i) / kAround;
        for (int j = 0; j <= kTube; ++j) {
            float t = 2.0f * kPi * static_cast<float>(j) / kTube;
            Vec3 n{std::cos(t) * std::cos(a), std::sin(t), std::cos(t) * std::sin(a)};
            Vec3 p{(kMajor + kMinor * std::cos(t)) * std::cos(a), kMinor * std::sin(t) * 0.6f,
                   (kMajor + kMinor * std::cos(t)) * std::sin(a)};
            grid.push_back(b.add({p, n, 0, 0, kBody}));
        }
    }
    for (int i = 0; i < kAround; ++i)
        for (int j = 0; j < kTube; ++j) {
            std::uint32_t a = grid[i * (kTube + 1) + j], c = grid[(i + 1) * (kTube + 1) + j];
            b.triangle(a, c, c + 1);
            b.triangle(a, c + 1, a + 1);
        }
    return b.take();
}

GeneratedMesh pusherMesh() {
    // The pusher plate, fitting the unit box with its front face at +x: a painted block, a bevelled
    // chrome front edge where it meets the coins, chrome rails along both sides and a dark top seam.
    Builder b;
    b.box({-0.5f, -0.5f, -0.44f}, {0.44f, 0.46f, 0.44f}, kBody);
    b.box({0.44f, -0.5f, -0.5f}, {0.5f, 0.42f, 0.5f}, SurfacePart::Chrome);
    b.facetQuad({0.44f, 0.46f, -0.5f}, {0.44f, 0.46f, 0.5f}, {0.5f, 0.42f, 0.5f}, {0.5f, 0.42f, -0.5f},
                {0.3f, 0.0f, 0.0f}, SurfacePart::Chrome);
    for (float z : {-0.47f, 0.47f})
        b.box({-0.5f, -0.2f, z - 0.03f}, {0.44f, 0.1f, z + 0.03f}, SurfacePart::Chrome);
    b.box({-0.5f, 0.46f, -0.03f}, {0.44f, 0.5f, 0.03f}, kDetail);
    for (float x : {-0.35f, -0.05f, 0.25f}) b.box({x, 0.46f, -0.4f}, {x + 0.12f, 0.48f, 0.4f}, kDetail);
    return b.take();
}

GeneratedMesh typeAMesh() {
    // A faceted token: an eight-sided slab with bevelled edges and a raised "A" in the detail colour.
    constexpr int kSides = 8;
    Builder b;
    auto at = [](float r, float y, int i) {
        float a = 2.0f * kPi * (static_cast<float>(i) + 0.5f) / kSides;
        return Vec3{r * std::cos(a), y, r * std::sin(a)};
    };
    const Vec3 inside{0, 0, 0};
    for (int i = 0; i < kSides; ++i) {
        Vec3 top0 = at(0.4f, 0.3f, i), top1 = at(0.4f, 0.3f, i + 1);
        Vec3 mid0 = at(0.5f, 0.15f, i), mid1 = at(0.5f, 0.15f, i + 1);
        Vec3 low0 = at(0.5f, -0.15f, i), low1 = at(0.5f, -0.15f, i + 1);
        Vec3 bot0 = at(0.4f, -0.3f, i), bot1 = at(0.4f, -0.3f, i + 1);
        b.facet({0, 0.3f, 0}, top0, top1, inside, kBody);
        b.facetQuad(top0, top1, mid1, mid0, inside, kBody);
        b.facetQuad(mid0, mid1, low1, low0, inside, kBody);
        b.facetQuad(low0, low1, bot1, bot0, inside, kBody);
        b.facet({0, -0.3f, 0}, bot1, bot0, inside, kBody);
    }
    // The letter: two slanted legs and a bar, raised on the top face.
    auto bar = [&b](Vec3 from, Vec3 to, float halfWidth) {
        Vec3 d = (to - from).normalized();
        Vec3 side{-d.z * halfWidth, 0, d.x * halfWidth};
        Vec3 lift{0, 0.08f, 0};
        Vec3 c[4] = {from - side, from + side, to + side, to - side};
        Vec3 mid = (from + to) * 0.5f + Vec3{0, 0.04f, 0};
        b.facetQuad(c[0] + lift, c[1] + lift, c[2] + lift, c[3] + lift, mid - Vec3{0, 1, 0}, kDetail);
        for (int k = 0; k < 4; ++k)
            b.facetQuad(c[k], c[(k + 1) % 4], c[(k + 1) % 4] + lift, c[k] + lift, mid, kDetail);
    };
    const float y = 0.3f;
    bar({-0.2f, y, -0.24f}, {0.0f, y, 0.24f}, 0.05f);
    bar({0.2f, y, -0.24f}, {0.0f, y, 0.24f}, 0.05f);
    bar({-0.11f, y, -0.04f}, {0.11f, y, -0.04f}, 0.04f);
    return b.take();
}

GeneratedMesh partMesh() {
    // The four parts of one mining machine, in the body colour with detail-colour accents and the
    // same bolts: 0 a graphics card with two fans, 1 a cooler with a fan in a frame, 2 the power
    // supply with its grille and switch, 3 the board with its chip and pins. The renderer's mark picks
    // one; the others are dropped by the vertex shader.
    Builder b;
    GeneratedMesh mesh;
    auto fan = [&b](Vec3 c, float r, float y, SurfacePart part) {
        b.latheBands({{0, y, 0, 1, part}, {r, y, 0, 1, part}, {r, y, 1, 0, part}, {r, y - 0.06f, 1, 0, part}},
                     16, c);
        for (int k = 0; k < 5; ++k) {
            float a = 2.0f * kPi * static_cast<float>(k) / 5;
            Vec3 d{std::cos(a), 0, std::sin(a)}, s{-std::sin(a), 0, std::cos(a)};
            Vec3 p0 = c + Vec3{0, y + 0.02f, 0} + d * (r * 0.2f),
                 p1 = c + Vec3{0, y + 0.02f, 0} + d * (r * 0.9f) + s * (r * 0.35f);
            Vec3 p2 = c + Vec3{0, y + 0.02f, 0} + d * (r * 0.85f) - s * (r * 0.05f);
            b.facet(p0, p1, p2, c, kBody);
        }
    };
    auto bolts = [&b](float y) {
        for (float x : {-0.4f, 0.4f})
            for (float z : {-0.4f, 0.4f})
                b.latheBands({{0, y + 0.04f, 0, 1, SurfacePart::Chrome},
                              {0.05f, y + 0.04f, 0, 1, SurfacePart::Chrome},
                              {0.05f, y + 0.04f, 1, 0, SurfacePart::Chrome},
                              {0.05f, y, 1, 0, SurfacePart::Chrome}},
                             8, {x, 0, z});
    };
    // 0: graphics card.
    b.box({-0.5f, -0.2f, -0.5f}, {0.5f, 0.12f, 0.5f}, kBody);
    b.box({-0.5f, -0.32f, -0.5f}, {0.5f, -0.2f, 0.5f}, kDetail);
    b.box({-0.5f, -0.5f, 0.3f}, {0.5f, -0.32f, 0.38f}, SurfacePart::Chrome);
    fan({-0.24f, 0, 0}, 0.22f, 0.16f, kDetail);
    fan({0.24f, 0, 0}, 0.22f, 0.16f, kDetail);
    mesh = b.take();
    tagPart(mesh, 0, 0);
    std::size_t first = mesh.vertices.size();
    auto append = [&mesh, &first](GeneratedMesh part, int index) {
        const auto offset = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), part.vertices.begin(), part.vertices.end());
        for (std::uint32_t i : part.indices) mesh.indices.push_back(i + offset);
        tagPart(mesh, first, index);
        first = mesh.vertices.size();
    };
    // 1: cooler: a square frame around a fan.
    b.box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.3f, -0.38f}, kBody);
    b.box({-0.5f, -0.5f, 0.38f}, {0.5f, 0.3f, 0.5f}, kBody);
    b.box({-0.5f, -0.5f, -0.38f}, {-0.38f, 0.3f, 0.38f}, kBody);
    b.box({0.38f, -0.5f, -0.38f}, {0.5f, 0.3f, 0.38f}, kBody);
    b.box({-0.38f, -0.5f, -0.38f}, {0.38f, -0.4f, 0.38f}, kDetail);
    b.latheBands({{0, 0.1f, 0, 1, kDetail},
                  {0.1f, 0.1f, 0, 1, kDetail},
                  {0.1f, 0.1f, 1, 0, kDetail},
                  {0.1f, -0.4f, 1, 0, kDetail}},
                 12);
    fan({0, 0, 0}, 0.36f, 0.05f, kDetail);
    bolts(0.3f);
    append(b.take(), 1);
    // 2: power supply: a box with a grille of slots, a switch and a cable stub.
    b.box({-0.5f, -0.5f, -0.4f}, {0.46f, 0.4f, 0.4f}, kBody);
    for (float z = -0.3f; z < 0.31f; z += 0.12f)
        b.box({-0.35f, 0.4f, z - 0.03f}, {0.35f, 0.44f, z + 0.03f}, kDetail);
    b.box({0.46f, 0.1f, -0.3f}, {0.5f, 0.3f, -0.12f}, kDetail);
    b.latheBands({{0.09f, 0.5f, 1, 0, SurfacePart::Chrome}, {0.09f, 0.0f, 1, 0, SurfacePart::Chrome}}, 10,
                 {0.2f, -0.25f, 0.35f});
    bolts(0.4f);
    append(b.take(), 2);
    // 3: the board: a thin plate with a raised chip, rows of pins and slots.
    b.box({-0.5f, -0.5f, -0.5f}, {0.5f, -0.38f, 0.5f}, kBody);
    b.box({-0.2f, -0.38f, -0.2f}, {0.2f, -0.18f, 0.2f}, SurfacePart::Chrome);
    b.box({-0.14f, -0.18f, -0.14f}, {0.14f, -0.12f, 0.14f}, kDetail);
    for (int k = 0; k < 6; ++k) {
        float x = -0.4f + 0.16f * static_cast<float>(k);
        b.box({x, -0.38f, 0.32f}, {x + 0.06f, -0.3f, 0.44f}, kDetail);
        b.box({x, -0.38f, -0.44f}, {x + 0.06f, -0.3f, -0.32f}, kDetail);
    }
    b.box({0.3f, -0.38f, -0.25f}, {0.42f, -0.26f, 0.25f}, kDetail);
    append(b.take(), 3);
    return mesh;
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
    constexpr float kSpark = kSparkSize;
    for (int i = 0; i < kSparks; ++i) {
        // Spread over the sphere, weighted upwards like a fountain.
        float y = -0.3f + 1.3f * next();
        y = std::min(y, 1.0f);
        float a = 2.0f * kPi * next();
        float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
        float speed = 0.55f + 0.45f * next();
        Vec3 dir = Vec3{r * std::cos(a), y, r * std::sin(a)} * speed;
        float seedA = next(), seedB = next();
        if (i % 4 == 3) {
            // Every fourth is confetti: a tiny coin, turned at random, that the shader draws solid.
            // Its first seed is negative to say so.
            const Quat turn = Quat::fromEuler({360.0f * next(), 360.0f * next(), 0});
            constexpr int kRim = 10;
            constexpr float kHalf = 0.18f;
            const auto at = [&](float a, float y) {
                return turn * Vec3{kSpark * std::cos(a), kSpark * y, kSpark * std::sin(a)};
            };
            for (float y : {kHalf, -kHalf}) {
                const std::uint32_t centre =
                    b.add({turn * Vec3{0, kSpark * y, 0}, dir, -seedA - 0.01f, seedB, SurfacePart::Spark});
                std::uint32_t previous = 0;
                for (int k = 0; k <= kRim; ++k) {
                    const float a = 2.0f * kPi * static_cast<float>(k) / kRim;
                    const std::uint32_t v = b.add({at(a, y), dir, -seedA - 0.01f, seedB, SurfacePart::Spark});
                    if (k > 0) b.triangle(centre, previous, v);
                    previous = v;
                }
            }
            continue;
        }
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
        case MeshKind::Ring:
            return ringMesh();
        case MeshKind::Pusher:
            return pusherMesh();
        case MeshKind::TypeA:
            return typeAMesh();
    }
    return boxMesh();
}

GeneratedMesh generateMachinePart(int index) {
    const GeneratedMesh all = partMesh();
    GeneratedMesh one;
    std::vector<std::uint32_t> remap(all.vertices.size(), UINT32_MAX);
    for (std::size_t t = 0; t + 2 < all.indices.size(); t += 3) {
        if (static_cast<int>(all.vertices[all.indices[t]].uv[1]) != index) continue;
        for (std::size_t c = t; c < t + 3; ++c) {
            const std::uint32_t i = all.indices[c];
            if (remap[i] == UINT32_MAX) {
                remap[i] = static_cast<std::uint32_t>(one.vertices.size());
                one.vertices.push_back(all.vertices[i]);
            }
            one.indices.push_back(remap[i]);
        }
    }
    return one;
}

bool hasCheapMesh(MeshKind kind) {
    return kind == MeshKind::Coin;
}

GeneratedMesh generateCheapMesh(MeshKind kind) {
    if (kind == MeshKind::Coin) return cheapCoinMesh(20);
    return generateMesh(kind);
}

GeneratedMesh generateRoundCheapMesh(MeshKind kind) {
    if (kind == MeshKind::Coin) return cheapCoinMesh(kFullCoinSegments);
    return generateMesh(kind);
}

GeneratedMesh generateMediumMesh(MeshKind kind) {
    // The full coin's shape with fewer segments, for coins a hundred or two pixels across.
    if (kind == MeshKind::Coin) return coinMesh(22);
    return generateMesh(kind);
}

}  // namespace cp
