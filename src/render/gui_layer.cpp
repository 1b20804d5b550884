/*
 * Turns the scene's widgets, world texts, the caption and the rating dialog into ImGui draw lists,
 * and owns the ImGui context and its fonts. init must succeed and setWindowSize give the size
 * before a frame is laid out. layOut then takes queued pointer input, fills the lists and closes
 * the ImGui frame; render passes the result to the OpenGL back end. While drawing, the code also
 * notes where fills and widgets begin in the background list, which the back end uses to merge
 * draws. Mesh icons are drawn later by callbacks, from data kept until the next layOut.
 */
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
#include "render/gui_parts.hpp"
#include "render/shaders.hpp"

namespace cp {

using namespace gui_parts;

namespace {

// alphaScale multiplies the colour's own alpha, so a fade in the colour still counts.
ImU32 toImColor(const Color& c, float alphaScale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alphaScale, 0.0f, 1.0f)));
}

// Below 1 darkens, above 1 lightens, and alpha stays. Channels clamp one by one: 0.9 at factor
// 1.45 stops at 1 while a weaker channel keeps growing, so bright colours drift towards white.
Color shade(const Color& c, float factor) {
    return {std::clamp(c.r * factor, 0.0f, 1.0f), std::clamp(c.g * factor, 0.0f, 1.0f),
            std::clamp(c.b * factor, 0.0f, 1.0f), c.a};
}

