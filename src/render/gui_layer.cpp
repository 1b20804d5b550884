#include "render/gui_layer.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "imgui.h"
#include "platform/renderable.hpp"
#include "platform/scene.hpp"
#include "render/gl.hpp"
#include "render/shaders.hpp"

namespace cp {

namespace {

ImU32 toImColor(const Color& c, float alphaScale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alphaScale, 0.0f, 1.0f)));
}

Color shade(const Color& c, float factor) {
    return {std::clamp(c.r * factor, 0.0f, 1.0f), std::clamp(c.g * factor, 0.0f, 1.0f),
            std::clamp(c.b * factor, 0.0f, 1.0f), c.a};
}

float luminance(const Color& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

/// Number of code points in a UTF-8 text.
std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

/// The widgets of each object, from the scene's typed list instead of a cast of every component.
using WidgetsByObject = std::unordered_map<const GameObject*, std::vector<Widget*>>;

WidgetsByObject widgetsByObject(const Scene& scene) {
    WidgetsByObject out;
    for (Widget* w : scene.each<Widget>())
        if (!w->gameObject().pendingRemoval()) out[&w->gameObject()].push_back(w);
    return out;
}

bool fullWidth(const Rect& r) {
    return r.x <= 0.5f && r.x + r.w >= kCanvasWidth - 0.5f;
}

/// Depth-first from `o`: its own widgets, then its children's. Below a panel (a picture wider than a
/// column that is not a full-width bar) everything stays on the panel; below a full-width bar it
/// spreads with the bar.
template <class Visit>
void walkWidgets(const Scene& scene, const WidgetsByObject& byObject, const GameObject& o, WidgetPlace place,
                 const Visit& visit) {
    if (o.pendingRemoval()) return;
    WidgetPlace below = place;
    if (auto it = byObject.find(&o); it != byObject.end())
        for (Widget* w : it->second) {
            visit(w, place);
            if (w->kind() != WidgetKind::Image || place != WidgetPlace::Free) continue;
            if (fullWidth(w->rect))
                below = WidgetPlace::OnBar;
            else if (w->rect.w > kCanvasWidth / 3)
                below = WidgetPlace::OnPanel;
        }
    for (ObjectId id : o.children())
        if (const GameObject* child = scene.get(id)) walkWidgets(scene, byObject, *child, below, visit);
}

template <class Visit>
void walkAllWidgets(const Scene& scene, const Visit& visit) {
    const WidgetsByObject byObject = widgetsByObject(scene);
    for (const GameObject* o : scene.objects())
        if (!o->parent()) walkWidgets(scene, byObject, *o, WidgetPlace::Free, visit);
}

bool shown(const Widget& w) {
    return w.enabled && w.gameObject().activeInHierarchy() && !w.gameObject().pendingRemoval();
}

// The GUI's shaders. Positions are in window pixels; the projection maps them to the viewport.
constexpr const char* kGuiVertex = R"(
uniform mat4 projection;
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
out vec2 vUv;
FLAT out vec4 vColour;
void main() {
    vUv = uv;
    vColour = colour;
    gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";
constexpr const char* kGuiFragmentSolid = R"(
FLAT in vec4 vColour;
out vec4 outColour;
void main() { outColour = vColour; }
)";
constexpr const char* kGuiFragmentTextured = R"(
uniform sampler2D atlas;
in vec2 vUv;
in vec4 vColour;
out vec4 outColour;
void main() { outColour = vColour * texture(atlas, vUv); }
)";

bool overlaps(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

PointerTarget targetOf(const Widget& w) {
    switch (w.kind()) {
        case WidgetKind::Button:
            return PointerTarget::Button;
        case WidgetKind::Slider:
            return PointerTarget::Slider;
        // Panels and pictures stop presses from reaching the board behind them; clear ones do not.
        case WidgetKind::Image:
        case WidgetKind::MeshIcon:
            return w.color.a > 0.01f ? PointerTarget::Blocker : PointerTarget::Board;
        default:
            return PointerTarget::Board;
    }
}

}  // namespace

CanvasMapping CanvasMapping::fit(int width, int height) {
    CanvasMapping m;
    const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
    m.scale = std::min(w / kCanvasWidth, h / kCanvasHeight);
    m.offsetX = (w - kCanvasWidth * m.scale) * 0.5f;
    m.offsetY = (h - kCanvasHeight * m.scale) * 0.5f;
    return m;
}

CanvasMapping::Column CanvasMapping::columnOf(const Rect& r, WidgetPlace place) {
    if (place == WidgetPlace::OnPanel) return Column::Centre;
    if (fullWidth(r)) return Column::Stretch;
    if (place == WidgetPlace::OnBar) return Column::Spread;
    const float centre = r.x + r.w * 0.5f;
    if (centre < kCanvasWidth / 3) return Column::Left;
    if (centre > kCanvasWidth * 2 / 3) return Column::Right;
    return Column::Centre;
}

