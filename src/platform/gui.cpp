/*
 * Turns slider and button input into callbacks that run inside the call.
 */
#include "platform/gui.hpp"

#include <algorithm>

namespace cp {

void Slider::setValue(float v) {
    v = std::clamp(v, minValue, maxValue);
    if (v == value) return;
    // Stored first, so a callback that sets the same value again returns early.
    value = v;
    if (onValueChanged) onValueChanged(v);
}

bool Button::press() {
    if (!interactable || !enabled || !gameObject().activeInHierarchy()) return false;
    if (onClick) onClick();
    return true;
}

bool pressButton(Scene& scene, std::string_view objectName) {
    for (GameObject* o : scene.objects()) {
        if (o->name() != objectName || o->pendingRemoval()) continue;
        // A refused press moves on to the next object of that name.
        if (auto* b = o->getComponent<Button>(); b && b->press()) return true;
    }
    return false;
}

}  // namespace cp
