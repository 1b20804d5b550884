#pragma once
// The 3D view: every visible MeshRenderer of the scene, seen from the main camera, lit by one
// directional light with ambient light and a shadow map. Renderers are grouped by mesh kind and each
// group is one instanced draw call per pass, so the number of draw calls does not grow with the number
// of pieces. Needs a current OpenGL 3.3 core (or OpenGL ES 3.0) context.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/renderable.hpp"
#include "platform/result.hpp"
#include "render/matrix.hpp"
#include "render/meshes.hpp"

namespace cp {

class Camera;

enum class GlApi { Desktop, Es };

struct RenderStats {
    /// Draw calls of the 3D view in the last frame (shadow and colour passes).
    int drawCalls = 0;
    /// Renderers drawn in the last frame, and the pieces left out as buried under the pile.
    int instances = 0;
    int buried = 0;
    /// Triangles drawn in the last frame, both passes.
    long long triangles = 0;
    /// Pixels the 3D view was drawn at: the window's, or fewer below a view scale of 1.
    int viewWidth = 0, viewHeight = 0;
    /// The pieces the view's stretch into the window was cut into around the GUI's opaque fills.
    int stretchBlocks = 0;
};

/// Which of a mesh's levels of detail a renderer gets: the full mesh close up, the same shape with
/// fewer segments further away, and a cheap one (no sunken face) once it covers few pixels. Kinds
/// without cheaper meshes keep the full one.
/// RoundCheap is the cheap shape with the full mesh's segments, for a cheap coin many pixels across.
enum class MeshLod { Full = 0, Medium = 1, Cheap = 2, RoundCheap = 3 };
inline constexpr int kLodCount = 4;

/// Below these many pixels across, a coin looks the same with the cheaper meshes (compared side by
/// side in screenshots at 540 x 960 and 1080 x 1920).
inline constexpr float kCheapLodPixels = 100.0f;
inline constexpr float kMediumLodPixels = 240.0f;
/// A taller window shows a coin's relief no better than one this tall at the same share of it (the
/// sunken face is a few per cent of the coin across), so the shape goes by the share; only the
/// outline's segments follow the pixels, so rims stay round.
inline constexpr float kLodWindowHeight = 960.0f;

/// Pixels across of an object `diameter` units wide at `depth` units in front of a camera whose view
/// is `viewportHeight` pixels high over `fieldOfView` degrees.
float onScreenPixels(float diameter, float depth, float fieldOfView, int viewportHeight);
/// The level of detail for a mesh kind drawn `pixels` across in a window `windowHeight` pixels high
/// (the pixels are the view's: a view scale below 1 makes pieces cheaper, as the governor expects).
MeshLod lodFor(MeshKind kind, float pixels, int windowHeight);
/// Below this many pixels across, coins and prizes are lit per vertex rather than per pixel: the
/// difference cannot be seen (compared in screenshots at 540 x 960 and 1080 x 1920), and a software
/// rasterizer saves the lighting of every pixel. The machine's own parts do not follow their size:
/// their flat faces are lit at the corners at any size.
inline constexpr float kVertexLightPixels = kMediumLodPixels;
bool lightsPerVertex(MeshKind kind, float pixels);

/// A piece in the pile seen from the light (or the eye): its centre across the view (u, v) and along
/// it (depth, larger further away); its width across the view and the width of the disk it surely
/// covers there (in u, v units); its size along the view (in depth units).
struct CasterProbe {
    float u = 0, v = 0, depth = 0, across = 0, cover = 0, diameter = 0;
};

/// How deep under the local top of the pile, seen from the light, a piece still casts: in piece
/// diameters. Deeper pieces are covered by the ones above them, so their shadow cannot be seen
/// (a 1,000-piece pile: 39 % fewer shadow and 24 % fewer colour triangles, the same picture).
inline constexpr float kCasterBandDiameters = 0.3f;

/// Sets keep[i] for the probes whose shadow can show: those with a cell around them, in a grid
/// across the light a third of a piece wide, that no piece covers or whose cover lies within
/// kCasterBandDiameters of them. A small pile keeps every piece. `cells` is scratch space kept by
/// the caller so a warm frame allocates nothing.
void markShowingCasters(const std::vector<CasterProbe>& probes, std::vector<std::uint8_t>& keep,
                        std::vector<float>& cells);

/// What a mesh icon shows (a piece's look), for Renderer::drawIcon.
struct IconLook {
    MeshKind mesh = MeshKind::Coin;
    Color color, detail;
    int mark = 0;
    float metallic = 0;
};

/// A block of whole drawable pixels: columns [x, x + w) and rows [y, y + h), counted from the
/// top-left corner with y growing downwards (as window pixels; OpenGL's row is height - y - h).
struct PixelBlock {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelBlock&) const = default;
};

