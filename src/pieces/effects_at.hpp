#pragma once
// Effects played where something happened, such as a blast at its centre.

#include "platform/scene.hpp"

namespace cp {

/// Creates the effect at `at` with the template's own rotation; nothing when the template is absent.
inline GameObject* playEffectAt(Scene& scene, const TemplateRef& effect, Vec3 at) {
    if (!effect) return nullptr;
    return &scene.instantiate(*effect, at, effect->rotation);
}

}  // namespace cp
