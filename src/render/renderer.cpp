#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/camera.hpp"
#include "platform/scene.hpp"
#include "render/gl.hpp"
#include "render/mark_atlas.hpp"
#include "render/shaders.hpp"

namespace cp {

namespace {

// Triangles after which the opaque pass hands its work to the rasterizer (see drawGroup).
constexpr int kFlushTriangles = 4096;

// Floats per instance: the model matrix's three rows, colour, detail colour, parameters.
constexpr int kInstanceFloats = 12 + 4 + 4 + 4;

// Pieces first and the cabinet last, so the big boxes behind the pile lose their hidden pixels to
// the depth test instead of being shaded and then covered.
constexpr MeshKind kDrawOrder[] = {MeshKind::Coin, MeshKind::Gem,    MeshKind::Part,   MeshKind::TypeA,
                                   MeshKind::Bomb, MeshKind::Sphere, MeshKind::Pusher, MeshKind::Cylinder,
                                   MeshKind::Ring, MeshKind::Burst,  MeshKind::Box};
static_assert(std::size(kDrawOrder) == kMeshKindCount);

/// Surface of a kind when its renderers do not say otherwise: coins, the pusher and bombs are metal.
float kindMetal(MeshKind kind) {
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

}  // namespace

Vec3 drawnSize(const MeshRenderer& renderer) {
    // A sphere's size is its diameter in x, as for its collider.
    if (renderer.mesh == MeshKind::Sphere) return {renderer.size.x, renderer.size.x, renderer.size.x};
    return renderer.size;
}

namespace {
// The world scale and rotation each walk the parent chain; the per-frame gather reuses them.
Mat4 modelFrom(const MeshRenderer& renderer, Vec3 worldScale, Quat rotation) {
    Vec3 center = renderer.gameObject().position() + rotation * scaled(worldScale, renderer.offset);
    return Mat4::trs(center, rotation, scaled(worldScale, drawnSize(renderer)));
}
}  // namespace

Mat4 rendererModel(const MeshRenderer& renderer) {
    const GameObject& o = renderer.gameObject();
    return modelFrom(renderer, o.lossyScale(), o.rotation());
}

float onScreenPixels(float diameter, float depth, float fieldOfView, int viewportHeight) {
    if (depth <= 1e-3f) return 1e9f;
    const float halfHeight = std::tan(fieldOfView * kDegToRad * 0.5f) * depth;
    return diameter / (2.0f * halfHeight) * static_cast<float>(viewportHeight);
}

PixelBlock scaledViewSize(int width, int height, float scale) {
    const auto scaled = [scale](int n) {
        return std::max(1, static_cast<int>(std::lround(static_cast<float>(n) * scale)));
    };
    return {0, 0, scaled(width), scaled(height)};
}

void uncoveredBlocks(const std::vector<PixelBlock>& covered, int width, int height,
                     std::vector<PixelBlock>& out, std::vector<int>& edges) {
    out.clear();
    if (width <= 0 || height <= 0) return;
    // Bands between the rows where a block starts or ends; in each, the spans between the blocks
    // across it. A band whose spans match the one above it extends that one's blocks.
    edges.clear();
    edges.push_back(0);
    edges.push_back(height);
    for (const PixelBlock& b : covered) {
        if (b.w <= 0 || b.h <= 0) continue;
        edges.push_back(std::clamp(b.y, 0, height));
        edges.push_back(std::clamp(b.y + b.h, 0, height));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::size_t bandStart = 0;  // first block of the band above
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const int y0 = edges[e], y1 = edges[e + 1];
        const std::size_t first = out.size();
        int x = 0;
        while (x < width) {
            // The first block across this band that covers column x; else the nearest to its right.
            int coverEnd = -1, next = width;
            for (const PixelBlock& b : covered) {
                if (b.w <= 0 || b.h <= 0 || b.y > y0 || b.y + b.h < y1) continue;
                if (b.x <= x && b.x + b.w > x)
                    coverEnd = std::max(coverEnd, b.x + b.w);
                else if (b.x > x)
                    next = std::min(next, b.x);
            }
            if (coverEnd > x) {
                x = coverEnd;
                continue;
            }
            out.push_back({x, y0, next - x, y1 - y0});
            x = next;
        }
        // The same spans as the band above: grow those instead.
        const std::size_t count = out.size() - first, above = first - bandStart;
        bool same = e > 0 && count == above;
        for (std::size_t i = 0; same && i < count; ++i)
            same = out[bandStart + i].x == out[first + i].x && out[bandStart + i].w == out[first + i].w &&
                   out[bandStart + i].y + out[bandStart + i].h == y0;
        if (same) {
            for (std::size_t i = 0; i < count; ++i) out[bandStart + i].h += y1 - y0;
            out.resize(first);
        } else {
            bandStart = first;
        }
    }
}

namespace {
/// The view's pixels [first, end) along one axis that no visible window pixel reads when the window's
/// pixels [from, from + count) of `size` are hidden and the view's `viewSize` pixels are stretched
/// over them: window pixel X reads the view at (X + 0.5) · viewSize / size, from the two pixels
/// around it.
std::pair<int, int> hiddenSpan(int from, int count, int size, int viewSize) {
    const double ratio = static_cast<double>(viewSize) / static_cast<double>(size);
    int first = 0, end = viewSize;
    if (from > 0) {
        // The last pixel the visible window pixel just before reads, and one to spare.
        const double at = (static_cast<double>(from) - 0.5) * ratio - 0.5;
        first = static_cast<int>(std::floor(at)) + 3;
    }
    if (from + count < size) {
        const double at = (static_cast<double>(from + count) + 0.5) * ratio - 0.5;
        end = static_cast<int>(std::floor(at)) - 1;
    }
    return {std::clamp(first, 0, viewSize), std::clamp(end, 0, viewSize)};
}
}  // namespace

PixelBlock hiddenInView(const PixelBlock& block, int width, int height, int viewWidth, int viewHeight) {
    if (viewWidth == width && viewHeight == height) return block;
    const auto [x0, x1] = hiddenSpan(block.x, block.w, width, viewWidth);
    const auto [y0, y1] = hiddenSpan(block.y, block.h, height, viewHeight);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void growShadowFootprint(const float* rows, std::size_t count, std::size_t stride, const Bounds& local,
                         const Mat4& lightViewProjection, PixelBlock& box) {
    const Vec3 c = local.center(), e = local.size() * 0.5f;
    const Mat4& l = lightViewProjection;
    const auto grid = static_cast<float>(kShadowGrid);
    int x0 = box.x, y0 = box.y, x1 = box.x + box.w, y1 = box.y + box.h;
    if (box.w <= 0 || box.h <= 0) x0 = y0 = kShadowGrid, x1 = y1 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float* f = rows + i * stride;
        // The world box around the mesh's box, then the light's box around that.
        float wc[3], we[3];
        for (int r = 0; r < 3; ++r) {
            const float* row = f + r * 4;
            wc[r] = row[0] * c.x + row[1] * c.y + row[2] * c.z + row[3];
            we[r] = std::fabs(row[0]) * e.x + std::fabs(row[1]) * e.y + std::fabs(row[2]) * e.z;
        }
        float centre[2], half[2];
        for (int r = 0; r < 2; ++r) {
            centre[r] = l.at(r, 0) * wc[0] + l.at(r, 1) * wc[1] + l.at(r, 2) * wc[2] + l.at(r, 3);
            half[r] =
                std::fabs(l.at(r, 0)) * we[0] + std::fabs(l.at(r, 1)) * we[1] + std::fabs(l.at(r, 2)) * we[2];
        }
        const auto texel = [&](float ndc) { return (ndc * 0.5f + 0.5f) * grid; };
        x0 = std::min(x0, static_cast<int>(std::floor(texel(centre[0] - half[0]))));
        x1 = std::max(x1, static_cast<int>(std::ceil(texel(centre[0] + half[0]))));
        y0 = std::min(y0, static_cast<int>(std::floor(texel(centre[1] - half[1]))));
        y1 = std::max(y1, static_cast<int>(std::ceil(texel(centre[1] + half[1]))));
    }
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, kShadowGrid), y1 = std::min(y1, kShadowGrid);
    box = x1 > x0 && y1 > y0 ? PixelBlock{x0, y0, x1 - x0, y1 - y0} : PixelBlock{};
}

PixelBlock shadowWindow(const PixelBlock& footprint, PixelBlock size) {
    const auto place = [](int from, int count, int span) {
        return std::clamp(from + count / 2 - span / 2, 0, kShadowGrid - span);
    };
    const int w = std::min(size.w, kShadowGrid), h = std::min(size.h, kShadowGrid);
    if (footprint.w <= 0 || footprint.h <= 0) return {0, 0, w, h};
    return {place(footprint.x, footprint.w, w), place(footprint.y, footprint.h, h), w, h};
}

Mat4 cropToShadowWindow(const Mat4& lightViewProjection, const PixelBlock& window) {
    const auto grid = static_cast<float>(kShadowGrid);
    const auto w = static_cast<float>(window.w), h = static_cast<float>(window.h);
    Mat4 crop;
    crop.at(0, 0) = grid / w;
    crop.at(0, 3) = (grid - 2.0f * static_cast<float>(window.x) - w) / w;
    crop.at(1, 1) = grid / h;
    crop.at(1, 3) = (grid - 2.0f * static_cast<float>(window.y) - h) / h;
    return crop * lightViewProjection;
}

MeshLod lodFor(MeshKind kind, float pixels) {
    if (!hasCheapMesh(kind)) return MeshLod::Full;
    return pixels < kCheapLodPixels    ? MeshLod::Cheap
           : pixels < kMediumLodPixels ? MeshLod::Medium
                                       : MeshLod::Full;
}

namespace {
/// Kinds lit per vertex when small. Prizes other than coins have no cheaper mesh: their small
/// bucket holds the same mesh. Machine parts are left out (their buckets are the four parts).
bool smallShadingKind(MeshKind kind) {
    return kind == MeshKind::Coin || kind == MeshKind::Gem || kind == MeshKind::TypeA ||
           kind == MeshKind::Bomb || kind == MeshKind::Sphere;
}
}  // namespace

bool lightsPerVertex(MeshKind kind, float pixels) {
    return smallShadingKind(kind) && pixels < kVertexLightPixels;
}

Renderer::~Renderer() {
    if (!ready_) return;
    for (auto& m : meshes_) {
        glDeleteVertexArrays(kGroups, m.vao);
        glDeleteBuffers(kGroups, m.instanceBuffer);
        glDeleteBuffers(1, &m.vertexBuffer);
        glDeleteBuffers(1, &m.indexBuffer);
    }
    for (const Program* p :
         {&lit_, &vertexLit_, &coin_, &smallCoin_, &burst_, &plain_, &plainTwoSided_, &depth_})
        glDeleteProgram(p->id);
    releaseViewTarget();
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
    if (markTexture_) glDeleteTextures(1, &markTexture_);
}

Status Renderer::init(GlApi api) {
    api_ = api;
    const std::string version = std::string(api == GlApi::Es ? "#version 300 es\n" : "#version 330 core\n") +
                                "#define MARK_RANGE " + std::to_string(kMarkRange) + "\n";
    std::string error;
    const auto link = [&](Program& p, const char* defines, const char* fragment) {
        const std::string common = version + defines;
        p.id = shaders::linkProgram(
            common + "#define VARYING out\n" + shaders::kSceneInterface + shaders::kSceneVertex,
            common + "#define VARYING in\n" + shaders::kSceneInterface + fragment, error);
        return p.id != 0;
    };
    if (!link(lit_, "", shaders::kLitFragment) ||
        !link(vertexLit_, "#define VERTEX_LIGHT 1\n", shaders::kLitFragment) ||
        !link(coin_, "#define COIN_FACES 1\n", shaders::kLitFragment) ||
        !link(smallCoin_, "#define COIN_FACES 1\n#define VERTEX_LIGHT 1\n", shaders::kLitFragment) ||
        !link(burst_, "#define SPARKS 1\n#define NO_SHADOW 1\n", shaders::kLitFragment) ||
        !link(plain_, "#define PLAIN_SURFACE 1\n", shaders::kLitFragment) ||
        !link(plainTwoSided_, "#define PLAIN_SURFACE 1\n#define TWO_SIDED 1\n#define NO_SHADOW 1\n",
              shaders::kLitFragment) ||
        !link(depth_, "#define SHADOW_PASS 1\n", shaders::kDepthFragment))
        return Status::failure(error,
                               "update the graphics driver; the game needs OpenGL 3.3 or OpenGL ES 3.0");
    for (Program* p : {&lit_, &vertexLit_, &coin_, &smallCoin_, &burst_, &plain_, &plainTwoSided_, &depth_}) {
        p->viewProjection = glGetUniformLocation(p->id, "uViewProjection");
        p->lightViewProjection = glGetUniformLocation(p->id, "uLightViewProjection");
        p->lightDir = glGetUniformLocation(p->id, "uLightDir");
        p->cameraPos = glGetUniformLocation(p->id, "uCameraPos");
        p->shadowMap = glGetUniformLocation(p->id, "uShadowMap");
        p->useShadows = glGetUniformLocation(p->id, "uUseShadows");
        p->kindMetal = glGetUniformLocation(p->id, "uKindMetal");
        p->kindGem = glGetUniformLocation(p->id, "uKindGem");
        p->ambientSky = glGetUniformLocation(p->id, "uAmbientSky");
        p->ambientGround = glGetUniformLocation(p->id, "uAmbientGround");
        p->marks = glGetUniformLocation(p->id, "uMarks");
    }

    for (int slot = 0; slot < kSlots; ++slot) {
        const auto kind = static_cast<MeshKind>(slot % kMeshKindCount);
        const int variant = slot / kMeshKindCount;
        GeneratedMesh mesh;
        if (kind == MeshKind::Part)
            mesh = generateMachinePart(variant);
        else if (variant >= kLodCount)
            continue;
        else
            mesh = variant == static_cast<int>(MeshLod::Cheap)    ? generateCheapMesh(kind)
                   : variant == static_cast<int>(MeshLod::Medium) ? generateMediumMesh(kind)
                                                                  : generateMesh(kind);
        MeshBuffers& m = meshes_[slot];
        m.indexCount = static_cast<int>(mesh.indices.size());
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            const float* at = mesh.vertices[i].position;
            const Bounds point{{at[0], at[1], at[2]}, {at[0], at[1], at[2]}};
            m.bounds = i == 0 ? point : m.bounds.united(point);
        }
        glGenBuffers(1, &m.vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, m.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                     mesh.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m.indexBuffer);
        glGenBuffers(kGroups, m.instanceBuffer);
        glGenVertexArrays(kGroups, m.vao);
        for (int g = 0; g < kGroups; ++g) {
            glBindVertexArray(m.vao[g]);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indexBuffer);
            if (g == 0)
                glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                             mesh.indices.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, m.vertexBuffer);
            const GLsizei stride = sizeof(MeshVertex);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, part)));
            glBindBuffer(GL_ARRAY_BUFFER, m.instanceBuffer[g]);
            const GLsizei istride = kInstanceFloats * sizeof(float);
            // location, components, first float
            // Six vec4 from location 4: the model's rows, colour, detail, parameters.
            for (int a = 0; a < kInstanceFloats / 4; ++a) {
                const auto location = static_cast<GLuint>(4 + a);
                glEnableVertexAttribArray(location);
                glVertexAttribPointer(
                    location, 4, GL_FLOAT, GL_FALSE, istride,
                    reinterpret_cast<void*>(static_cast<std::size_t>(a) * 4 * sizeof(float)));
                glVertexAttribDivisor(location, 1);
            }
        }
        glBindVertexArray(0);
    }
    if (!buildShadowTarget()) shadows_ = false;
    buildMarkAtlas();
    ready_ = glGetError() == GL_NO_ERROR;
    if (!ready_)
        return Status::failure("OpenGL reported an error while setting up the renderer",
                               "update the graphics driver, or try --gles");
    return Status::ok();
}