/// How the 3D view's edges are smoothed: not at all, with several samples a pixel (MSAA), or by a
/// pass over the finished picture that blends across the edges it finds (FXAA); Auto picks by the
/// machine (chooseAntialiasing).
enum class Antialiasing { Auto, Off, Msaa, Fxaa };
inline constexpr int kMsaaSamples = 4;

/// What `asked` comes to on this machine: a graphics card takes four samples a pixel, which it does
/// nearly for free; a software rasterizer smooths nothing. Measured with bench_render_frame on two
/// cores of llvmpipe, a board of 68 pieces: at 540 x 960 the pass adds 5 to 12 ms to a 4 ms frame and
/// four samples 6 ms, at 1080 x 1920 the pass 24 ms and the samples 35 ms, which no frame budget there
/// holds (the pass must wait for the view to be finished before it can read it, so the rasterizer's
/// threads no longer work while the GUI is sent). The filter is not what costs: a pass of three taps
/// (four more only at edges) costs as much as this one of nine, and the view's own target with a plain
/// copy and no pass already adds 2 to 4 ms at 540 x 960, 3 to 8 ms and 16 MB at 1080 x 1920.
/// Anything but Auto stays as asked.
Antialiasing chooseAntialiasing(Antialiasing asked, bool softwareRasterizer);

/// Whether an OpenGL renderer's name is one of the software rasterizers (llvmpipe, softpipe,
/// SwiftShader), on which every shaded pixel costs CPU time.
bool isSoftwareRasterizer(const char* rendererName);

/// The view scales the 3D view can be drawn at: below 1 it is drawn at fewer pixels and scaled up.
inline constexpr float kMinViewScale = 0.5f;
inline constexpr float kMaxViewScale = 1.0f;

/// Pixels of a `width` × `height` window's 3D view drawn at `scale` (rounded, at least one).
PixelBlock scaledViewSize(int width, int height, float scale);

/// The window's pixels outside every one of `covered` (the GUI's opaque fills), as blocks that
/// cover each such pixel once, into `out`; `edges` is scratch space kept so a warm frame allocates
/// nothing.
void uncoveredBlocks(const std::vector<PixelBlock>& covered, int width, int height,
                     std::vector<PixelBlock>& out, std::vector<int>& edges);

/// The pixels of a view `viewWidth` × `viewHeight` that may go unshaded when the window's pixels
/// under `block` are hidden and the view is scaled up to `width` × `height` with linear filtering:
/// only those no visible window pixel samples (with a pixel to spare). Empty (w or h 0) if none.
PixelBlock hiddenInView(const PixelBlock& block, int width, int height, int viewWidth, int viewHeight);

/// Texels across the light's whole view of the scene: how sharp shadows are. The map drawn each frame
/// is only the window of this grid that the casters cover.
inline constexpr int kShadowGrid = 1024;

/// The texels of the light's kShadowGrid × kShadowGrid grid that `count` instances of a mesh with
/// `local` bounds may cover, seen through `lightViewProjection` (orthographic).
/// Each instance is a model matrix by rows, translation last, every `stride` floats from `rows`.
/// Grows `box`, whose rows count up from the grid's bottom edge as OpenGL's do.
void growShadowFootprint(const float* rows, std::size_t count, std::size_t stride, const Bounds& local,
                         const Mat4& lightViewProjection, PixelBlock& box);