// The weights add up to 1, so white gives 1. Callers compare with 0.55 to choose dark or light
// ink.
float luminance(const Color& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

/// Number of code points in a UTF-8 text.
std::size_t codePoints(const std::string& s) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: a star stored as E2 98
    // 85 counts as 1.
    std::size_t n = 0;
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

ImVec2 lerp(ImVec2 a, ImVec2 b, float t) {
    return ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

/// A four-pointed sparkle (or a coin's mark): four convex blades around a centre.
void drawStar(ImDrawList& list, ImVec2 c, float r, ImU32 color) {
    // Distance of the waist corners from the centre along each axis; a smaller share makes thinner
    // blades.
    const float k = r * 0.28f;
    const ImVec2 tips[] = {{c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}};
    const ImVec2 waist[] = {{c.x + k, c.y - k}, {c.x + k, c.y + k}, {c.x - k, c.y + k}, {c.x - k, c.y - k}};
    for (int i = 0; i < 4; ++i) {
        // The star as a whole is concave, so it is filled as four convex kites. Blade 0 runs from
        // the centre by waist 3 (upper left) and the top tip to waist 0 (upper right); i + 3
        // modulo 4 is the waist before i.
        const ImVec2 blade[] = {c, waist[(i + 3) % 4], tips[i], waist[i]};
        list.AddConvexPolyFilled(blade, 4, color);
    }
}

/// A coin seen face on, as on the board: a darker edge, the face, a raised ring and a mark, lit from
/// the top left.
void drawCoin(ImDrawList& list, const CanvasMapping::PixelBox& box, const Color& face, const Color& mark) {
    const ImVec2 c(box.x + box.w * 0.5f, box.y + box.h * 0.5f);
    const float r = std::min(box.w, box.h) * 0.5f;
    // More sides for larger coins: radius 10 gives 8, raised to 16; 50 gives 40; 100 gives 80, cut
    // to 64.
    const int segments = std::clamp(static_cast<int>(r * 0.8f), 16, 64);
    list.AddCircleFilled(ImVec2(c.x + r * 0.06f, c.y + r * 0.10f), r, toImColor({0, 0, 0, 0.35f * face.a}),
                         segments);
    // Painted from back to front: the face covers 0.88 of the radius, so this darker disc shows
    // only as a rim.
    list.AddCircleFilled(c, r, toImColor(shade(face, 0.62f)), segments);
    list.AddCircleFilled(c, r * 0.88f, toImColor(face), segments);
    list.AddCircle(c, r * 0.70f, toImColor(mark, 0.85f), segments, std::max(1.0f, r * 0.07f));
    drawStar(list, c, r * 0.42f, toImColor(mark));
    // Angles run clockwise from the right because y points down. 3.55 to 4.45 radians is about 203
    // to 255 degrees, the upper left.
    list.PathArcTo(c, r * 0.80f, 3.55f, 4.45f, segments / 2);
    list.PathStroke(toImColor({1, 1, 1, 0.55f * face.a}), 0, std::max(1.0f, r * 0.06f));
}

/// A cut gem from the side: a light crown above the girdle, a darker pointed pavilion below, facets
/// shaded from the top left and a sparkle.
void drawGem(ImDrawList& list, const CanvasMapping::PixelBox& box, const Color& color, const Color& glint) {
    const ImVec2 c(box.x + box.w * 0.5f, box.y + box.h * 0.5f);
    const float s = std::min(box.w, box.h) * 0.5f;
    // Corners are given in halves of the box's shorter side. In a box of 100 by 60, s is 30, so
    // the culet at 0.92 lies 27.6 pixels below the centre.
    auto at = [&](float x, float y) { return ImVec2(c.x + x * s, c.y + y * s); };
    const ImVec2 tableL = at(-0.45f, -0.62f), tableR = at(0.45f, -0.62f);
    const ImVec2 girdleL = at(-0.95f, -0.18f), girdleR = at(0.95f, -0.18f);
    const ImVec2 innerL = at(-0.38f, -0.18f), innerR = at(0.38f, -0.18f);
    const ImVec2 culet = at(0, 0.92f);
    const ImVec2 shadow[] = {at(-0.8f, 0.95f), at(0.8f, 0.95f), at(0.6f, 1.0f), at(-0.6f, 1.0f)};
    list.AddConvexPolyFilled(shadow, 4, toImColor({0, 0, 0, 0.3f * color.a}));
    // Corners go clockwise on screen, which ImGui's antialiased fill needs to put its soft edge
    // outside. Neighbouring facets share the same points, so they meet exactly.
    const ImVec2 crownL[] = {girdleL, tableL, innerL};
    const ImVec2 crownMid[] = {tableL, tableR, innerR, innerL};
    const ImVec2 crownR[] = {tableR, girdleR, innerR};
    const ImVec2 pavL[] = {girdleL, innerL, culet};
    const ImVec2 pavMid[] = {innerL, innerR, culet};
    const ImVec2 pavR[] = {innerR, girdleR, culet};
    list.AddConvexPolyFilled(crownL, 3, toImColor(shade(color, 1.2f)));
    list.AddConvexPolyFilled(crownMid, 4, toImColor(shade(color, 1.45f)));
    list.AddConvexPolyFilled(crownR, 3, toImColor(shade(color, 0.95f)));
    list.AddConvexPolyFilled(pavL, 3, toImColor(shade(color, 0.9f)));
    list.AddConvexPolyFilled(pavMid, 3, toImColor(color));
    list.AddConvexPolyFilled(pavR, 3, toImColor(shade(color, 0.6f)));
    const float line = std::max(1.0f, s * 0.035f);
    const ImU32 edge = toImColor(shade(color, 0.4f));
    // Lines over the seams hide the soft edges where two facets meet.
    list.AddLine(girdleL, girdleR, edge, line);
    list.AddLine(innerL, culet, edge, line);
    list.AddLine(innerR, culet, edge, line);
    list.AddLine(tableL, innerL, edge, line);
    list.AddLine(tableR, innerR, edge, line);
    const ImVec2 outline[] = {tableL, tableR, girdleR, culet, girdleL};
    list.AddPolyline(outline, 5, edge, ImDrawFlags_Closed, line * 1.6f);
    drawStar(list, lerp(tableL, innerL, 0.45f), s * 0.22f, toImColor(glint, 0.9f));
}

}  // namespace

// Without init there is no context and nothing to free. The OpenGL context has to outlive this
// object, as freeGlObjects makes OpenGL calls.
GuiLayer::~GuiLayer() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    if (backendReady_) freeGlObjects();
    ImGui::DestroyContext(context_);
}