CanvasMapping::PixelBox CanvasMapping::place(const Rect& r, Column column) const {
    PixelBox box{r.x * scale + offsetX, r.y * scale + offsetY, r.w * scale, r.h * scale};
    // Where the window is wider than the canvas, the side columns go to the window's sides (a small
    // margin kept) and full-width bars span it; in a portrait window nothing moves.
    const float spare = offsetX * 0.94f;
    if (column == Column::Left) box.x -= spare;
    if (column == Column::Right) box.x += spare;
    if (column == Column::Stretch) {
        box.x -= offsetX;
        box.w += 2 * offsetX;
    }
    if (column == Column::Spread && offsetX > 0) {
        // Along a bar that spans the window: wide parts stretch with it, the rest keep their size at
        // the same share of the width.
        const float spread = (kCanvasWidth * scale + 2 * offsetX) / kCanvasWidth;
        if (r.w > kCanvasWidth / 3) {
            box.x = r.x * spread;
            box.w = r.w * spread;
        } else {
            box.x = (r.x + r.w * 0.5f) * spread - box.w * 0.5f;
        }
    }
    return box;
}

std::vector<Widget*> widgetsInDrawOrder(const Scene& scene) {
    std::vector<Widget*> out;
    walkAllWidgets(scene, [&out](Widget* w, WidgetPlace) {
        if (shown(*w)) out.push_back(w);
    });
    return out;
}

WidgetHit widgetAt(const Scene& scene, Vec2 canvas) {
    std::vector<Widget*> widgets = widgetsInDrawOrder(scene);
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        Widget* w = *it;
        if (!w->rect.contains(canvas.x, canvas.y)) continue;
        if (PointerTarget t = targetOf(*w); t != PointerTarget::Board) return {t, w};
    }
    return {};
}

const std::vector<GuiLayer::Placed>& GuiLayer::placedWidgets(const Scene& scene) {
    if (scene.serial() != placedScene_ || scene.structureVersion() != placedVersion_) {
        placedScene_ = scene.serial();
        placedVersion_ = scene.structureVersion();
        placed_.clear();
        walkAllWidgets(scene, [this](Widget* w, WidgetPlace place) {
            placed_.push_back({w, w->objectId(), place});
        });
    }
    return placed_;
}

WidgetHit GuiLayer::hitAt(const Scene& scene, Vec2 pixel) {
    const auto& placed = placedWidgets(scene);
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        Widget* w = it->widget;
        if (!shown(*w)) continue;
        const auto box = mapping_.place(w->rect, CanvasMapping::columnOf(w->rect, it->place));
        if (!box.contains(pixel)) continue;
        if (PointerTarget t = targetOf(*w); t != PointerTarget::Board) return {t, w};
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

GuiLayer::~GuiLayer() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    if (backendReady_) freeGlObjects();
    ImGui::DestroyContext(context_);
}

Status GuiLayer::makeGlObjects(GlApi api) {
    // Opaque fills are one colour, so a flat colour (no interpolation) gives the same pixels; blended
    // untextured shapes (edges, outlines) vary in colour across a triangle.
    const std::string version =
        api == GlApi::Es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    std::string error;
    const auto link = [&](const char* flat, const char* fragment) {
        const std::string header = version + flat;
        return shaders::linkProgram(header + kGuiVertex, header + fragment, error);
    };
    gl_.flat = link("#define FLAT flat\n", kGuiFragmentSolid);
    gl_.smooth = link("#define FLAT\n", kGuiFragmentSolid);
    gl_.textured = link("#define FLAT\n", kGuiFragmentTextured);
    if (!gl_.flat || !gl_.smooth || !gl_.textured)
        return Status::failure("the GUI's " + error, "update the graphics driver");
    gl_.flatProjection = glGetUniformLocation(gl_.flat, "projection");
    gl_.smoothProjection = glGetUniformLocation(gl_.smooth, "projection");
    gl_.texturedProjection = glGetUniformLocation(gl_.textured, "projection");
    gl_.texturedSampler = glGetUniformLocation(gl_.textured, "atlas");

    glGenVertexArrays(1, &gl_.vao);
    glGenBuffers(1, &gl_.vertices);
    glGenBuffers(1, &gl_.indices);
    GLint boundVao = 0, boundBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundBuffer);
    glBindVertexArray(gl_.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gl_.vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl_.indices);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(static_cast<GLuint>(boundVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(boundBuffer));

    // The atlas holds only coverage: one channel, read as white with that coverage for alpha.
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* coverage = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&coverage, &w, &h);
    if (!coverage) return Status::failure("the font atlas is empty", "check that there is memory to spare");
    GLint bound = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGenTextures(1, &gl_.font);
    glBindTexture(GL_TEXTURE_2D, gl_.font);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
#ifdef __EMSCRIPTEN__
    // WebGL 2 has no texture swizzle: there the atlas is white texels with the coverage for alpha.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4, 255);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) rgba[i * 4 + 3] = coverage[i];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
#endif
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(gl_.font)));
    // Neither CPU copy of the atlas is needed once it is uploaded, nor the font file each size was
    // read from (2.3 MB).
    io.Fonts->ClearTexData();
    io.Fonts->ClearInputData();
    return {};
}

