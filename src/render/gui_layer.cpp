#include "render/gui_layer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "backends/imgui_impl_opengl3.h"
#include "imgui.h"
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

void collectWidgets(const Scene& scene, const GameObject& o, std::vector<Widget*>& out) {
    if (!o.activeSelf() || o.pendingRemoval()) return;
    for (const auto& c : o.components())
        if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->enabled) out.push_back(w);
    for (ObjectId id : o.children())
        if (const GameObject* child = scene.get(id)) collectWidgets(scene, *child, out);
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

std::vector<Widget*> widgetsInDrawOrder(const Scene& scene) {
    std::vector<Widget*> out;
    for (const GameObject* o : scene.objects())
        if (!o->parent()) collectWidgets(scene, *o, out);
    return out;
}

WidgetHit widgetAt(const Scene& scene, Vec2 canvas) {
    std::vector<Widget*> widgets = widgetsInDrawOrder(scene);
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        Widget* w = *it;
        if (!w->rect.contains(canvas.x, canvas.y)) continue;
        if (dynamic_cast<Button*>(w)) return {PointerTarget::Button, w};
        if (dynamic_cast<Slider*>(w)) return {PointerTarget::Slider, w};
        // Panels and pictures stop presses from reaching the board behind them; clear ones do not.
        if (dynamic_cast<Image*>(w) && w->color.a > 0.01f) return {PointerTarget::Blocker, w};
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

std::string GuiLayer::init(GlApi api, const std::string& fontPath, Log* log) {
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
    if (!haveFont && log) log->warning("font " + fontPath + " not found; using ImGui's built-in font");
    if (!io.Fonts->Build()) return "the font atlas could not be built";
    io.FontDefault = fonts_[1].second;

    if (!ImGui_ImplOpenGL3_Init(api == GlApi::Es ? "#version 300 es" : "#version 330 core"))
        return "ImGui's OpenGL backend did not start";
    backendReady_ = true;
    return {};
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
    const RatingPrompt* rating = engine.services().rating;
    return rating && rating->visible();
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
    WidgetHit hit = scene ? widgetAt(*scene, mapping_.toCanvas(pixel)) : WidgetHit{};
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
    WidgetHit hit = widgetAt(*engine.scene(), mapping_.toCanvas(pixel));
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
    Vec2 canvas = mapping_.toCanvas(pixel);
    float t = std::clamp((canvas.x - slider->rect.x) / slider->rect.w, 0.0f, 1.0f);
    slider->setValue(slider->minValue + t * (slider->maxValue - slider->minValue));
}

// ---------------------------------------------------------------------------------------------

void GuiLayer::drawText(ImDrawList& list, const std::string& text, float canvasFontSize, const Rect& rect,
                        TextAlign align, const Color& color) {
    if (text.empty() || color.a <= 0.0f) return;
    const float size = std::max(canvasFontSize * mapping_.scale, 1.0f);
    ImFont* font = fontFor(size);
    const float fontScale = size / font->FontSize;
    const float left = rect.x * mapping_.scale + mapping_.offsetX;
    const float top = rect.y * mapping_.scale + mapping_.offsetY;
    const float width = std::max(rect.w * mapping_.scale, 1.0f);
    const float height = rect.h * mapping_.scale;

    // Break into lines at newlines and where words no longer fit the rect.
    struct Line {
        const char* begin;
        const char* end;
    };
    std::vector<Line> lines;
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
            lines.push_back({q, lineEnd});
            q = wrap;
            while (q < newline && *q == ' ') ++q;
        } while (q < newline);
        p = newline < end ? newline + 1 : end;
        if (newline < end && newline + 1 == end) lines.push_back({end, end});
    }
    const float lineHeight = size * 1.15f;
    float y = top + (height - lineHeight * static_cast<float>(lines.size())) * 0.5f;
    const ImU32 col = toImColor(color);
    for (const Line& line : lines) {
        float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.begin, line.end).x;
        float x = left;
        if (align == TextAlign::Center) x = left + (width - w) * 0.5f;
        if (align == TextAlign::Right) x = left + width - w;
        list.AddText(font, size, ImVec2(std::round(x), std::round(y + (lineHeight - size) * 0.5f)), col,
                     line.begin, line.end);
        y += lineHeight;
    }
}