// The order matters: fonts join the atlas, the atlas is built, and only then does makeGlObjects
// upload it. On failure the destructor cleans up what was made.
Status GuiLayer::init(GlApi api, const std::string& fontPath, Log& log) {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // With null names ImGui writes no settings or log file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();

    // Latin-1 plus the dashes, quotes, bullets, currency signs, arrows, shapes, stars, suits and ticks
    // that labels may use; whole symbol blocks would make a four times larger atlas.
    static ImVector<ImWchar> ranges;
    // Static because the atlas keeps a pointer to the ranges until it is built, not a copy; being
    // static, they are also worked out only once.
    if (ranges.empty()) {
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
        // Pairs of first and last code point, both included, ended by a 0.
        static const ImWchar extra[] = {0x2010, 0x2027, 0x2030, 0x203A, 0x20A0, 0x20CF,
                                        0x2190, 0x2199, 0x25A0, 0x25CF, 0x2605, 0x2606,
                                        0x2660, 0x2667, 0x2713, 0x2718, 0};
        builder.AddRanges(extra);
        builder.BuildRanges(&ranges);
    }
    std::error_code ec;
    // Taking an error code keeps a bad path from throwing; it simply counts as no font.
    const bool haveFont = !fontPath.empty() && std::filesystem::is_regular_file(fontPath, ec);
    // Three sizes cover phone-like canvases; text in between is scaled from the next larger one.
    for (float size : {20.0f, 40.0f, 80.0f}) {
        ImFontConfig config;
        // Small text gains most from finer sideways placing; the two larger sizes skip it to keep
        // the atlas small.
        config.OversampleH = size < 30 ? 2 : 1;
        config.OversampleV = 1;
        ImFont* font = nullptr;
        if (haveFont) font = io.Fonts->AddFontFromFileTTF(fontPath.c_str(), size, &config, ranges.Data);
        // Each size gets some font, so fonts_ has three entries from the smallest up, as fontFor
        // and the default below need. Without SizePixels the built-in font would come out at its
        // own 13 pixels.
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
    // Set before the OpenGL objects are made, so that the destructor also frees a set left
    // incomplete by a failure.
    backendReady_ = true;
    return makeGlObjects(api);
}

// Has to be called at each resize: layout, projection and scissor boxes all use these numbers. A
// size of 0 is raised to 1, since the projection divides by it.
void GuiLayer::setWindowSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    mapping_ = CanvasMapping::fit(width_, height_);
}

// Picks the smallest font that is at least 95% of the size wanted, as shrinking looks better than
// enlarging. 42 asks for 39.9 and gets the 40 font; 43 asks for 40.85 and gets 80. Larger requests
// than any font get the last one, stretched.
ImFont* GuiLayer::fontFor(float pixelSize) const {
    for (const auto& [size, font] : fonts_)
        if (size >= pixelSize * 0.95f) return font;
    return fonts_.back().second;
}

bool GuiLayer::ratingVisible(Engine& engine) const {
    const RatingPrompt& rating = engine.services().rating();
    return rating.visible();
}

// Also records the fill for others: its index span for batching, and in covered_ the whole pixels
// it surely hides. The list must be the background list, because the back end applies spans to
// that one only.
void GuiLayer::fillRect(ImDrawList& list, float x0, float y0, float x1, float y1, const Color& color,
                        float alphaScale, float rounding) {
    const ImU32 col = toImColor(color, alphaScale);
    // If ImGui draws nothing, the span is empty and the back end steps over it.
    const auto begin = static_cast<unsigned>(list.IdxBuffer.Size);
    list.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), col, rounding);
    fillSpans_.emplace_back(begin, static_cast<unsigned>(list.IdxBuffer.Size));
    // Tested on the packed colour, after rounding to 8 bits; a fill that lets anything through
    // covers nothing.
    if (((col >> IM_COL32_A_SHIFT) & 0xFF) != 0xFF) return;
    // Inside the rounded corners: the largest square band that misses a corner's arc is r(1 - 1/√2)
    // in from each side; an antialiased edge fades over half a pixel each way, and the arc's chords
    // may cut a little inside the circle, so one more pixel is kept off.
    float inset = 0;
    if (rounding > 0) {
        // A radius cannot pass half the shorter side. For r = 20 the inset is 20 * 0.293 + 1.5,
        // about 7.4, so a fill starting at x = 100 covers from pixel 108.
        const float r = std::min(rounding, std::min(x1 - x0, y1 - y0) * 0.5f);
        inset = r * (1.0f - std::sqrt(0.5f)) + 1.5f;
    }
    // Rounded inwards on all four sides, so a pixel the fill only partly covers is left out, and
    // cut to the window.
    const int left = std::max(0, static_cast<int>(std::ceil(x0 + inset)));
    const int top = std::max(0, static_cast<int>(std::ceil(y0 + inset)));
    const int right = std::min(width_, static_cast<int>(std::floor(x1 - inset)));
    const int bottom = std::min(height_, static_cast<int>(std::floor(y1 - inset)));
    if (right > left && bottom > top) covered_.push_back({left, top, right - left, bottom - top});
}