void GuiLayer::freeGlObjects() {
    for (GLuint program : {gl_.flat, gl_.smooth, gl_.textured})
        if (program) glDeleteProgram(program);
    if (gl_.vao) glDeleteVertexArrays(1, &gl_.vao);
    if (gl_.vertices) glDeleteBuffers(1, &gl_.vertices);
    if (gl_.indices) glDeleteBuffers(1, &gl_.indices);
    if (gl_.font) glDeleteTextures(1, &gl_.font);
    gl_ = {};
}

Status GuiLayer::init(GlApi api, const std::string& fontPath, Log& log) {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();

    // Latin-1 plus the dashes, quotes, bullets, currency signs, arrows, shapes, stars, suits and ticks
    // that labels may use; whole symbol blocks would make a four times larger atlas.
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
        static const ImWchar extra[] = {0x2010, 0x2027, 0x2030, 0x203A, 0x20A0, 0x20CF,
                                        0x2190, 0x2199, 0x25A0, 0x25CF, 0x2605, 0x2606,
                                        0x2660, 0x2667, 0x2713, 0x2718, 0};
        builder.AddRanges(extra);
        builder.BuildRanges(&ranges);
    }
    std::error_code ec;
    const bool haveFont = !fontPath.empty() && std::filesystem::is_regular_file(fontPath, ec);
    // Three sizes cover phone-like canvases; text in between is scaled from the next larger one.
    for (float size : {20.0f, 40.0f, 80.0f}) {
        ImFontConfig config;
        config.OversampleH = size < 30 ? 2 : 1;
        config.OversampleV = 1;
        ImFont* font = nullptr;
        if (haveFont) font = io.Fonts->AddFontFromFileTTF(fontPath.c_str(), size, &config, ranges.Data);
        if (!font) {
            config.SizePixels = size;
            font = io.Fonts->AddFontDefault(&config);
        }
        fonts_.emplace_back(size, font);
    }
    if (!haveFont) log.warning("font " + fontPath + " not found; using ImGui's built-in font");
    if (!io.Fonts->Build())
        return Status::failure("the font atlas could not be built", "check that there is memory to spare");
    io.FontDefault = fonts_[1].second;

    io.BackendRendererName = "coinpusher_gl";
    // Indices are widened to 32 bits when drawn, so a list may pass 65,536 vertices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    backendReady_ = true;
    return makeGlObjects(api);
}

void GuiLayer::setWindowSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    mapping_ = CanvasMapping::fit(width_, height_);
}

ImFont* GuiLayer::fontFor(float pixelSize) const {
    for (const auto& [size, font] : fonts_)
        if (size >= pixelSize * 0.95f) return font;
    return fonts_.back().second;
}

bool GuiLayer::ratingVisible(Engine& engine) const {
    const RatingPrompt& rating = engine.services().rating();
    return rating.visible();
}

void GuiLayer::queueForImGui(Vec2 pixel, bool down) {
    // Moves while nothing is queued need no frame of their own.
    if (imguiQueue_.empty() && down == imguiDown_) {
        imguiPointer_ = pixel;
        return;
    }
    imguiQueue_.push_back({pixel, down});
}

void GuiLayer::pointerDown(Vec2 pixel, Engine& engine) {
    pointer_ = pixel;
    pointerHeld_ = true;
    queueForImGui(pixel, true);
    captured_ = {};
    if (ratingVisible(engine)) {
        capture_ = Capture::Dialog;
        return;
    }
    Scene* scene = engine.scene();
    WidgetHit hit = scene ? hitAt(*scene, pixel) : WidgetHit{};
    switch (hit.target) {
        case PointerTarget::Board:
            capture_ = Capture::Board;
            engine.input().pressPointer(pixel);
            return;
        case PointerTarget::Button:
            capture_ = Capture::Button;
            captured_ = hit.widget->objectId();
            return;
        case PointerTarget::Slider:
            capture_ = Capture::Slider;
            captured_ = hit.widget->objectId();
            dragSlider(pixel, engine);
            return;
        case PointerTarget::Blocker:
            capture_ = Capture::Blocker;
            return;
    }
}

void GuiLayer::pointerMove(Vec2 pixel, Engine& engine) {
    pointer_ = pixel;
    queueForImGui(pixel, pointerHeld_);
    if (!pointerHeld_) return;
    if (capture_ == Capture::Board) engine.input().movePointer(pixel);
    if (capture_ == Capture::Slider) dragSlider(pixel, engine);
}

void GuiLayer::pointerUp(Vec2 pixel, Engine& engine) {
    pointer_ = pixel;
    if (!pointerHeld_) return;
    pointerHeld_ = false;
    queueForImGui(pixel, false);
    Capture capture = capture_;
    ObjectId captured = captured_;
    capture_ = Capture::None;
    captured_ = {};
    if (capture == Capture::Board) {
        engine.input().movePointer(pixel);
        engine.input().releasePointer();
        return;
    }
    if (capture == Capture::Slider) {
        dragSlider(pixel, engine);
        return;
    }
    if (capture != Capture::Button || !engine.scene()) return;
    // A click is a press and a release on the same button, as on a phone.
    WidgetHit hit = hitAt(*engine.scene(), pixel);
    if (hit.target != PointerTarget::Button || hit.widget->objectId() != captured) return;
    if (GameObject* o = engine.scene()->get(captured))
        if (auto* button = o->getComponent<Button>()) button->press();
}

