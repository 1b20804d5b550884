// Where the GUI's widgets go in a window and which one a press lands on.
#include "render/gui_layer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/camera.hpp"
#include "platform/renderable.hpp"
#include "platform/scene.hpp"
#include "render/gui_parts.hpp"

namespace cp {

using namespace gui_parts;

namespace {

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

bool tallSheet(const Rect& r) {
    return r.h >= kCanvasHeight * 0.9f;
}

/// A picture wider than a column that is not a full-width bar: what is below it stays on it.
bool panelLike(const Widget& w) {
    return w.kind() == WidgetKind::Image && !fullWidth(w.rect) && w.rect.w > kCanvasWidth / 3;
}

/// Depth-first from `o`: its own widgets, then its children's. Below a panel everything stays on the
/// panel; below a full-width bar it spreads with the bar; below a control (a badge on it) it goes
/// where the control goes.
template <class Visit>
void walkWidgets(const Scene& scene, const WidgetsByObject& byObject, const GameObject& o, WidgetPlace place,
                 const CanvasMapping::Holder& holder, const Visit& visit) {
    if (o.pendingRemoval()) return;
    WidgetPlace below = place;
    CanvasMapping::Holder under = holder;
    if (auto it = byObject.find(&o); it != byObject.end())
        for (Widget* w : it->second) {
            visit(w, place, CanvasMapping::Holder{w->kind(), holder.rect, holder.control});
            if (place != WidgetPlace::Free) continue;
            if (w->kind() == WidgetKind::Button) {
                under = {WidgetKind::Plain, w->rect, true};
            } else if (w->kind() == WidgetKind::Image && fullWidth(w->rect)) {
                below = WidgetPlace::OnBar;
                under = {WidgetKind::Plain, w->rect, false};
            } else if (panelLike(*w)) {
                below = WidgetPlace::OnPanel;
                under = {WidgetKind::Plain, w->rect, false};
            }
        }
    for (ObjectId id : o.children())
        if (const GameObject* child = scene.get(id))
            walkWidgets(scene, byObject, *child, below, under, visit);
}

template <class Visit>
void walkAllWidgets(const Scene& scene, const Visit& visit) {
    const WidgetsByObject byObject = widgetsByObject(scene);
    for (const GameObject* o : scene.objects())
        if (!o->parent()) walkWidgets(scene, byObject, *o, WidgetPlace::Free, {}, visit);
}

// The landscape arrangement. Every panel lies within these canvas rows; they take the window's height.
constexpr float kPanelRowsTop = 360, kPanelRowsBottom = 1780;
// Where the board sits in a landscape window, as a share of its height across, so the corners hold
// the controls without covering it.
constexpr float kBoardAcrossShare = 0.8f;
// Captions over the board's back wall end above this canvas row; in landscape they move this far down,
// under the badges.
constexpr float kCaptionRowsBottom = 560, kCaptionDrop = 90;
// Where the middle of the bottom row goes in a 4:3 window: this far in from the side, this far up
// (above the video control).
constexpr float kSideRowX = 20, kSideRowLift = 260, kSideControlWidth = 250;

/// A line over the board's back wall: the combo, an effect caption.
bool overBackWall(const Rect& r, WidgetPlace where, const CanvasMapping::Holder& holder) {
    return where == WidgetPlace::Free && holder.kind == WidgetKind::Label && r.x < kCanvasWidth * 0.5f &&
           r.x + r.w > kCanvasWidth * 0.5f && r.y >= kPanelRowsTop && r.y + r.h <= kCaptionRowsBottom;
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
    m.width = w;
    m.height = h;
    m.sideScale = m.panelScale = m.scale;
    // Half a canvas row of controls has to fit beside the board. The camera frames the board closer
    // from the same shape on.
    const float side = std::min(h / 1280.0f, (w - kBoardAcrossShare * h) * 0.5f / (kCanvasWidth * 0.5f));
    if (w >= kLandscapeAspect * h) {
        m.landscape = true;
        m.sideScale = side;
        m.panelScale = std::min(side, h / (kPanelRowsBottom - kPanelRowsTop + 20));
    }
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
    PixelBox box{r.x * scale + offsetX, r.y * scale + offsetY, r.w * scale, r.h * scale, scale};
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

CanvasMapping::PixelBox CanvasMapping::placeWidget(const Rect& r, WidgetPlace where,
                                                   const Holder& holder) const {
    if (landscape) return landscapeBox(r, where, holder);
    // Wider than the canvas but short of landscape (4:3, near square), the board is framed wider than
    // the canvas and the middle of the bottom row would stand on the tray's front. Where a control
    // fits beside the canvas, those controls (with what sits on them) go up the nearer side instead.
    const bool roomBeside = offsetX >= (kSideControlWidth + 2 * kSideRowX) * scale;
    if (roomBeside && overBackWall(r, where, holder)) {
        // The same lines would cover the dropper's glass: beside the board, as in landscape.
        const float x = kSideRowX * scale + offsetX * 0.06f;
        return {x, (r.y + kCaptionDrop) * scale + offsetY, offsetX - 10 * scale - x, r.h * scale, scale};
    }
    const Rect& anchor = holder.control ? holder.rect : r;
    const bool control = holder.control || holder.kind == WidgetKind::Button;
    if (where == WidgetPlace::Free && control && anchor.y >= kPanelRowsBottom &&
        anchor.w <= kSideControlWidth && roomBeside && columnOf(anchor, where) == Column::Centre) {
        const bool left = anchor.x + anchor.w * 0.5f < kCanvasWidth * 0.5f;
        const float dx = (left ? kSideRowX : kCanvasWidth - kSideRowX - anchor.w) - anchor.x;
        return place({r.x + dx, r.y - kSideRowLift, r.w, r.h}, left ? Column::Left : Column::Right);
    }
    return place(r, columnOf(r, where));
}

CanvasMapping::PixelBox CanvasMapping::landscapeBox(const Rect& r, WidgetPlace where,
                                                    const Holder& holder) const {
    // A full-screen sheet (the video) keeps the fitted canvas, stretched across.
    if (where != WidgetPlace::Free ? tallSheet(holder.rect) : fullWidth(r) && tallSheet(r))
        return place(r, columnOf(r, where));
    const float s = sideScale;
    const auto centred = [&](float y) {
        return PixelBox{width * 0.5f + (r.x - kCanvasWidth * 0.5f) * s, y, r.w * s, r.h * s, s};
    };
    const auto fromLeft = [&](float y) { return PixelBox{r.x * s, y, r.w * s, r.h * s, s}; };
    const auto fromRight = [&](float y) {
        return PixelBox{width - (kCanvasWidth - r.x) * s, y, r.w * s, r.h * s, s};
    };
    // The upper half hangs from the top, the lower half stands on the bottom.
    const float y = r.y + r.h * 0.5f < kCanvasHeight * 0.5f ? r.y * s : height - (kCanvasHeight - r.y) * s;
    const bool onPanel =
        where == WidgetPlace::OnPanel || (where == WidgetPlace::Free && holder.kind == WidgetKind::Image &&
                                          !fullWidth(r) && r.w > kCanvasWidth / 3);
    if (onPanel) {
        const float p = panelScale;
        const float top = (height - (kPanelRowsBottom - kPanelRowsTop) * p) * 0.5f;
        return {width * 0.5f + (r.x - kCanvasWidth * 0.5f) * p, top + (r.y - kPanelRowsTop) * p, r.w * p,
                r.h * p, p};
    }
    if (where == WidgetPlace::OnBar) {
        if (r.w > kCanvasWidth / 3)
            return {r.x * width / kCanvasWidth, r.y * s, r.w * width / kCanvasWidth, r.h * s, s};
        switch (columnOf(r, WidgetPlace::Free)) {
            case Column::Left:
                return fromLeft(r.y * s);
            case Column::Right:
                return fromRight(r.y * s);
            default:
                return centred(r.y * s);
        }
    }
    if (fullWidth(r)) return {0, y, width, r.h * s, s};
    switch (columnOf(r, WidgetPlace::Free)) {
        case Column::Left:
            return fromLeft(y);
        case Column::Right:
            return fromRight(y);
        default:
            break;
    }
    // What spans the middle, or is a plain light of a row there, stays over the board; the rows'
    // controls (and what sits on them) go to the nearer corner so the board keeps the middle.
    const bool spansMiddle = r.x < kCanvasWidth * 0.5f && r.x + r.w > kCanvasWidth * 0.5f;
    // The board fills the height, so the lines over its back wall (the combo, effect captions) would
    // hide the dropper: they stack in the left margin under the badges instead, shrunk to fit it.
    if (overBackWall(r, where, holder)) {
        const float margin = 12 * s;
        const float side = (width - kBoardAcrossShare * height) * 0.5f;
        return {margin, (r.y + kCaptionDrop) * s, std::max(side - 2 * margin, 1.0f), r.h * s, s};
    }
    const bool lightOfARow = holder.kind == WidgetKind::Image && !holder.control;
    const bool inRows = r.y < kPanelRowsTop || r.y + r.h > kPanelRowsBottom - 200;
    // The row under the bar gives the board's top the middle: its controls all go to the corners.
    const bool underBar =
        r.y + r.h <= kPanelRowsTop && holder.kind != WidgetKind::Image && r.w <= kCanvasWidth / 3;
    if (!underBar && (spansMiddle || lightOfARow || !inRows)) return centred(y);
    const float anchorX = holder.control ? holder.rect.x + holder.rect.w * 0.5f : r.x + r.w * 0.5f;
    return anchorX < kCanvasWidth * 0.5f ? fromLeft(y) : fromRight(y);
}

std::vector<Widget*> widgetsInDrawOrder(const Scene& scene) {
    std::vector<Widget*> out;
    walkAllWidgets(scene, [&out](Widget* w, WidgetPlace, const CanvasMapping::Holder&) {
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
        walkAllWidgets(scene, [this](Widget* w, WidgetPlace place, const CanvasMapping::Holder& holder) {
            placed_.push_back({w, w->objectId(), place, holder});
        });
    }
    return placed_;
}

const std::vector<char>& GuiLayer::underOpenPanels(const Scene& scene) {
    const auto& placed = placedWidgets(scene);
    underPanel_.assign(placed.size(), 0);
    openPanels_.clear();
    const auto overlap = [](const CanvasMapping::PixelBox& a, const CanvasMapping::PixelBox& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    // Kept between frames: a warm frame allocates nothing.
    std::vector<CanvasMapping::PixelBox>& boxes = placedBoxes_;
    boxes.assign(placed.size(), {});
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        if (!shown(*p.widget)) continue;
        boxes[i] = boxOf(p);
        // A panel may sit on another (a page over its screen).
        if (panelLike(*p.widget) && p.widget->color.a >= 0.9f) openPanels_.push_back(boxes[i]);
    }
    // Drawn after the panel, they would cover it; drawn before, they would stick out from under it.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        if (!shown(*p.widget) || p.place != WidgetPlace::Free || panelLike(*p.widget) || p.holder.control ||
            fullWidth(p.widget->rect))
            continue;
        for (const auto& panel : openPanels_)
            if (overlap(boxes[i], panel)) underPanel_[i] = 1;
    }
    // A badge on a hidden control goes with it.
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (placed[i].holder.control && !underPanel_[i])
            for (std::size_t j = i; j-- > 0;)
                if (placed[j].widget->kind() == WidgetKind::Button &&
                    placed[j].widget->rect.x == placed[i].holder.rect.x &&
                    placed[j].widget->rect.y == placed[i].holder.rect.y) {
                    underPanel_[i] = underPanel_[j];
                    break;
                }
    return underPanel_;
}

WidgetHit GuiLayer::hitAt(const Scene& scene, Vec2 pixel) {
    const auto& placed = placedWidgets(scene);
    const auto& hidden = underOpenPanels(scene);
    for (std::size_t i = placed.size(); i-- > 0;) {
        Widget* w = placed[i].widget;
        if (!shown(*w) || hidden[i]) continue;
        if (!boxOf(placed[i]).contains(pixel)) continue;
        if (PointerTarget t = targetOf(*w); t != PointerTarget::Board) return {t, w};
    }
    return {};
}

std::optional<CanvasMapping::PixelBox> GuiLayer::boxOf(const Scene& scene, const Widget& widget) {
    const auto& placed = placedWidgets(scene);
    const auto& hidden = underOpenPanels(scene);
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (placed[i].widget == &widget) {
            if (!shown(widget) || hidden[i]) return std::nullopt;
            return boxOf(placed[i]);
        }
    return std::nullopt;
}

Vec2 GuiLayer::pixelOf(const Scene& scene, Vec2 canvas) {
    const auto& placed = placedWidgets(scene);
    const auto& hidden = underOpenPanels(scene);
    // Topmost first, as a press finds it; clear widgets let the point through to what is below.
    for (std::size_t i = placed.size(); i-- > 0;) {
        const Widget& w = *placed[i].widget;
        if (!shown(w) || hidden[i] || targetOf(w) == PointerTarget::Board) continue;
        const Rect& r = w.rect;
        if (!r.contains(canvas.x, canvas.y)) continue;
        const CanvasMapping::PixelBox box = boxOf(placed[i]);
        return {box.x + (canvas.x - r.x) / r.w * box.w, box.y + (canvas.y - r.y) / r.h * box.h};
    }
    return mapping_.toPixel(canvas);
}

std::pair<float, float> placeWorldText(std::vector<std::array<float, 4>>& placed, float centreX,
                                       float centreY, float w, float h, int width, int height, float margin) {
    const float maxX = std::max(margin, static_cast<float>(width) - margin - w);
    const float maxY = std::max(margin, static_cast<float>(height) - margin - h);
    const float x = std::clamp(centreX - w * 0.5f, margin, maxX);
    float y = std::clamp(centreY - h * 0.5f, margin, maxY);
    const float gap = h * 0.08f;
    // Each lift clears one box placed earlier; so many lifts at most, even if all of them line up.
    for (std::size_t lifts = 0; lifts <= placed.size(); ++lifts) {
        bool moved = false;
        for (const auto& b : placed)
            if (x < b[2] && b[0] < x + w && y < b[3] + gap && b[1] < y + h + gap) {
                y = b[1] - h - gap;
                moved = true;
            }
        if (!moved) break;
        // Lifted off the top: it stays at the top, over the stack, rather than leave the window.
        if (y < margin) {
            y = margin;
            break;
        }
    }
    placed.push_back({x, y, x + w, y + h});
    return {x, y};
}

}  // namespace cp