// Fills lines_ with pointers into text, so they hold only while text is unchanged and until the
// next call.
void GuiLayer::breakLines(ImFont* font, float size, const std::string& text, float width) {
    const float fontScale = size / font->FontSize;
    lines_.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* newline = std::find(p, end, '\n');
        const char* q = p;
        // Runs at least once per paragraph, so an empty one still makes a line: "a\n\nb" gives
        // "a", "" and "b".
        do {
            const char* wrap = font->CalcWordWrapPositionA(fontScale, q, newline, width);
            // In a box narrower than one glyph the wrap point does not move; stepping on keeps the
            // loop from running forever.
            if (wrap == q) wrap = q + 1;
            if (wrap > newline) wrap = newline;
            // Spaces at a break are dropped from both lines, or they would push centred and
            // right-aligned text off its place.
            const char* lineEnd = wrap;
            while (lineEnd > q && lineEnd[-1] == ' ') --lineEnd;
            lines_.push_back({q, lineEnd});
            q = wrap;
            while (q < newline && *q == ' ') ++q;
        } while (q < newline);
        // A newline at the very end leaves no text for another round, so its empty last line is
        // added here.
        p = newline < end ? newline + 1 : end;
        if (newline < end && newline + 1 == end) lines_.push_back({end, end});
    }
}

// Returns a size in pixels and leaves lines_ broken for that size, which drawText uses straight
// away.
float GuiLayer::fittingTextSize(const std::string& text, float canvasFontSize, float scale, float width,
                                float height) {
    float size = std::max(canvasFontSize * scale, 1.0f);
    // A text that does not fit its box (a word wider than it, or more lines than it holds) gets
    // smaller, down to a floor where it stays readable.
    const float floor = size * kSmallestTextShare;
    for (;;) {
        ImFont* font = fontFor(size);
        // Broken again for each size, as both the font and the wrap points can change with it.
        breakLines(font, size, text, width);
        float widest = 0;
        for (const TextLine& line : lines_)
            widest = std::max(widest, font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.begin, line.end).x);
        const float tall = size * 1.15f * static_cast<float>(lines_.size());
        // Half a pixel sideways and a tenth in height are let pass. At size 40, three lines are
        // 138 tall and fit a box of 130, whose limit is 143. A single line is judged on width
        // alone.
        const bool fits = widest <= width + 0.5f && (tall <= height * 1.1f || lines_.size() <= 1);
        if (fits || size <= floor) return size;
        // Shrinks by 8% a time, as 40, 36.8, 33.9, and the last try is the floor itself, where the
        // test above ends the loop whether it fits or not.
        size = std::max(floor, size * 0.92f);
    }
}

void GuiLayer::drawText(ImDrawList& list, const std::string& text, float canvasFontSize,
                        const CanvasMapping::PixelBox& box, TextAlign align, const Color& color) {
    if (text.empty() || color.a <= 0.0f) return;
    const float left = box.x, top = box.y;
    const float width = std::max(box.w, 1.0f);
    const float height = box.h;
    // Leaves lines_ broken for the size chosen.
    const float size = fittingTextSize(text, canvasFontSize, box.scale, width, height);
    // The same choice fittingTextSize measured with; another font would have other widths.
    ImFont* font = fontFor(size);
    const float lineHeight = size * 1.15f;
    // Centres the whole block: two lines of size 40 take 92, so in a box 100 high they start 4
    // pixels down. Text too tall spills equally above and below.
    float y = top + (height - lineHeight * static_cast<float>(lines_.size())) * 0.5f;
    const ImU32 col = toImColor(color);
    for (const TextLine& line : lines_) {
        float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.begin, line.end).x;
        float x = left;
        if (align == TextAlign::Center) x = left + (width - w) * 0.5f;
        if (align == TextAlign::Right) x = left + width - w;
        // Whole pixels keep the glyphs sharp; half of the spare line height goes above each line.
        list.AddText(font, size, ImVec2(std::round(x), std::round(y + (lineHeight - size) * 0.5f)), col,
                     line.begin, line.end);
        y += lineHeight;
    }
}