/// Where a shadow map of `size` texels sits on the grid so that it holds `footprint` with two
/// texels to spare for the filtered lookup: centred on it, kept within the grid.
PixelBlock shadowWindow(const PixelBlock& footprint, PixelBlock size);

/// The light's view-projection narrowed to `window` of the grid: a point lands on the same texel
/// of the window as on the whole grid, less the window's corner.
Mat4 cropToShadowWindow(const Mat4& lightViewProjection, const PixelBlock& window);

class Renderer {
  public:
    Renderer() = default;
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Compiles the shaders and uploads the meshes.
    Status init(GlApi api);
    bool ready() const { return ready_; }

    /// Draws the scene into the window's framebuffer of `width` × `height` pixels. `realTime` drives
    /// the camera shake; the scene's game time drives the bursts. Below a view scale of 1 the view is
    /// drawn into a target of its own at that scale and scaled up into the window.
    void draw(Scene& scene, int width, int height, double realTime);

    /// Draws one piece, turning slowly with `seconds`, into the framebuffer rectangle from (x, y) (the
    /// lower-left corner, in OpenGL's pixels) of w × h, over what is there. For icons in the GUI.
    void drawIcon(const IconLook& look, int x, int y, int w, int h, float seconds);

    /// Works out the view of a frame (the camera with any shake) ahead of draw(), which does the
    /// same, so that what is laid out over the 3D view (the GUI's world texts) projects with this
    /// frame's view. The camera, or null when the scene has none.
    Camera* aim(Scene& scene, int width, int height, double realTime);

    /// Pixels the next draws need not shade, because what goes over the 3D view hides them (the
    /// GUI's opaque fills). Kept until set again.
    void hideUnder(const std::vector<PixelBlock>& blocks) { hidden_.assign(blocks.begin(), blocks.end()); }

    /// Starts a short camera shake (an offset decaying to nothing over `seconds`).
    void shake(float seconds = 0.25f, float amplitude = 0.12f);
    bool shaking() const { return shakeEnds_ > lastRealTime_; }

    void setShadows(bool on) { shadows_ = on; }
    void setAntialiasing(Antialiasing mode) { antialiasing_ = mode; }
    /// How the last frame was smoothed (Auto resolved).
    Antialiasing antialiasing() const { return frameAntialiasing_; }
    /// The share of the window's width and height the 3D view is drawn at, from kMinViewScale to 1.
    void setViewScale(float scale);
    float viewScale() const { return viewScale_; }
    const RenderStats& stats() const { return stats_; }

    /// View-projection of the last frame (with any shake), for tests that project points.
    const Mat4& viewProjection() const { return viewProjection_; }

  private:
    // Opaque renderers; see-through ones (colour alpha below 1), drawn after every opaque kind, far to
    // near, without writing depth; additive ones (sparks, flashes), drawn last; and the shadow casters.
    static constexpr int kOpaque = 0, kSeeThrough = 1, kAdditive = 2, kCasters = 3, kGroups = 4;
    // Each kind has up to four meshes: its levels of detail, or for a machine part the four parts.
    // Slot `kind + variant * kMeshKindCount` holds one mesh and its buckets.
    static constexpr int kVariants = 4;
    static constexpr int kSlots = kMeshKindCount * kVariants;
    static_assert(kLodCount <= kVariants && kMachinePartCount <= kVariants);
    struct MeshBuffers {
        unsigned vertexBuffer = 0, indexBuffer = 0;
        unsigned vao[kGroups] = {}, instanceBuffer[kGroups] = {};
        std::size_t instanceCapacity[kGroups] = {};
        int indexCount = 0;
        // The mesh's bounds in its own space.
        Bounds bounds;
    };
    struct Program {
        unsigned id = 0;
        int viewProjection = -1, lightViewProjection = -1, lightDir = -1, cameraPos = -1, shadowMap = -1,
            useShadows = -1, kindMetal = -1, kindGem = -1, ambientSky = -1, ambientGround = -1, marks = -1,
            twoSided = -1;
    };
    // Sort keys of one bucket: the view depth of each instance and where its floats are.
    struct DepthKey {
        float depth;
        std::uint32_t at;
    };

