#pragma once
// The scene's widgets drawn with Dear ImGui, and the primary pointer shared between them and the board.
//
// The 1080 × 1920 reference canvas is scaled uniformly to fit the window and centred (letterboxed);
// widgets are drawn at their rects in creation order, a panel's children after the panel. A press that
// lands on a button, a slider or a visible image belongs to the GUI; any other press goes to the board
// through Engine::input(). ImGui's input is fed here from our own pointer state (not from the OS), so
// injected presses and touches reach it like the mouse does. The rating prompt is a small ImGui dialog
// that takes every press while it is shown.

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/renderable.hpp"
#include "platform/result.hpp"
#include "render/renderer.hpp"

struct ImFont;
struct ImGuiContext;
struct ImDrawList;
struct ImDrawCmd;
struct ImDrawData;

namespace cp {

/// A text too big for its box is drawn smaller, down to this share of its own size.
inline constexpr float kSmallestTextShare = 0.6f;

/// Where a widget sits in the tree: free, on a panel, or on a full-width bar.
enum class WidgetPlace { Free, OnPanel, OnBar };

/// Uniform scale and centring offset of the reference canvas in a window.
///
/// A landscape window (4:3 or wider) gets its own arrangement, so the board in the middle keeps the
/// height and the GUI reads at a size of its own: the top bar spans the window, its figures at its
/// ends; the controls and badges beside the board go to the window's sides at `sideScale`, those of
/// the top and bottom rows to the nearer corner; what floats over the board is centred under the
/// bar; panels and what is on them take the window's height at `panelScale`.
struct CanvasMapping {
    float scale = 1;
    float offsetX = 0, offsetY = 0;
    bool landscape = false;
    float sideScale = 1, panelScale = 1;
    float width = kCanvasWidth, height = kCanvasHeight;

    static CanvasMapping fit(int width, int height);
    Vec2 toCanvas(Vec2 pixel) const { return {(pixel.x - offsetX) / scale, (pixel.y - offsetY) / scale}; }
    Vec2 toPixel(Vec2 canvas) const { return {canvas.x * scale + offsetX, canvas.y * scale + offsetY}; }

    /// Where a widget goes in a window wider than the canvas: free widgets centred in the canvas's
    /// left and right thirds move to the window's sides, full-width bars span the window and what is
    /// on them spreads along, the rest (and everything on a panel) stays centred.
    enum class Column { Centre, Left, Right, Stretch, Spread };
    static Column columnOf(const Rect& canvasRect, WidgetPlace place);
    struct PixelBox {
        float x = 0, y = 0, w = 0, h = 0;
        /// Pixels per canvas unit in this box: text and strokes are sized by it.
        float scale = 1;
        bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    };
    PixelBox place(const Rect& canvasRect, Column column) const;

    /// What a widget is to the arrangement: the kind of widget and the rect of what it sits on (a
    /// panel, a bar or a control; empty when free).
    struct Holder {
        WidgetKind kind = WidgetKind::Plain;
        Rect rect;
        bool control = false;
    };
    /// Where a widget is drawn and hit: `place` in a portrait window, the landscape arrangement in a
    /// wide one.
    PixelBox placeWidget(const Rect& canvasRect, WidgetPlace where, const Holder& holder) const;

  private:
    PixelBox landscapeBox(const Rect& r, WidgetPlace where, const Holder& holder) const;
};

/// Active widgets of the scene in drawing order: depth-first from each root object, an object's own
/// widgets before its children's. Hidden objects hide their children; disabled widgets are left out.
std::vector<Widget*> widgetsInDrawOrder(const Scene& scene);

/// The top-left corner, in window pixels, of a world text `w` × `h` whose anchor projects to
/// (centreX, centreY) in a `width` × `height` window: kept whole inside it, `margin` from its edges,
/// and lifted above the texts in `placed` (boxes x0, y0, x1, y1 from earlier this frame) that it
/// would cover, so payouts landing together read as a stack. Adds its own box to `placed`.
std::pair<float, float> placeWorldText(std::vector<std::array<float, 4>>& placed, float centreX,
                                       float centreY, float w, float h, int width, int height, float margin);

enum class PointerTarget { Board, Button, Slider, Blocker };

struct WidgetHit {
    PointerTarget target = PointerTarget::Board;
    Widget* widget = nullptr;
};

/// What a press at a canvas point would reach: the topmost button, slider or visible image under it,
/// else the board. Labels let presses through.
WidgetHit widgetAt(const Scene& scene, Vec2 canvas);

class GuiLayer {
  public:
    GuiLayer() = default;
    ~GuiLayer();
    GuiLayer(const GuiLayer&) = delete;
    GuiLayer& operator=(const GuiLayer&) = delete;