void Renderer::storeShadowMap() {
    // Sixteen bits resolve far finer than the depth bias, in two thirds of the memory of 24.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, shadowSize_.w, shadowSize_.h, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
}

bool Renderer::buildShadowTarget() {
    glGenTextures(1, &shadowTexture_);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    storeShadowMap();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return complete;
}

void Renderer::fitShadowWindow() {
    PixelBlock footprint;
    for (int k = 0; k < kSlots; ++k) {
        const std::vector<float>& data = instanceData_[kCasters][k];
        if (data.empty()) continue;
        growShadowFootprint(data.data(), data.size() / kInstanceFloats, kInstanceFloats, meshes_[k].bounds,
                            lightViewProjection_, footprint);
    }
    // Grown in whole tiles of the rasterizer, with two texels to spare on each side, and never shrunk:
    // the footprint of a board changes little once it is built.
    const auto grown = [](int have, int need) {
        return need <= have ? have : std::min(kShadowGrid, (need + 63) / 64 * 64);
    };
    const PixelBlock size{0, 0, grown(shadowSize_.w, footprint.w + 4), grown(shadowSize_.h, footprint.h + 4)};
    if (size.w != shadowSize_.w || size.h != shadowSize_.h) {
        shadowSize_ = size;
        glBindTexture(GL_TEXTURE_2D, shadowTexture_);
        storeShadowMap();
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    lightViewProjection_ = cropToShadowWindow(lightViewProjection_, shadowWindow(footprint, shadowSize_));
}

void Renderer::setViewScale(float scale) {
    viewScale_ = std::isfinite(scale) ? std::clamp(scale, kMinViewScale, kMaxViewScale) : kMaxViewScale;
}

bool Renderer::ensureViewTarget(int w, int h) {
    if (viewFbo_ && w == viewTargetWidth_ && h == viewTargetHeight_) return true;
    releaseViewTarget();
    glGenRenderbuffers(1, &viewColour_);
    glBindRenderbuffer(GL_RENDERBUFFER, viewColour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &viewDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, viewDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &viewFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, viewFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, viewColour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, viewDepth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        releaseViewTarget();
        return false;
    }
    viewTargetWidth_ = w;
    viewTargetHeight_ = h;
    return true;
}

void Renderer::releaseViewTarget() {
    if (viewFbo_) glDeleteFramebuffers(1, &viewFbo_);
    if (viewColour_) glDeleteRenderbuffers(1, &viewColour_);
    if (viewDepth_) glDeleteRenderbuffers(1, &viewDepth_);
    viewFbo_ = viewColour_ = viewDepth_ = 0;
    viewTargetWidth_ = viewTargetHeight_ = 0;
}

void Renderer::stretch(int width, int height) {
    uncoveredBlocks(hidden_, width, height, stretchBlocks_, stretchEdges_);
    stats_.stretchBlocks = static_cast<int>(stretchBlocks_.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, viewFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The blit is cut by the scissor, so each piece samples the view exactly as the whole would.
    glEnable(GL_SCISSOR_TEST);
    for (const PixelBlock& b : stretchBlocks_) {
        glScissor(b.x, height - b.y - b.h, b.w, b.h);
        glBlitFramebuffer(0, 0, viewTargetWidth_, viewTargetHeight_, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
}

void Renderer::buildMarkAtlas() {
    const std::vector<std::uint8_t> texels = bakeMarkAtlas();
    glGenTextures(1, &markTexture_);
    glBindTexture(GL_TEXTURE_2D, markTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kMarkCount * kMarkCell, kMarkCell, 0, GL_RED, GL_UNSIGNED_BYTE,
                 texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D);
    // Mipmaps keep the symbol of a small, far coin from shimmering; one level at a time is enough.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Renderer::shake(float seconds, float amplitude) {
    shakePending_ = true;
    shakeSeconds_ = std::max(seconds, 0.01f);
    shakeAmplitude_ = amplitude;
}

namespace {

// Sorts after every real depth: marks a piece that is not drawn.
constexpr float kHiddenDepth = 3.0e38f;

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

namespace {

float* appendInstance(std::vector<float>& out) {
    const std::size_t base = out.size();
    out.resize(base + kInstanceFloats);
    return out.data() + base;
}

void writeInstance(float* f, const Mat4& model, const Color& c, const Color& d, float mark, float progress,
                   float metallic, float emissive, bool receivesShadow) {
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

}  // namespace

namespace {
/// Painted cabinet parts take the plain program, unless a renderer asks for more than paint.
bool plainKind(MeshKind kind) {
    return kind == MeshKind::Box || kind == MeshKind::Cylinder;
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

void Renderer::gather(Scene& scene, Vec3 eye, Vec3 forward, float pixelScale) {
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
        MeshLod lod = lodFor(r->mesh, pixels);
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
    if (kind == MeshKind::Coin) return coin_;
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
                // Additive light is drawn from both sides.
                if (program == &plain_ && group == kAdditive) program = &plainTwoSided_;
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

void Renderer::setLitUniforms(const Mat4& viewProjection, Vec3 eye, Vec3 lightDir, bool useShadows) {
    for (const Program* p : {&plain_, &plainTwoSided_, &burst_, &coin_, &smallCoin_, &lit_, &vertexLit_}) {
        glUseProgram(p->id);
        glUniformMatrix4fv(p->viewProjection, 1, GL_FALSE, viewProjection.m);
        glUniformMatrix4fv(p->lightViewProjection, 1, GL_FALSE, lightViewProjection_.m);
        glUniform3f(p->lightDir, lightDir.x, lightDir.y, lightDir.z);
        glUniform3f(p->cameraPos, eye.x, eye.y, eye.z);
        glUniform3f(p->ambientSky, 0.42f, 0.45f, 0.55f);
        glUniform3f(p->ambientGround, 0.18f, 0.16f, 0.15f);
        glUniform1i(p->useShadows, useShadows ? 1 : 0);
        glUniform1i(p->shadowMap, 0);
        if (p->marks >= 0) glUniform1i(p->marks, 1);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, markTexture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
}

Camera* Renderer::aim(Scene& scene, int width, int height, double realTime) {
    lastRealTime_ = realTime;
    if (shakePending_) {
        shakePending_ = false;
        shakeStarted_ = realTime;
        shakeEnds_ = realTime + shakeSeconds_;
    }
    Camera* camera = Camera::main(scene);
    if (!camera || width <= 0 || height <= 0) return camera;
    const GameObject& camObject = camera->gameObject();
    cameraRotation_ = camObject.rotation();
    const Vec3 right = cameraRotation_ * Vec3{1, 0, 0}, up = cameraRotation_ * Vec3{0, 1, 0};
    cameraPos_ = camObject.position();
    if (realTime < shakeEnds_) {
        float t = static_cast<float>(realTime - shakeStarted_);
        float a = shakeAmplitude_ * std::max(0.0f, 1.0f - t / shakeSeconds_);
        cameraPos_ += right * (a * std::sin(t * 83.0f)) + up * (0.8f * a * std::sin(t * 71.0f + 1.3f));
    }
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    viewProjection_ = Mat4::perspective(camera->fieldOfView, aspect, camera->nearClip, camera->farClip) *
                      Mat4::view(cameraPos_, cameraRotation_);
    return camera;
}

namespace {
// OpenGL ES has only the float form; desktop OpenGL 3.3 is sure to have only the double one.
void clearDepthTo(GlApi api, float depth) {
    if (api == GlApi::Es)
        glClearDepthf(depth);
    else
        glClearDepth(depth);
}
}  // namespace

void Renderer::clearView(unsigned fbo, int width, int height, Color background) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::draw(Scene& scene, int width, int height, double realTime) {
    stats_ = {};
    // The projection is the window's: the view keeps its shape at any scale.
    Camera* camera = aim(scene, width, height, realTime);
    Color background = camera ? camera->background : Color{0.08f, 0.09f, 0.14f, 1};
    const bool drawn = ready_ && camera && width > 0 && height > 0;
    // Below a scale of 1 the view goes to its own smaller target, scaled up into the window at the end.
    const PixelBlock view = scaledViewSize(width, height, viewScale_);
    const bool scaled = drawn && (view.w != width || view.h != height) && ensureViewTarget(view.w, view.h);
    const unsigned viewFbo = scaled ? viewFbo_ : 0;
    const int viewWidth = scaled ? view.w : width, viewHeight = scaled ? view.h : height;
    stats_.viewWidth = viewWidth;
    stats_.viewHeight = viewHeight;
    if (!drawn) {
        clearView(viewFbo, viewWidth, viewHeight, background);
        return;
    }

    const Quat camRotation = cameraRotation_;
    const Vec3 right = camRotation * Vec3{1, 0, 0}, up = camRotation * Vec3{0, 1, 0};
    const Vec3 forward = camRotation * Vec3{0, 0, 1};
    // Pixels across per unit of size at unit depth: what the level of detail is chosen by, in the
    // pixels really drawn.
    const float pixelScale = onScreenPixels(1.0f, 1.0f, camera->fieldOfView, viewHeight);
    // The light comes over the viewer's left shoulder, so shadows fall away from the camera.
    Vec3 flatForward{forward.x, 0, forward.z};
    if (flatForward.length() < 1e-4f) flatForward = up;
    lightDir_ = (Vec3{0, -1, 0} + flatForward.normalized() * 0.55f + right * 0.3f).normalized();
    gather(scene, cameraPos_, forward, pixelScale);

    const bool useShadows = shadows_ && haveBounds_;
    if (useShadows) {
        Vec3 center = sceneBounds_.center();
        float radius = std::max(sceneBounds_.size().length() * 0.5f, 0.5f);
        Quat lightRotation =
            lookRotation(lightDir_, std::fabs(lightDir_.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0});
        Vec3 eye = center - lightDir_ * (radius * 2.0f);
        lightViewProjection_ =
            Mat4::orthographic(radius, radius, radius * 0.5f, radius * 3.5f) * Mat4::view(eye, lightRotation);
        fitShadowWindow();
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // View space is left-handed, so outward faces wind clockwise on screen.
    glFrontFace(GL_CW);
    glDisable(GL_SCISSOR_TEST);

    if (useShadows) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, shadowSize_.w, shadowSize_.h);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        glDisable(GL_BLEND);
        for (int k = 0; k < kSlots; ++k)
            if (!instanceData_[kCasters][k].empty()) uploadInstances(kCasters, k);
        drawCasters();
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // Cleared once the shadow pass is sent, so a software rasterizer draws the shadow map while the
    // view is cleared and set up.
    clearView(viewFbo, viewWidth, viewHeight, background);
    if (!hidden_.empty()) {
        // Nearest depth under what hides the view: every surface fails the depth test there, so the
        // rasterizer shades none of those pixels.
        glEnable(GL_SCISSOR_TEST);
        clearDepthTo(api_, 0.0f);
        for (const PixelBlock& hidden : hidden_) {
            const PixelBlock b = hiddenInView(hidden, width, height, viewWidth, viewHeight);
            if (b.w <= 0 || b.h <= 0) continue;
            glScissor(b.x, viewHeight - b.y - b.h, b.w, b.h);
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        clearDepthTo(api_, 1.0f);
        glDisable(GL_SCISSOR_TEST);
    }

    // The rasterizer draws the shadow map meanwhile.
    orderForView();
    for (int g = 0; g < kGroups; ++g)
        for (int k = 0; k < kSlots; ++k) {
            if (g == kCasters || instanceData_[g][k].empty()) continue;
            stats_.instances += static_cast<int>(instanceData_[g][k].size() / kInstanceFloats);
            uploadInstances(g, k);
        }
    setLitUniforms(viewProjection_, cameraPos_, lightDir_, useShadows);
    // Opaque surfaces need no blending.
    glDisable(GL_BLEND);
    drawGroup(kOpaque);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawGroup(kSeeThrough);
    // Sparks and flashes add light and hide nothing behind them.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_CULL_FACE);
    drawGroup(kAdditive);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    // Stretched over the window, which needs no clearing first; the GUI goes over it.
    if (scaled) stretch(width, height);
    // The rasterizer starts on the 3D view while the GUI is sent.
    glFlush();

    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
}

void Renderer::drawIcon(const IconLook& look, int x, int y, int w, int h, float seconds) {
    if (!ready_ || w <= 0 || h <= 0) return;
    const int kind = static_cast<int>(look.mesh);
    if (kind < 0 || kind >= kMeshKindCount) return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);

    // A three-quarter view from above, the piece turning slowly.
    const Quat turn = Quat::axisAngle({0, 1, 0}, seconds * 40.0f) * Quat::axisAngle({1, 0, 0}, 20.0f);
    const Vec3 eye{0, 1.3f, -2.4f};
    const Quat view = lookRotation((Vec3{0, 0, 0} - eye).normalized(), {0, 1, 0});
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Mat4 vp = Mat4::perspective(30.0f, aspect, 0.1f, 10.0f) * Mat4::view(eye, view);
    Vec3 size{1, 1, 1};
    if (look.mesh == MeshKind::Coin) size = {1.2f, 0.18f, 1.2f};
    const Mat4 model = Mat4::trs({}, turn, size);
    float instance[kInstanceFloats];
    writeInstance(instance, model, look.color, look.detail, static_cast<float>(look.mark), 1.0f,
                  look.metallic, 0.0f, false);

    MeshBuffers& m =
        meshes_[kind + (look.mesh == MeshKind::Part ? machinePartOf(look.mark) : 0) * kMeshKindCount];
    glBindBuffer(GL_ARRAY_BUFFER, m.instanceBuffer[kCasters]);
    // Fresh storage for each icon, so drawing one never waits for the last.
    glBufferData(GL_ARRAY_BUFFER, sizeof instance, instance, GL_STREAM_DRAW);
    m.instanceCapacity[kCasters] = 1;
    setLitUniforms(vp, eye, Vec3{0.35f, -0.8f, 0.45f}.normalized(), false);
    const Program& program = look.mesh == MeshKind::Coin    ? coin_
                             : look.mesh == MeshKind::Burst ? burst_
                                                            : lit_;
    glUseProgram(program.id);
    glUniform1f(program.kindMetal, kindMetal(look.mesh));
    glUniform1i(program.kindGem, look.mesh == MeshKind::Gem ? 1 : 0);
    glBindVertexArray(m.vao[kCasters]);
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, 1);
    glBindVertexArray(0);

    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace cp
