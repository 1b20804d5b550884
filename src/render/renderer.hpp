#pragma once
// The 3D view: every visible MeshRenderer of the scene, seen from the main camera, lit by one
// directional light with ambient light and a shadow map. Renderers are grouped by mesh kind and each
// group is one instanced draw call per pass, so the number of draw calls does not grow with the number
// of pieces. Needs a current OpenGL 3.3 core (or OpenGL ES 3.0) context.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/renderable.hpp"
#include "render/matrix.hpp"
#include "render/meshes.hpp"

namespace cp {

class Camera;

enum class GlApi { Desktop, Es };

struct RenderStats {
    /// Draw calls of the 3D view in the last frame (shadow and colour passes).
    int drawCalls = 0;
    /// Renderers drawn in the last frame.
    int instances = 0;
};

class Renderer {
  public:
    Renderer() = default;
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Compiles the shaders and uploads the meshes; on failure returns a one-line reason.
    std::string init(GlApi api);
    bool ready() const { return ready_; }

    /// Draws the scene into the current framebuffer of `width` × `height` pixels. `realTime` drives
    /// the camera shake; the scene's game time drives the bursts.
    void draw(Scene& scene, int width, int height, double realTime);

    /// Starts a short camera shake (an offset decaying to nothing over `seconds`).
    void shake(float seconds = 0.25f, float amplitude = 0.12f);
    bool shaking() const { return shakeEnds_ > lastRealTime_; }

    void setShadows(bool on) { shadows_ = on; }
    const RenderStats& stats() const { return stats_; }

    /// View-projection of the last frame (with any shake), for tests that project points.
    const Mat4& viewProjection() const { return viewProjection_; }

  private:
    // Opaque renderers, then see-through ones (colour alpha below 1), which are drawn after every opaque
    // kind, far to near, without writing depth and without casting shadows.
    static constexpr int kOpaque = 0, kSeeThrough = 1, kGroups = 2;
    struct MeshBuffers {
        unsigned vertexBuffer = 0, indexBuffer = 0;
        unsigned vao[kGroups] = {}, instanceBuffer[kGroups] = {};
        std::size_t instanceCapacity[kGroups] = {};
        int indexCount = 0;
    };
    struct Program {
        unsigned id = 0;
        int viewProjection = -1, lightViewProjection = -1, lightDir = -1, cameraPos = -1, shadowMap = -1,
            useShadows = -1, kind = -1, ambientSky = -1, ambientGround = -1;
    };

    void gather(Scene& scene, Vec3 eye, Vec3 forward);
    void uploadInstances(int group, int kind);
    void drawGroup(const Program& program, int group, bool shadowPass);
    bool buildShadowTarget();

    bool ready_ = false;
    GlApi api_ = GlApi::Desktop;
    std::array<MeshBuffers, kMeshKindCount> meshes_{};
    std::array<std::array<std::vector<float>, kMeshKindCount>, kGroups> instanceData_;
    Program lit_, depth_;
    unsigned shadowFbo_ = 0, shadowTexture_ = 0;
    int shadowSize_ = 1024;
    bool shadows_ = true;
    Mat4 viewProjection_, lightViewProjection_;
    Vec3 lightDir_{0, -1, 0};
    Vec3 cameraPos_;
    Bounds sceneBounds_;
    bool haveBounds_ = false;
    double shakeStarted_ = 0, shakeEnds_ = -1, lastRealTime_ = 0;
    float shakeSeconds_ = 0.25f, shakeAmplitude_ = 0;
    bool shakePending_ = false;
    RenderStats stats_;
};

/// The size a renderer is drawn at: its size, except that a sphere takes its diameter from x.
Vec3 drawnSize(const MeshRenderer& renderer);

/// Builds the model matrix of a renderer: the object's world pose and world scale, then the
/// renderer's offset and size.
Mat4 rendererModel(const MeshRenderer& renderer);

}  // namespace cp