    /// Creates the ImGui context, loads the font (falling back to ImGui's own with a log line) and the
    /// OpenGL drawing backend. Returns a one-line reason on failure.
    Status init(GlApi api, const std::string& fontPath, Log& log);

    void setWindowSize(int width, int height);
    /// The 3D renderer, for mesh icons and for placing world texts; without one they are not drawn.
    void setRenderer(Renderer* renderer) { renderer_ = renderer; }
    const CanvasMapping& mapping() const { return mapping_; }
    /// Where a widget of the scene was placed in the window (pixels), as drawing and presses see it;
    /// nothing when it is not drawn.
    std::optional<CanvasMapping::PixelBox> boxOf(const Scene& scene, const Widget& widget);
    /// The window pixel that shows a canvas point: on a shown widget, the same spot of it where it is
    /// drawn; elsewhere (the board) through the fitted canvas.
    Vec2 pixelOf(const Scene& scene, Vec2 canvas);

    // The primary pointer, in window pixels (origin top-left).
    void pointerDown(Vec2 pixel, Engine& engine);
    void pointerMove(Vec2 pixel, Engine& engine);
    void pointerUp(Vec2 pixel, Engine& engine);
    /// Lets go of a held pointer without a click, as when the window goes to the background.
    void cancelPointer(Engine& engine);

    /// Builds and draws this frame's GUI over the 3D view.
    void draw(Engine& engine, float realDelta);
    /// A line the window itself shows over the game (what a key did that no widget shows, such as
    /// muting), for `seconds` of real time, or until replaced; a negative time keeps it up.
    void showCaption(std::string text, float seconds);
    const std::string& caption() const { return caption_; }
    /// The two halves of draw: laying out this frame's GUI (after which coveredBlocks() is this
    /// frame's, so the 3D view can skip what it hides) and drawing it.
    void layOut(Engine& engine, float realDelta);
    void render();

    /// Draw calls of the last frame's GUI.
    int drawCalls() const { return drawCalls_; }

    /// Pixels that the last laid-out frame covered with fully opaque GUI fills, so what the 3D view drew
    /// there cannot be seen. Conservative: only the inside of opaque fills, short of rounded corners
    /// and antialiased edges; nothing under translucent, dimmed or fading widgets. May overlap.
    const std::vector<PixelBlock>& coveredBlocks() const { return covered_; }

    /// Where the rating dialog's two buttons were drawn last frame (pixels), for tests.
    struct PixelRect {
        float x = 0, y = 0, w = 0, h = 0;
        Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    };
    const PixelRect& rateNowRect() const { return rateNowRect_; }
    const PixelRect& laterRect() const { return laterRect_; }

  private:
    enum class Capture { None, Board, Button, Slider, Blocker, Dialog };

    struct Placed {
        Widget* widget;
        ObjectId object;
        WidgetPlace place;
        CanvasMapping::Holder holder;
    };
    /// Every widget in drawing order, hidden ones too (drawing skips them); rebuilt only when the
    /// scene's tree changed.
    const std::vector<Placed>& placedWidgets(const Scene& scene);
    WidgetHit hitAt(const Scene& scene, Vec2 pixel);
    /// Which of placedWidgets() are free widgets (controls, captions, lights) that an opaque panel
    /// covers: they are neither drawn nor pressed while it is open.
    const std::vector<char>& underOpenPanels(const Scene& scene);
    CanvasMapping::PixelBox boxOf(const Placed& p) const {
        return mapping_.placeWidget(p.widget->rect, p.place, p.holder);
    }