// Called by the back end in the middle of its batches, so the piece lands between what was drawn
// before and after it. The data pointer leads into icons_, which must not have moved since
// drawMeshIcon.
void GuiLayer::drawIconCallback(const ImDrawList*, const ImDrawCmd* cmd) {
    const auto& icon = *static_cast<const IconDraw*>(cmd->UserCallbackData);
    GuiLayer& gui = *icon.gui;
    if (!gui.renderer_) return;
    const auto& b = icon.box;
    // The vertical position is handed over counted from the bottom: in a window 1000 high, a box
    // at y = 100 and 200 tall starts at 700.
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
        list.AddRect(a, b, toImColor(shade(icon.color, 0.8f)), rounding, 0, std::max(1.0f, box.scale * 3));
    }
    // Growing icons_ would move its entries and break the pointers already given to ImGui, so once
    // it is full further icons show only their tile.
    if (!renderer_ || icons_.size() >= icons_.capacity()) return;
    Color body = icon.color.a > 0.0f ? icon.color : Color{0.9f, 0.75f, 0.3f, 1};
    body.a = 1;
    icons_.push_back({this, icon.mesh, body, icon.detail, icon.mark, icon.metallic, box});
    // Always a pair: the first draws the mesh and changes OpenGL state, the second has the back
    // end set its own again.
    list.AddCallback(&GuiLayer::drawIconCallback, &icons_.back());
    list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void GuiLayer::drawWorldTexts(ImDrawList& list, Scene& scene) {
    if (!renderer_) return;
    const Mat4& vp = renderer_->viewProjection();
    // Starts empty each frame; placeWorldText gets it with every text to be placed.
    worldTextBoxes_.clear();
    for (WorldText* t : scene.each<WorldText>()) {
        const GameObject& o = t->gameObject();
        if (!t->visible || !t->enabled || t->text.empty() || o.pendingRemoval() || !o.activeInHierarchy())
            continue;
        const Vec3 p = o.position();
        // Behind the camera nothing shows: w is the view depth.
        const float w = vp.at(3, 0) * p.x + vp.at(3, 1) * p.y + vp.at(3, 2) * p.z + vp.at(3, 3);
        // This also keeps the division by w inside project away from zero.
        if (w <= 0.01f) continue;
        const Vec3 ndc = vp.project(p);
        // A little beyond the screen's edge, at 1, is still allowed, so a text does not vanish the
        // moment its anchor leaves.
        if (std::fabs(ndc.x) > 1.2f || std::fabs(ndc.y) > 1.2f) continue;
        const float size = std::max(t->fontSize * mapping_.sideScale, 1.0f);
        ImFont* font = fontFor(size);
        const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, t->text.c_str());
        // From -1..1 to pixels with y turned over: in a window 800 wide, x = 0.5 becomes 0.75 *
        // 800 = 600, and y = 1 becomes 0, the top.
        const auto [x, y] =
            placeWorldText(worldTextBoxes_, (ndc.x * 0.5f + 0.5f) * static_cast<float>(width_),
                           (0.5f - ndc.y * 0.5f) * static_cast<float>(height_), extent.x, extent.y, width_,
                           height_, std::max(4.0f, 12.0f * mapping_.sideScale));
        const ImVec2 at(std::round(x), std::round(y));
        // A dark outline all round keeps the number readable on coins of any colour.
        const ImU32 outline = toImColor(Color{0.03f, 0.02f, 0.01f, 0.95f}, t->color.a);
        // o2 is o1 divided by the square root of 2, which puts the diagonal copies as far out as
        // the straight ones. Size 40 gives 2.8 and about 1.98.
        const float o1 = std::max(1.5f, size * 0.07f), o2 = o1 * 0.7071f;
        for (ImVec2 d : {ImVec2(-o1, 0), ImVec2(o1, 0), ImVec2(0, -o1), ImVec2(0, o1), ImVec2(-o2, -o2),
                         ImVec2(o2, -o2), ImVec2(-o2, o2), ImVec2(o2, o2)})
            list.AddText(font, size, ImVec2(at.x + d.x, at.y + d.y), outline, t->text.c_str());
        list.AddText(font, size, at, toImColor(t->color), t->text.c_str());
    }
}