void GuiLayer::cancelPointer(Engine& engine) {
    if (!pointerHeld_) return;
    pointerHeld_ = false;
    queueForImGui(pointer_, false);
    if (capture_ == Capture::Board) engine.input().releasePointer();
    capture_ = Capture::None;
    captured_ = {};
}

void GuiLayer::dragSlider(Vec2 pixel, Engine& engine) {
    if (!engine.scene()) return;
    GameObject* o = engine.scene()->get(captured_);
    Slider* slider = o ? o->getComponent<Slider>() : nullptr;
    if (!slider || slider->rect.w <= 0) return;
    WidgetPlace place = WidgetPlace::Free;
    for (const Placed& p : placedWidgets(*engine.scene()))
        if (p.widget == slider) place = p.place;
    const auto box = mapping_.place(slider->rect, CanvasMapping::columnOf(slider->rect, place));
    float t = std::clamp((pixel.x - box.x) / std::max(box.w, 1.0f), 0.0f, 1.0f);
    slider->setValue(slider->minValue + t * (slider->maxValue - slider->minValue));
}

// ---------------------------------------------------------------------------------------------

void GuiLayer::fillRect(ImDrawList& list, float x0, float y0, float x1, float y1, const Color& color,
                        float alphaScale, float rounding) {
    const ImU32 col = toImColor(color, alphaScale);
    const auto begin = static_cast<unsigned>(list.IdxBuffer.Size);
    list.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), col, rounding);
    fillSpans_.emplace_back(begin, static_cast<unsigned>(list.IdxBuffer.Size));
    if (((col >> IM_COL32_A_SHIFT) & 0xFF) != 0xFF) return;
    // Inside the rounded corners: the largest square band that misses a corner's arc is r(1 - 1/√2)
    // in from each side; an antialiased edge fades over half a pixel each way, and the arc's chords
    // may cut a little inside the circle, so one more pixel is kept off.
    float inset = 0;
    if (rounding > 0) {
        const float r = std::min(rounding, std::min(x1 - x0, y1 - y0) * 0.5f);
        inset = r * (1.0f - std::sqrt(0.5f)) + 1.5f;
    }
    const int left = std::max(0, static_cast<int>(std::ceil(x0 + inset)));
    const int top = std::max(0, static_cast<int>(std::ceil(y0 + inset)));
    const int right = std::min(width_, static_cast<int>(std::floor(x1 - inset)));
    const int bottom = std::min(height_, static_cast<int>(std::floor(y1 - inset)));
    if (right > left && bottom > top) covered_.push_back({left, top, right - left, bottom - top});
}

void GuiLayer::setRenderState() const {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, width_, height_);
    // Window pixels, y down, onto the viewport.
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    glUseProgram(gl_.flat);
    glUniformMatrix4fv(gl_.flatProjection, 1, GL_FALSE, projection);
    glUseProgram(gl_.smooth);
    glUniformMatrix4fv(gl_.smoothProjection, 1, GL_FALSE, projection);
    glUseProgram(gl_.textured);
    glUniformMatrix4fv(gl_.texturedProjection, 1, GL_FALSE, projection);
    glUniform1i(gl_.texturedSampler, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gl_.font);
    glBindVertexArray(gl_.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gl_.vertices);
}