    ImFont* fontFor(float pixelSize) const;
    Status makeGlObjects(GlApi api);
    void freeGlObjects();
    void fillRect(ImDrawList& list, float x0, float y0, float x1, float y1, const Color& color,
                  float alphaScale, float rounding);
    void render(const ImDrawData& data);
    void setRenderState() const;
    void drawWidget(ImDrawList& list, Widget& widget, const CanvasMapping::PixelBox& box);
    void drawMeshIcon(ImDrawList& list, const MeshIcon& icon, const CanvasMapping::PixelBox& box);
    void drawWorldTexts(ImDrawList& list, Scene& scene);
    void drawText(ImDrawList& list, const std::string& text, float canvasFontSize,
                  const CanvasMapping::PixelBox& box, TextAlign align, const Color& color);
    void drawRatingDialog(RatingPrompt& rating);
    void drawCaption(ImDrawList& list, float realDelta);
    void dragSlider(Vec2 pixel, Engine& engine);
    bool ratingVisible(Engine& engine) const;
    void queueForImGui(Vec2 pixel, bool down);

    ImGuiContext* context_ = nullptr;
    bool backendReady_ = false;
    /// The GUI's own drawing of ImGui's lists. Fills of one opaque colour are drawn without blending
    /// and, like every other untextured shape, without reading the font atlas: on a software
    /// rasterizer both cost per pixel. Text is drawn blended from the atlas.
    struct GlObjects {
        unsigned flat = 0, smooth = 0, textured = 0;  // one colour a triangle, interpolated, from the atlas
        int flatProjection = -1, smoothProjection = -1, texturedProjection = -1, texturedSampler = -1;
        unsigned vao = 0, vertices = 0, indices = 0, font = 0;
    };
    GlObjects gl_;
    /// How a run of triangles is drawn: an opaque fill (flat, unblended), one colour blended, colours
    /// blended (edges fading out), text from the atlas, or a callback such as a mesh icon.
    enum class Fill : unsigned char { Opaque, Flat, Solid, Textured, Callback };
    struct Batch {
        Fill fill;
        unsigned first, count;
        float clip[4];
        const ImDrawList* list;
        const ImDrawCmd* callback;
    };
    struct Run {
        unsigned batch, vertexBase, first, count;
        const unsigned short* source;
        std::array<float, 4> bounds;  // x0, y0, x1, y1 in pixels, a pixel wider all round
    };
    std::vector<Run> runs_;
    std::vector<unsigned> indices_;
    std::vector<Batch> batches_;
    /// Index ranges of this frame's background list that hold rectangle fills: only there is a run of
    /// one colour drawn flat, and without blending where that colour is opaque.
    std::vector<std::pair<unsigned, unsigned>> fillSpans_;
    /// Where each widget's triangles start in the background list.
    std::vector<unsigned> widgetStarts_;
    std::vector<PixelBlock> covered_;
    std::vector<std::pair<float, ImFont*>> fonts_;
    CanvasMapping mapping_;
    int width_ = 1, height_ = 1;
    Vec2 pointer_;
    bool pointerHeld_ = false;
    /// Pointer changes not yet shown to ImGui, one button change per frame.
    std::deque<std::pair<Vec2, bool>> imguiQueue_;
    Vec2 imguiPointer_;
    bool imguiDown_ = false;
    Capture capture_ = Capture::None;
    ObjectId captured_;
    int drawCalls_ = 0;
    PixelRect rateNowRect_, laterRect_;
    std::uint64_t placedScene_ = 0;
    std::uint64_t placedVersion_ = 0;
    std::vector<Placed> placed_;
    std::vector<char> underPanel_;
    std::vector<CanvasMapping::PixelBox> openPanels_, placedBoxes_;
    struct TextLine {
        const char* begin;
        const char* end;
    };
    std::vector<TextLine> lines_;
    // This frame's world texts, as boxes in window pixels (x0, y0, x1, y1).
    std::vector<std::array<float, 4>> worldTextBoxes_;
    /// Breaks `text` into lines_ that fit `width` at `size` pixels.
    void breakLines(ImFont* font, float size, const std::string& text, float width);
    /// The pixel size a text is drawn at in a box: its own, or smaller where it would not fit.
    float fittingTextSize(const std::string& text, float canvasFontSize, float scale, float width,
                          float height);

    Renderer* renderer_ = nullptr;
    /// Icons asked for by this frame's draw list; the list's callbacks draw them in order.
    struct IconDraw {
        GuiLayer* gui;
        MeshKind mesh;
        Color color, detail;
        int mark;
        float metallic;
        CanvasMapping::PixelBox box;
    };
    std::vector<IconDraw> icons_;
    double iconClock_ = 0;
    std::string caption_;
    float captionLeft_ = 0;
    static void drawIconCallback(const ImDrawList* list, const ImDrawCmd* cmd);
};

}  // namespace cp