void GuiLayer::drawWidget(ImDrawList& list, Widget& widget, const CanvasMapping::PixelBox& box) {
    const Rect& r = widget.rect;
    const ImVec2 a(box.x, box.y);
    const ImVec2 b(box.x + box.w, box.y + box.h);
    // 18% of the shorter side in canvas units, with the side capped at 120: a widget of 300 by 200
    // gets 21.6 times the scale.
    const float rounding = std::min({r.w, r.h, 120.0f}) * box.scale * 0.18f;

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
                // A bar at zero shows the track alone.
                if (fill > 0)
                    fillRect(list, a.x, a.y, a.x + (b.x - a.x) * fill, b.y, image.color, 1, rounding);
                return;
            }
            if (image.shape == ImageShape::Coin) return drawCoin(list, box, image.color, image.detail);
            if (image.shape == ImageShape::Gem) return drawGem(list, box, image.color, image.detail);
            fillRect(list, a.x, a.y, b.x, b.y, image.color, 1, rounding);
            if (!image.picture.empty()) {
                // A picture is a rounded tile; a picture named by one or two symbols shows them on it.
                list.AddRect(a, b, toImColor(shade(image.color, 0.7f)), rounding, 0,
                             std::max(1.0f, box.scale * 3));
                // Longer names are not written out; those pictures stay a plain framed tile.
                if (codePoints(image.picture) <= 2) {
                    Color ink =
                        luminance(image.color) > 0.55f ? Color{0.1f, 0.1f, 0.12f, 1} : Color{1, 1, 1, 1};
                    // This size is in canvas units, as drawText applies the box's scale itself.
                    drawText(list, image.picture, std::min(r.w, r.h) * 0.62f, box, TextAlign::Center, ink);
                }
            }
            return;
        }
        case WidgetKind::Slider: {
            auto& slider = static_cast<Slider&>(widget);
            float range = slider.maxValue - slider.minValue;
            // A slider whose ends are equal shows its knob at the left instead of dividing by
            // zero.
            float t = range != 0 ? std::clamp((slider.value - slider.minValue) / range, 0.0f, 1.0f) : 0.0f;
            float midY = (a.y + b.y) * 0.5f, trackH = (b.y - a.y) * 0.28f;
            float knobR = (b.y - a.y) * 0.45f;
            // The knob's centre stays one radius in from each end, so the knob does not leave the
            // box: at a height of 40 the radius is 18.
            float left = a.x + knobR, right = b.x - knobR;
            float knobX = left + (right - left) * t;
            fillRect(list, left, midY - trackH * 0.5f, right, midY + trackH * 0.5f,
                     shade(slider.color, 0.35f), 1, trackH * 0.5f);
            fillRect(list, left, midY - trackH * 0.5f, knobX, midY + trackH * 0.5f, slider.color, 1,
                     trackH * 0.5f);
            list.AddCircleFilled(ImVec2(knobX, midY), knobR,
                                 toImColor(Color{0.95f, 0.95f, 0.97f, slider.color.a}), 24);
            list.AddCircle(ImVec2(knobX, midY), knobR, toImColor(shade(slider.color, 0.6f)), 24,
                           std::max(1.0f, box.scale * 3));
            return;
        }
        case WidgetKind::Button: {
            auto& button = static_cast<Button&>(widget);
            // Looks pressed only while the pointer is still over it, in step with pointerUp, which
            // counts a release elsewhere as no click.
            const bool held =
                capture_ == Capture::Button && captured_ == button.objectId() && box.contains(pointer_);
            Color fill = button.color;
            if (held) fill = shade(fill, 0.75f);
            // A dimmed button still takes presses (so a refusal can say why) but reads as unavailable:
            // greyed, fainter, with muted text.
            const bool dimmed = button.dimmed || !button.interactable;
            float alpha = dimmed ? 0.55f : 1.0f;
            if (dimmed) {
                // Keeps some of the brightness: luminance 0.8 becomes 0.6, and black becomes 0.12,
                // so that it still looks grey.
                const float grey = luminance(fill) * 0.6f + 0.12f;
                fill = {grey, grey, grey * 1.05f, fill.a};
            }
            if (fill.a > 0.0f) {
                fillRect(list, a.x, a.y, b.x, b.y, fill, alpha, rounding);
                list.AddRect(a, b, toImColor(shade(fill, 0.6f), alpha), rounding, 0,
                             std::max(1.0f, box.scale * 4));
            }
            // Judged on the final fill, after greying. On a nearly clear button the fill says
            // nothing about what lies behind, so the text is white.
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
    const float s = mapping_.sideScale;
    // Goes into the background list after the widgets, so it darkens them all, while the dialog's
    // own window lies above it.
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
        // The window scale makes up the difference to the atlas size: with s = 0.5 the text should
        // be 23 pixels, the 40 font is chosen, and the scale is 0.575.
        const float fontScale = 46 * s / ImGui::GetFont()->FontSize;
        ImGui::SetWindowFontScale(fontScale);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted("Enjoying the game?");
        ImGui::SetWindowFontScale(fontScale * 0.8f);
        ImGui::TextUnformatted("A rating in the store helps a lot. It only takes a moment.");
        ImGui::PopTextWrapPos();
        ImGui::SetWindowFontScale(fontScale);
        // Two buttons and one gap fill the row, so the 24 * s must match the item spacing pushed
        // above.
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
    // ImGui wants End after every Begin, even one that returned false.
    ImGui::End();
    // Must equal the number of style values pushed above.
    ImGui::PopStyleVar(4);
    ImGui::PopFont();
}

