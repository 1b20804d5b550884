#include "render/gui_layer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "backends/imgui_impl_opengl3.h"
#include "imgui.h"
#include "platform/renderable.hpp"
#include "platform/scene.hpp"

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
    if (backendReady_) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context_);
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

    if (!ImGui_ImplOpenGL3_Init(api == GlApi::Es ? "#version 300 es" : "#version 330 core"))
        return Status::failure("ImGui's OpenGL backend did not start", "update the graphics driver");
    backendReady_ = true;
    if (!ImGui_ImplOpenGL3_CreateDeviceObjects())
        return Status::failure("ImGui's OpenGL backend could not make its shaders",
                               "update the graphics driver");
    keepAtlasAsCoverage();
    return {};
}

void GuiLayer::keepAtlasAsCoverage() {
    // The backend uploads the font atlas as RGBA although only its coverage varies: one channel,
    // read as white with that coverage for alpha, is a quarter of the memory. Neither CPU copy is
    // needed once it is uploaded, nor the font file each size was read from (2.3 MB).
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* coverage = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&coverage, &w, &h);
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(io.Fonts->TexID));
    if (coverage && texture) {
        GLint bound = 0, alignment = 4;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
    io.Fonts->ClearTexData();
    io.Fonts->ClearInputData();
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
        list.AddRectFilled(a, b, toImColor(shade(icon.color, 0.35f), icon.color.a), rounding);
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
                list.AddRectFilled(a, b, toImColor(shade(image.color, 0.3f), 0.6f), rounding);
                float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
                if (fill > 0)
                    list.AddRectFilled(a, ImVec2(a.x + (b.x - a.x) * fill, b.y), toImColor(image.color),
                                       rounding);
                return;
            }
            list.AddRectFilled(a, b, toImColor(image.color), rounding);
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
            list.AddRectFilled(ImVec2(left, midY - trackH * 0.5f), ImVec2(right, midY + trackH * 0.5f),
                               toImColor(shade(slider.color, 0.35f)), trackH * 0.5f);
            list.AddRectFilled(ImVec2(left, midY - trackH * 0.5f), ImVec2(knobX, midY + trackH * 0.5f),
                               toImColor(slider.color), trackH * 0.5f);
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
                list.AddRectFilled(a, b, toImColor(fill, alpha), rounding);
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

void GuiLayer::draw(Engine& engine, float realDelta) {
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

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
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
            drawWidget(list, *p.widget,
                       mapping_.place(p.widget->rect, CanvasMapping::columnOf(p.widget->rect, p.place)));
        }
    }
    rateNowRect_ = laterRect_ = {};
    if (RatingPrompt* rating = &engine.services().rating(); rating->visible()) drawRatingDialog(*rating);
    ImGui::Render();

    ImDrawData* data = ImGui::GetDrawData();
    drawCalls_ = 0;
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
            if (!cmd.UserCallback && cmd.ElemCount > 0) ++drawCalls_;
    ImGui_ImplOpenGL3_RenderDrawData(data);
}

}  // namespace cp