void GuiLayer::render(const ImDrawData& data) {
    drawCalls_ = 0;
    if (data.TotalVtxCount <= 0) return;
    // Runs of triangles of one kind, in drawing order, each put into a batch of its kind. A run may
    // join an earlier batch of its kind when it misses every run drawn in later batches, so the
    // picture is the same as drawing in order; a callback (a mesh icon) is a wall nothing moves across.
    batches_.clear();
    runs_.clear();
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const ImDrawList* background = ImGui::GetBackgroundDrawList();
    std::size_t wall = 0;
    unsigned vertexBase = 0;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        const ImDrawVert* vtx = list.VtxBuffer.Data;
        const ImDrawIdx* idx = list.IdxBuffer.Data;
        const bool spans = &list == background;
        std::size_t span = 0, widgetStart = 0;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) {
                batches_.push_back({Fill::Callback, 0, 0, {}, &list, &cmd});
                wall = batches_.size();
                continue;
            }
            const ImVec4& c = cmd.ClipRect;
            if (c.z <= c.x || c.w <= c.y) continue;
            auto kindOf = [&](unsigned t) {
                const ImDrawVert& a = vtx[cmd.VtxOffset + idx[t]];
                const ImDrawVert& b = vtx[cmd.VtxOffset + idx[t + 1]];
                const ImDrawVert& d = vtx[cmd.VtxOffset + idx[t + 2]];
                auto isWhite = [&white](const ImDrawVert& v) {
                    return v.uv.x == white.x && v.uv.y == white.y;
                };
                if (!isWhite(a) || !isWhite(b) || !isWhite(d)) return Fill::Textured;
                while (spans && span < fillSpans_.size() && fillSpans_[span].second <= t) ++span;
                const bool inSpan = spans && span < fillSpans_.size() && fillSpans_[span].first <= t;
                // Outlines and edges stay in one blended run: many small runs would be many draws.
                if (!inSpan || a.col != b.col || b.col != d.col) return Fill::Solid;
                return ((a.col >> IM_COL32_A_SHIFT) & 0xFF) == 0xFF ? Fill::Opaque : Fill::Flat;
            };
            const unsigned end = cmd.IdxOffset + cmd.ElemCount;
            for (unsigned t = cmd.IdxOffset; t + 2 < end;) {
                const Fill kind = kindOf(t);
                const unsigned first = t;
                // A run ends where the next widget starts, so that its bounds stay tight.
                while (spans && widgetStart < widgetStarts_.size() && widgetStarts_[widgetStart] <= t)
                    ++widgetStart;
                const unsigned stop = spans && widgetStart < widgetStarts_.size()
                                          ? std::min(end, widgetStarts_[widgetStart])
                                          : end;
                std::array<float, 4> bounds{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
                for (; t + 2 < stop && kindOf(t) == kind; t += 3)
                    for (unsigned k = 0; k < 3; ++k) {
                        const ImVec2 p = vtx[cmd.VtxOffset + idx[t + k]].pos;
                        bounds = {std::min(bounds[0], p.x), std::min(bounds[1], p.y),
                                  std::max(bounds[2], p.x), std::max(bounds[3], p.y)};
                    }
                // A pixel away counts as touching: edges share the pixels they straddle.
                bounds = {std::max(bounds[0], c.x) - 1, std::max(bounds[1], c.y) - 1,
                          std::min(bounds[2], c.z) + 1, std::min(bounds[3], c.w) + 1};
                // The run goes into the last batch of its kind that is drawn after every run it touches.
                // Past a few thousand runs the check would cost more than it saves: runs then only
                // join the last batch.
                std::size_t after = wall;
                if (runs_.size() > 2048)
                    after = std::max(wall, batches_.empty() ? std::size_t{0} : batches_.size() - 1);
                else
                    for (const Run& r : runs_)
                        if (r.batch >= after && overlaps(r.bounds, bounds)) after = r.batch;
                std::size_t target = batches_.size();
                for (std::size_t k = batches_.size(); k-- > after;) {
                    const Batch& b = batches_[k];
                    if (b.fill == kind && b.clip[0] == c.x && b.clip[1] == c.y && b.clip[2] == c.z &&
                        b.clip[3] == c.w) {
                        target = k;
                        break;
                    }
                }
                if (target == batches_.size())
                    batches_.push_back({kind, 0, 0, {c.x, c.y, c.z, c.w}, &list, nullptr});
                batches_[target].count += t - first;
                runs_.push_back({static_cast<unsigned>(target), vertexBase + cmd.VtxOffset, first, t - first,
                                 idx, bounds});
            }
        }
        vertexBase += static_cast<unsigned>(list.VtxBuffer.Size);
    }

    // Each batch's indices together, its runs in drawing order.
    unsigned total = 0;
    for (Batch& b : batches_) {
        b.first = total;
        total += b.count;
        b.count = 0;
    }
    indices_.resize(total);
    for (const Run& r : runs_) {
        Batch& b = batches_[r.batch];
        unsigned* out = indices_.data() + b.first + b.count;
        for (unsigned i = 0; i < r.count; ++i) out[i] = r.vertexBase + r.source[r.first + i];
        b.count += r.count;
    }

    // What the 3D renderer left bound is put back afterwards.
    GLint program = 0, vao = 0, buffer = 0, texture = 0, activeTexture = 0, viewport[4], scissor[4];
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0, equationRgb = 0,
          equationAlpha = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equationAlpha);
    const GLenum switches[] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST};
    GLboolean enabled[std::size(switches)];
    for (std::size_t i = 0; i < std::size(switches); ++i) enabled[i] = glIsEnabled(switches[i]);

    setRenderState();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.TotalVtxCount * sizeof(ImDrawVert)), nullptr,
                 GL_STREAM_DRAW);
    GLintptr offset = 0;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        const auto bytes = static_cast<GLsizeiptr>(list.VtxBuffer.Size * sizeof(ImDrawVert));
        glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, list.VtxBuffer.Data);
        offset += bytes;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(unsigned)),
                 indices_.data(), GL_STREAM_DRAW);

    GLuint current = gl_.textured;
    bool blending = true;
    for (const Batch& b : batches_) {
        if (b.fill == Fill::Callback) {
            if (b.callback->UserCallback == ImDrawCallback_ResetRenderState) {
                setRenderState();
                current = gl_.textured;
                blending = true;
            } else {
                b.callback->UserCallback(b.list, b.callback);
            }
            continue;
        }
        if (b.count == 0) continue;
        const GLuint wanted = b.fill == Fill::Opaque || b.fill == Fill::Flat ? gl_.flat
                              : b.fill == Fill::Solid                        ? gl_.smooth
                                                                             : gl_.textured;
        if (wanted != current) glUseProgram(current = wanted);
        if ((b.fill != Fill::Opaque) != blending) {
            blending = !blending;
            if (blending)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
        }
        glScissor(static_cast<int>(b.clip[0]), static_cast<int>(static_cast<float>(height_) - b.clip[3]),
                  static_cast<int>(b.clip[2] - b.clip[0]), static_cast<int>(b.clip[3] - b.clip[1]));
        glDrawElements(
            GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(b.first) * sizeof(unsigned)));
        ++drawCalls_;
    }

    for (std::size_t i = 0; i < std::size(switches); ++i)
        if (enabled[i])
            glEnable(switches[i]);
        else
            glDisable(switches[i]);
    glBlendEquationSeparate(static_cast<GLenum>(equationRgb), static_cast<GLenum>(equationAlpha));
    glBlendFuncSeparate(static_cast<GLenum>(blendSrcRgb), static_cast<GLenum>(blendDstRgb),
                        static_cast<GLenum>(blendSrcAlpha), static_cast<GLenum>(blendDstAlpha));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    glUseProgram(static_cast<GLuint>(program));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glBindVertexArray(static_cast<GLuint>(vao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
}

void GuiLayer::drawText(ImDrawList& list, const std::string& text, float canvasFontSize,
                        const CanvasMapping::PixelBox& box, TextAlign align, const Color& color) {
    if (text.empty() || color.a <= 0.0f) return;
    const float size = std::max(canvasFontSize * mapping_.scale, 1.0f);
    ImFont* font = fontFor(size);
    const float fontScale = size / font->FontSize;
    const float left = box.x, top = box.y;
    const float width = std::max(box.w, 1.0f);
    const float height = box.h;

    // Break into lines at newlines and where words no longer fit the rect.
    lines_.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* newline = std::find(p, end, '\n');
        const char* q = p;
        do {
            const char* wrap = font->CalcWordWrapPositionA(fontScale, q, newline, width);
            if (wrap == q) wrap = q + 1;
            if (wrap > newline) wrap = newline;
            const char* lineEnd = wrap;
            while (lineEnd > q && lineEnd[-1] == ' ') --lineEnd;
            lines_.push_back({q, lineEnd});
            q = wrap;
            while (q < newline && *q == ' ') ++q;
        } while (q < newline);
        p = newline < end ? newline + 1 : end;
        if (newline < end && newline + 1 == end) lines_.push_back({end, end});
    }
    const float lineHeight = size * 1.15f;
    float y = top + (height - lineHeight * static_cast<float>(lines_.size())) * 0.5f;
    const ImU32 col = toImColor(color);
    for (const TextLine& line : lines_) {
        float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.begin, line.end).x;
        float x = left;
        if (align == TextAlign::Center) x = left + (width - w) * 0.5f;
        if (align == TextAlign::Right) x = left + width - w;
        list.AddText(font, size, ImVec2(std::round(x), std::round(y + (lineHeight - size) * 0.5f)), col,
                     line.begin, line.end);
        y += lineHeight;
    }
}

