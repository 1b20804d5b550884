// The primary pointer: who a press belongs to (a button, a slider, a panel or the board) and ImGui's
// queue of presses and releases, a frame each.
#include "render/gui_layer.hpp"

#include <algorithm>

#include "imgui.h"
#include "platform/scene.hpp"

namespace cp {

// Records the pointer for layOut, which takes the entries in order. Once a press or release waits,
// later moves queue behind it, so it keeps the position where it happened.
void GuiLayer::queueForImGui(Vec2 pixel, bool down) {
    // Moves while nothing is queued need no frame of their own.
    if (imguiQueue_.empty() && down == imguiDown_) {
        imguiPointer_ = pixel;
        return;
    }
    imguiQueue_.push_back({pixel, down});
}

// Decides the press's owner once, in capture_; moves and the release then go to that owner
// wherever the pointer wanders.
void GuiLayer::pointerDown(Vec2 pixel, Engine& engine) {
    pointer_ = pixel;
    pointerHeld_ = true;
    queueForImGui(pixel, true);
    captured_ = {};
    // While the dialog shows, the press reaches ImGui only, not the widgets or board beneath.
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
            // Keeps the id rather than the widget, which may be gone by the release.
            captured_ = hit.widget->objectId();
            return;
        case PointerTarget::Slider:
            capture_ = Capture::Slider;
            captured_ = hit.widget->objectId();
            // Pressing anywhere on the slider sets its value at once, without waiting for a move.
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
        // The board learns the final position before the release.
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
    // Sliding off a button before letting go calls the click off.
    if (hit.target != PointerTarget::Button || hit.widget->objectId() != captured) return;
    if (GameObject* o = engine.scene()->get(captured))
        if (auto* button = o->getComponent<Button>()) button->press();
}

// Ends a press without pressing any Button widget. ImGui still gets a release, at the last known
// position, or it would think the button held.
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
    const auto placedBox = boxOf(*engine.scene(), *slider);
    if (!placedBox) return;
    const auto& box = *placedBox;
    // The share of the box's width left of the pointer, clamped at both ends. With a box at x =
    // 100, 400 wide, a pointer at 300 gives 0.5, and a range of 0 to 10 gives 5.
    float t = std::clamp((pixel.x - box.x) / std::max(box.w, 1.0f), 0.0f, 1.0f);
    slider->setValue(slider->minValue + t * (slider->maxValue - slider->minValue));
}

}  // namespace cp