// Call once per frame, before render. Without a finished init it does nothing.
void GuiLayer::layOut(Engine& engine, float realDelta) {
    if (!context_ || !backendReady_) return;
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // ImGui does not accept a time step of zero.
    io.DeltaTime = std::max(realDelta, 1e-4f);
    // ImGui 1.86 reads the button once a frame, so each press and each release gets a frame of its own.
    while (!imguiQueue_.empty()) {
        // Takes entries until one changes the button, then stops. A press, a move and a release
        // queued together give the press to this frame and the move with the release to the next.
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
    // Cleared only here, not after drawing, because the last frame's draw data points into it
    // until a new one is laid out.
    icons_.clear();
    // Room for every icon of a page; the draw list keeps pointers into it until it is rendered.
    if (icons_.capacity() < 256) icons_.reserve(256);
    if (Scene* scene = engine.scene()) {
        ImDrawList& list = *ImGui::GetBackgroundDrawList();
        // World texts float over the board, under the HUD.
        drawWorldTexts(list, *scene);
        const auto& placed = placedWidgets(*scene);
        const auto& hidden = underOpenPanels(*scene);
        // Later widgets are drawn over earlier ones. hidden runs parallel to placed, so both are
        // read with the same index.
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Placed& p = placed[i];
            if (!shown(*p.widget) || hidden[i]) continue;
            // Noted before the widget draws, so each start falls between whole triangles, as the
            // back end requires.
            widgetStarts_.push_back(static_cast<unsigned>(list.IdxBuffer.Size));
            drawWidget(list, *p.widget, boxOf(p));
        }
    }
    // The foreground list is drawn last, so the caption lies above the dialog too.
    if (!caption_.empty()) drawCaption(*ImGui::GetForegroundDrawList(), realDelta);
    // Emptied each frame, so that no button area remains once the dialog is gone.
    rateNowRect_ = laterRect_ = {};
    if (RatingPrompt* rating = &engine.services().rating(); rating->visible()) drawRatingDialog(*rating);
    ImGui::Render();
}

// Replaces any caption still showing. A negative time keeps the text until the next call, since
// the countdown runs only from zero up; an empty text removes it.
void GuiLayer::showCaption(std::string text, float seconds) {
    caption_ = std::move(text);
    captionLeft_ = seconds;
}

void GuiLayer::drawCaption(ImDrawList& list, float realDelta) {
    if (captionLeft_ >= 0) {
        captionLeft_ -= realDelta;
        if (captionLeft_ < 0) {
            // Emptying the text is what ends the caption, as layOut checks only that.
            caption_.clear();
            return;
        }
    }
    // A dark pill under the top bar, over the board, where no panel's title sits.
    const Rect rect{240, 330, 600, 80};
    // The rectangle is in canvas units; the mapping turns it into window pixels.
    const CanvasMapping::PixelBox box = mapping_.placeWidget(rect, WidgetPlace::Free, {});
    list.AddRectFilled(ImVec2(box.x, box.y), ImVec2(box.x + box.w, box.y + box.h), IM_COL32(12, 16, 28, 235),
                       box.h / 2);
    drawText(list, caption_, 44, box, TextAlign::Center, Color{1, 1, 1, 1});
}

// Draws what the last layOut prepared, so one has to come first.
void GuiLayer::render() {
    if (!context_ || !backendReady_) return;
    ImGui::SetCurrentContext(context_);
    render(*ImGui::GetDrawData());
}

// Lays out and draws in one go; call the two steps separately when something has to happen between
// them.
void GuiLayer::draw(Engine& engine, float realDelta) {
    layOut(engine, realDelta);
    render();
}

}  // namespace cp
