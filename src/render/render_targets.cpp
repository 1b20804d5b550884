// The renderer's targets: the shadow map, fitted each frame to the casters' footprint, and the view's
// own target (below a view scale of 1, or to smooth its edges), brought into the window around the
// GUI's opaque fills.
#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "render/gl.hpp"
#include "render/renderer_parts.hpp"
#include "render/shaders.hpp"

namespace cp {

using namespace render_parts;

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

Antialiasing chooseAntialiasing(Antialiasing asked, bool softwareRasterizer) {
    if (asked != Antialiasing::Auto) return asked;
    return softwareRasterizer ? Antialiasing::Off : Antialiasing::Msaa;
}

bool isSoftwareRasterizer(const char* rendererName) {
    if (!rendererName) return false;
    const std::string_view name(rendererName);
    for (std::string_view software : {"llvmpipe", "softpipe", "SwiftShader"})
        if (name.find(software) != std::string_view::npos) return true;
    return false;
}

namespace {
/// A framebuffer of `w` × `h` with a colour texture (for the smoothing pass to read) or, with
/// `samples` above 1, multisampled renderbuffers; and a depth renderbuffer. False if incomplete.
bool makeTarget(unsigned& fbo, unsigned& colour, unsigned& depth, int w, int h, int samples) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (samples > 1) {
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    } else {
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    }
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

void freeTarget(unsigned& fbo, unsigned& colour, unsigned& depth, bool textured) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (colour && textured) glDeleteTextures(1, &colour);
    if (colour && !textured) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = colour = depth = 0;
}
}  // namespace

bool Renderer::ensureViewTarget(int w, int h) {
    const bool msaa = frameAntialiasing_ == Antialiasing::Msaa;
    if (viewFbo_ && w == viewTargetWidth_ && h == viewTargetHeight_ && (msaaFbo_ != 0) == msaa) return true;
    releaseViewTarget();
    bool ok = makeTarget(viewFbo_, viewColour_, viewDepth_, w, h, 1);
    if (ok && msaa) ok = makeTarget(msaaFbo_, msaaColour_, msaaDepth_, w, h, kMsaaSamples);
    if (!ok) {
        releaseViewTarget();
        return false;
    }
    viewTargetWidth_ = w;
    viewTargetHeight_ = h;
    return true;
}

void Renderer::releaseViewTarget() {
    freeTarget(viewFbo_, viewColour_, viewDepth_, true);
    freeTarget(msaaFbo_, msaaColour_, msaaDepth_, false);
    viewTargetWidth_ = viewTargetHeight_ = 0;
}

void Renderer::resolveSamples() {
    // The samples become one colour a pixel in the view's own target; depth is not needed again.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, viewFbo_);
    glBlitFramebuffer(0, 0, viewTargetWidth_, viewTargetHeight_, 0, 0, viewTargetWidth_, viewTargetHeight_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

bool Renderer::readySmoothing() {
    // Linked on first use: a compiled program costs a software driver over a megabyte, and the pass
    // is off there unless asked for.
    if (smoothing_.id || smoothing_.failed) return smoothing_.id != 0;
    std::string error;
    smoothing_.id = shaders::linkProgram(shaderVersion_ + shaders::kSmoothVertex,
                                         shaderVersion_ + shaders::kSmoothFragment, error);
    if (!smoothing_.id) {
        smoothing_.failed = true;
        std::fprintf(stderr, "coinpusher: edge smoothing is off: %s\n", error.c_str());
        return false;
    }
    smoothing_.texel = glGetUniformLocation(smoothing_.id, "uTexel");
    smoothing_.window = glGetUniformLocation(smoothing_.id, "uWindow");
    glUseProgram(smoothing_.id);
    glUniform1i(glGetUniformLocation(smoothing_.id, "uView"), 0);
    glUseProgram(0);
    // The pass's triangle comes from the vertex index alone, but a vertex array must be bound.
    glGenVertexArrays(1, &smoothing_.vao);
    return true;
}

void Renderer::stretch(int width, int height) {
    uncoveredBlocks(hidden_, width, height, stretchBlocks_, stretchEdges_);
    stats_.stretchBlocks = static_cast<int>(stretchBlocks_.size());
    glEnable(GL_SCISSOR_TEST);
    if (frameAntialiasing_ == Antialiasing::Fxaa) {
        // The smoothing pass reads the view's texture and writes the window, scaling up on the way;
        // each block is cut by the scissor, so the pieces join as the whole would.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(smoothing_.id);
        glUniform2f(smoothing_.texel, 1.0f / static_cast<float>(viewTargetWidth_),
                    1.0f / static_cast<float>(viewTargetHeight_));
        glUniform2f(smoothing_.window, 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, viewColour_);
        glBindVertexArray(smoothing_.vao);
        for (const PixelBlock& b : stretchBlocks_) {
            glScissor(b.x, height - b.y - b.h, b.w, b.h);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, viewFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The blit is cut by the scissor, so each piece samples the view exactly as the whole would.
        const bool same = viewTargetWidth_ == width && viewTargetHeight_ == height;
        for (const PixelBlock& b : stretchBlocks_) {
            glScissor(b.x, height - b.y - b.h, b.w, b.h);
            glBlitFramebuffer(0, 0, viewTargetWidth_, viewTargetHeight_, 0, 0, width, height,
                              GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
}

}  // namespace cp