void GuiLayer::drawIconCallback(const ImDrawList*, const ImDrawCmd* cmd) {
    const auto& icon = *static_cast<const IconDraw*>(cmd->UserCallbackData);
    GuiLayer& gui = *icon.gui;
    if (!gui.renderer_) return;
    const auto& b = icon.box;
    gui.renderer_->drawIcon(
        {icon.mesh, icon.color, icon.detail, icon.mark, icon.metallic}, static_cast<int>(std::lround(b.x)),
        gui.height_ - static_cast<int>(std::lround(b.y + b.h)), static_cast<int>(std::lround(b.w)),
        static_cast<int>(std::lround(b.h)), static_cast<float>(gui.iconClock_));
}

void GuiLayer::drawMeshIcon(ImDrawList& list, const MeshIcon& icon, const CanvasMapping::PixelBox& box) {
    const ImVec2 a(box.x, box.y), b(box.x + box.w, box.y + box.h);
    const float rounding = std::min(box.w, box.h) * 0.18f;
    // A tile behind the piece, in the widget's colour; a clear colour leaves only the piece.
    if (icon.color.a > 0.0f) {
        fillRect(list, a.x, a.y, b.x, b.y, shade(icon.color, 0.35f), icon.color.a, rounding);
        list.AddRect(a, b, toImColor(shade(icon.color, 0.8f)), rounding, 0,
                     std::max(1.0f, mapping_.scale * 3));
    }
    if (!renderer_ || icons_.size() >= icons_.capacity()) return;
    Color body = icon.color.a > 0.0f ? icon.color : Color{0.9f, 0.75f, 0.3f, 1};
    body.a = 1;
    icons_.push_back({this, icon.mesh, body, icon.detail, icon.mark, icon.metallic, box});
    list.AddCallback(&GuiLayer::drawIconCallback, &icons_.back());
    list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void GuiLayer::drawWorldTexts(ImDrawList& list, Scene& scene) {
    if (!renderer_) return;
    const Mat4& vp = renderer_->viewProjection();
    for (WorldText* t : scene.each<WorldText>()) {
        const GameObject& o = t->gameObject();
        if (!t->visible || !t->enabled || t->text.empty() || o.pendingRemoval() || !o.activeInHierarchy())
            continue;
        const Vec3 p = o.position();
        // Behind the camera nothing shows: w is the view depth.
        const float w = vp.at(3, 0) * p.x + vp.at(3, 1) * p.y + vp.at(3, 2) * p.z + vp.at(3, 3);
        if (w <= 0.01f) continue;
        const Vec3 ndc = vp.project(p);
        if (std::fabs(ndc.x) > 1.2f || std::fabs(ndc.y) > 1.2f) continue;
        const float cx = (ndc.x * 0.5f + 0.5f) * static_cast<float>(width_);
        const float cy = (0.5f - ndc.y * 0.5f) * static_cast<float>(height_);
        const float size = std::max(t->fontSize * mapping_.scale, 1.0f);
        ImFont* font = fontFor(size);
        const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, t->text.c_str());
        const ImVec2 at(std::round(cx - extent.x * 0.5f), std::round(cy - extent.y * 0.5f));
        // A dark outline keeps the number readable on coins of any colour.
        const ImU32 outline = toImColor(Color{0.05f, 0.04f, 0.02f, 0.85f}, t->color.a);
        const float o1 = std::max(1.0f, size * 0.06f);
        for (ImVec2 d : {ImVec2(-o1, 0), ImVec2(o1, 0), ImVec2(0, -o1), ImVec2(0, o1)})
            list.AddText(font, size, ImVec2(at.x + d.x, at.y + d.y), outline, t->text.c_str());
        list.AddText(font, size, at, toImColor(t->color), t->text.c_str());
    }
}

