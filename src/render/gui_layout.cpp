// Where the GUI's widgets go in a window and which one a press lands on.
#include "render/gui_layer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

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