    void gather(Scene& scene, Vec3 eye, Vec3 forward, float pixelScale, int windowHeight);
    void addPieceCasters();
    /// Leaves out the pieces the pile hides from the eye and sorts each bucket for drawing.
    void orderForView();
    void sortBucket(int group, int slot, bool nearFirst);
    void uploadInstances(int group, int slot);
    /// The program a bucket is drawn with: each has only the paths its kinds need, since a software
    /// rasterizer runs every path of a shader for every pixel.
    const Program& programFor(MeshKind kind, int variant) const;
    void drawGroup(int group);
    void drawCasters();
    void setLitUniforms(const Mat4& viewProjection, Vec3 eye, Vec3 lightDir, bool useShadows);
    bool buildShadowTarget();
    /// Gives the bound shadow texture storage of shadowSize_.
    void storeShadowMap();
    /// Sizes and places the shadow map around this frame's casters and narrows the light's view to it.
    void fitShadowWindow();
    /// Makes the view's own colour and depth target `w` × `h` (and its multisampled twin under MSAA)
    /// unless it is that already.
    bool ensureViewTarget(int w, int h);
    void releaseViewTarget();
    /// Binds `fbo` at `width` × `height` and clears its colour (opaque `background`) and depth.
    void clearView(unsigned fbo, int width, int height, Color background);
    /// Stretches the view's target over the window, leaving out the GUI's opaque fills, through the
    /// smoothing pass under FXAA.
    void stretch(int width, int height);
    /// Resolves the multisampled target into the view's own.
    void resolveSamples();
    void buildMarkAtlas();

    bool ready_ = false;
    GlApi api_ = GlApi::Desktop;
    std::array<MeshBuffers, kSlots> meshes_{};
    std::array<std::array<std::vector<float>, kSlots>, kGroups> instanceData_;
    std::array<std::array<std::vector<DepthKey>, kSlots>, kGroups> depthKeys_;
    std::vector<float> sortScratch_;
    // Piece casters of the frame, seen from the light, and where their instance floats are.
    struct CasterSource {
        int slot, casterSlot;
        std::uint32_t at;
    };
    std::vector<CasterProbe> casterProbes_;
    std::vector<CasterSource> casterSources_;
    std::vector<std::uint8_t> casterKeep_;
    std::vector<float> casterCells_;
    // Opaque pieces of the frame seen from the eye, and which depth key each has.
    struct ViewSource {
        int slot;
        std::uint32_t key;
    };
    std::vector<CasterProbe> viewProbes_;
    std::vector<ViewSource> viewSources_;
    std::vector<std::uint8_t> viewKeep_;
    std::array<std::size_t, kSlots> hiddenCount_{};
    Program lit_, vertexLit_, smallCoin_, burst_, plain_, depth_;
    unsigned iconBuffer_ = 0;
    unsigned shadowFbo_ = 0, shadowTexture_ = 0, markTexture_ = 0;
    Quat cameraRotation_;
    std::vector<PixelBlock> hidden_;
    // The shadow map's size, grown to the casters' footprint as needed.
    PixelBlock shadowSize_{0, 0, 256, 256};
    float viewScale_ = 1;
    unsigned viewFbo_ = 0, viewColour_ = 0, viewDepth_ = 0;
    unsigned msaaFbo_ = 0, msaaColour_ = 0, msaaDepth_ = 0;
    Antialiasing antialiasing_ = Antialiasing::Auto, frameAntialiasing_ = Antialiasing::Off;
    bool softwareRasterizer_ = false;
    struct Smoothing {
        unsigned id = 0, vao = 0;
        int texel = -1, window = -1;
        bool failed = false;
    } smoothing_;
    // The first lines of every shader: the language version and the shared constants.
    std::string shaderVersion_;
    /// Links the smoothing pass the first time it is asked for; false, once logged, if it cannot be.
    bool readySmoothing();
    int viewTargetWidth_ = 0, viewTargetHeight_ = 0;
    std::vector<PixelBlock> stretchBlocks_;
    std::vector<int> stretchEdges_;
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