void GuiLayer::drawWidget(ImDrawList& list, Widget& widget, const CanvasMapping::PixelBox& box) {
    const Rect& r = widget.rect;
    const ImVec2 a(box.x, box.y);
    const ImVec2 b(box.x + box.w, box.y + box.h);
    const float rounding = std::min({r.w, r.h, 120.0f}) * mapping_.scale * 0.18f;

    switch (widget.kind()) {
        case WidgetKind::Label: {
            auto& label = static_cast<Label&>(widget);
            drawText(list, label.text, label.fontSize, box, label.align, label.color);
            return;
        }
        case WidgetKind::Image: {
            auto& image = static_cast<Image&>(widget);
            if (image.color.a <= 0.0f) return;
            if (image.filled) {
                // A loading bar: a dim track and the filled share of its width.
                fillRect(list, a.x, a.y, b.x, b.y, shade(image.color, 0.3f), 0.6f, rounding);
                float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
                if (fill > 0)
                    fillRect(list, a.x, a.y, a.x + (b.x - a.x) * fill, b.y, image.color, 1, rounding);
                return;
            }
            fillRect(list, a.x, a.y, b.x, b.y, image.color, 1, rounding);
            if (!image.picture.empty()) {
                // A picture is a rounded tile; a picture named by one or two symbols shows them on it.
                list.AddRect(a, b, toImColor(shade(image.color, 0.7f)), rounding, 0,
                             std::max(1.0f, mapping_.scale * 3));
                if (codePoints(image.picture) <= 2) {
                    Color ink =
                        luminance(image.color) > 0.55f ? Color{0.1f, 0.1f, 0.12f, 1} : Color{1, 1, 1, 1};
                    drawText(list, image.picture, std::min(r.w, r.h) * 0.62f, box, TextAlign::Center, ink);
                }
            }
            return;
        }
        case WidgetKind::Slider: {
            auto& slider = static_cast<Slider&>(widget);
            float range = slider.maxValue - slider.minValue;
            float t = range != 0 ? std::clamp((slider.value - slider.minValue) / range, 0.0f, 1.0f) : 0.0f;
            float midY = (a.y + b.y) * 0.5f, trackH = (b.y - a.y) * 0.28f;
            float knobR = (b.y - a.y) * 0.45f;
            float left = a.x + knobR, right = b.x - knobR;
            float knobX = left + (right - left) * t;
            fillRect(list, left, midY - trackH * 0.5f, right, midY + trackH * 0.5f,
                     shade(slider.color, 0.35f), 1, trackH * 0.5f);
            fillRect(list, left, midY - trackH * 0.5f, knobX, midY + trackH * 0.5f, slider.color, 1,
                     trackH * 0.5f);
            list.AddCircleFilled(ImVec2(knobX, midY), knobR,
                                 toImColor(Color{0.95f, 0.95f, 0.97f, slider.color.a}), 24);
            list.AddCircle(ImVec2(knobX, midY), knobR, toImColor(shade(slider.color, 0.6f)), 24,
                           std::max(1.0f, mapping_.scale * 3));
            return;
        }
        case WidgetKind::Button: {
            auto& button = static_cast<Button&>(widget);
            const bool held =
                capture_ == Capture::Button && captured_ == button.objectId() && box.contains(pointer_);
            Color fill = button.color;
            if (held) fill = shade(fill, 0.75f);
            // A dimmed button still takes presses (so a refusal can say why) but reads as unavailable:
            // greyed, fainter, with muted text.
            const bool dimmed = button.dimmed || !button.interactable;
            float alpha = dimmed ? 0.55f : 1.0f;
            if (dimmed) {
                const float grey = luminance(fill) * 0.6f + 0.12f;
                fill = {grey, grey, grey * 1.05f, fill.a};
            }
            if (fill.a > 0.0f) {
                fillRect(list, a.x, a.y, b.x, b.y, fill, alpha, rounding);
                list.AddRect(a, b, toImColor(shade(fill, 0.6f), alpha), rounding, 0,
                             std::max(1.0f, mapping_.scale * 4));
            }
            Color ink =
                fill.a > 0.3f && luminance(fill) > 0.55f ? Color{0.08f, 0.08f, 0.1f, 1} : Color{1, 1, 1, 1};
            ink.a = dimmed ? 0.6f : 1.0f;
            drawText(list, button.text, button.fontSize, box, TextAlign::Center, ink);
            return;
        }
        case WidgetKind::MeshIcon:
            drawMeshIcon(list, static_cast<MeshIcon&>(widget), box);
            return;
        case WidgetKind::Plain:
            return;
    }
}