void GuiLayer::drawWidget(ImDrawList& list, Widget& widget) {
    const Rect& r = widget.rect;
    const ImVec2 a(r.x * mapping_.scale + mapping_.offsetX, r.y * mapping_.scale + mapping_.offsetY);
    const ImVec2 b(a.x + r.w * mapping_.scale, a.y + r.h * mapping_.scale);
    const float rounding = std::min({r.w, r.h, 120.0f}) * mapping_.scale * 0.18f;

    if (auto* label = dynamic_cast<Label*>(&widget)) {
        drawText(list, label->text, label->fontSize, r, label->align, label->color);
        return;
    }
    if (auto* image = dynamic_cast<Image*>(&widget)) {
        if (image->color.a <= 0.0f) return;
        if (image->filled) {
            // A loading bar: a dim track and the filled share of its width.
            list.AddRectFilled(a, b, toImColor(shade(image->color, 0.3f), 0.6f), rounding);
            float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
            if (fill > 0)
                list.AddRectFilled(a, ImVec2(a.x + (b.x - a.x) * fill, b.y), toImColor(image->color),
                                   rounding);
            return;
        }
        list.AddRectFilled(a, b, toImColor(image->color), rounding);
        if (!image->picture.empty()) {
            // A picture is a rounded tile; a picture named by one or two symbols shows them on it.
            list.AddRect(a, b, toImColor(shade(image->color, 0.7f)), rounding, 0,
                         std::max(1.0f, mapping_.scale * 3));
            if (codePoints(image->picture) <= 2) {
                Color ink = luminance(image->color) > 0.55f ? Color{0.1f, 0.1f, 0.12f, 1} : Color{1, 1, 1, 1};
                drawText(list, image->picture, std::min(r.w, r.h) * 0.62f, r, TextAlign::Center, ink);
            }
        }
        return;
    }
    if (auto* slider = dynamic_cast<Slider*>(&widget)) {
        float range = slider->maxValue - slider->minValue;
        float t = range != 0 ? std::clamp((slider->value - slider->minValue) / range, 0.0f, 1.0f) : 0.0f;
        float midY = (a.y + b.y) * 0.5f, trackH = (b.y - a.y) * 0.28f;
        float knobR = (b.y - a.y) * 0.45f;
        float left = a.x + knobR, right = b.x - knobR;
        float knobX = left + (right - left) * t;
        list.AddRectFilled(ImVec2(left, midY - trackH * 0.5f), ImVec2(right, midY + trackH * 0.5f),
                           toImColor(shade(slider->color, 0.35f)), trackH * 0.5f);
        list.AddRectFilled(ImVec2(left, midY - trackH * 0.5f), ImVec2(knobX, midY + trackH * 0.5f),
                           toImColor(slider->color), trackH * 0.5f);
        list.AddCircleFilled(ImVec2(knobX, midY), knobR,
                             toImColor(Color{0.95f, 0.95f, 0.97f, slider->color.a}), 24);
        list.AddCircle(ImVec2(knobX, midY), knobR, toImColor(shade(slider->color, 0.6f)), 24,
                       std::max(1.0f, mapping_.scale * 3));
        return;
    }
    if (auto* button = dynamic_cast<Button*>(&widget)) {
        const bool held = capture_ == Capture::Button && captured_ == button->objectId() &&
                          r.contains(mapping_.toCanvas(pointer_).x, mapping_.toCanvas(pointer_).y);
        Color fill = button->color;
        if (held) fill = shade(fill, 0.75f);
        float alpha = button->interactable ? 1.0f : 0.45f;
        if (fill.a > 0.0f) {
            list.AddRectFilled(a, b, toImColor(fill, alpha), rounding);
            list.AddRect(a, b, toImColor(shade(fill, 0.6f), alpha), rounding, 0,
                         std::max(1.0f, mapping_.scale * 4));
        }
        Color ink =
            fill.a > 0.3f && luminance(fill) > 0.55f ? Color{0.08f, 0.08f, 0.1f, 1} : Color{1, 1, 1, 1};
        ink.a = alpha;
        drawText(list, button->text, button->fontSize, r, TextAlign::Center, ink);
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
    if (Scene* scene = engine.scene()) {
        ImDrawList& list = *ImGui::GetBackgroundDrawList();
        for (Widget* w : widgetsInDrawOrder(*scene)) drawWidget(list, *w);
    }
    rateNowRect_ = laterRect_ = {};
    if (RatingPrompt* rating = engine.services().rating; rating && rating->visible())
        drawRatingDialog(*rating);
    ImGui::Render();

    ImDrawData* data = ImGui::GetDrawData();
    drawCalls_ = 0;
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
            if (!cmd.UserCallback && cmd.ElemCount > 0) ++drawCalls_;
    ImGui_ImplOpenGL3_RenderDrawData(data);
}

}  // namespace cp