void GuiLayer::drawRatingDialog(RatingPrompt& rating) {
    ImGuiIO& io = ImGui::GetIO();
    const float s = mapping_.scale;
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), io.DisplaySize, IM_COL32(0, 0, 0, 150));
    ImGui::PushFont(fontFor(46 * s));
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // Fixed width; a height of 0 fits the content.
    ImGui::SetNextWindowSize(ImVec2(820 * s, 0), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(40 * s, 36 * s));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 24 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 16 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(24 * s, 28 * s));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("##rating", nullptr, flags)) {
        const float fontScale = 46 * s / ImGui::GetFont()->FontSize;
        ImGui::SetWindowFontScale(fontScale);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted("Enjoying the game?");
        ImGui::SetWindowFontScale(fontScale * 0.8f);
        ImGui::TextUnformatted("A rating in the store helps a lot. It only takes a moment.");
        ImGui::PopTextWrapPos();
        ImGui::SetWindowFontScale(fontScale);
        const float width = (ImGui::GetContentRegionAvail().x - 24 * s) * 0.5f;
        const ImVec2 size(width, 110 * s);
        bool rate = ImGui::Button("Rate now", size);
        ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        rateNowRect_ = {min.x, min.y, max.x - min.x, max.y - min.y};
        ImGui::SameLine();
        bool later = ImGui::Button("Later", size);
        min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        laterRect_ = {min.x, min.y, max.x - min.x, max.y - min.y};
        if (rate)
            rating.answer(true);
        else if (later)
            rating.answer(false);
    }
    ImGui::End();
    ImGui::PopStyleVar(4);
    ImGui::PopFont();
}

void GuiLayer::layOut(Engine& engine, float realDelta) {
    if (!context_ || !backendReady_) return;
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = std::max(realDelta, 1e-4f);
    // ImGui 1.86 reads the button once a frame, so each press and each release gets a frame of its own.
    while (!imguiQueue_.empty()) {
        auto [at, down] = imguiQueue_.front();
        imguiQueue_.pop_front();
        imguiPointer_ = at;
        if (down != imguiDown_) {
            imguiDown_ = down;
            break;
        }
    }
    io.MousePos = ImVec2(imguiPointer_.x, imguiPointer_.y);
    io.MouseDown[0] = imguiDown_;

    ImGui::NewFrame();
    fillSpans_.clear();
    widgetStarts_.clear();
    covered_.clear();
    iconClock_ += realDelta;
    icons_.clear();
    // Room for every icon of a page; the draw list keeps pointers into it until it is rendered.
    if (icons_.capacity() < 256) icons_.reserve(256);
    if (Scene* scene = engine.scene()) {
        ImDrawList& list = *ImGui::GetBackgroundDrawList();
        // World texts float over the board, under the HUD.
        drawWorldTexts(list, *scene);
        for (const Placed& p : placedWidgets(*scene)) {
            if (!shown(*p.widget)) continue;
            widgetStarts_.push_back(static_cast<unsigned>(list.IdxBuffer.Size));
            drawWidget(list, *p.widget,
                       mapping_.place(p.widget->rect, CanvasMapping::columnOf(p.widget->rect, p.place)));
        }
    }
    rateNowRect_ = laterRect_ = {};
    if (RatingPrompt* rating = &engine.services().rating(); rating->visible()) drawRatingDialog(*rating);
    ImGui::Render();
}

void GuiLayer::render() {
    if (!context_ || !backendReady_) return;
    ImGui::SetCurrentContext(context_);
    render(*ImGui::GetDrawData());
}

void GuiLayer::draw(Engine& engine, float realDelta) {
    layOut(engine, realDelta);
    render();
}

}  // namespace cp
