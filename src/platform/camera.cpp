/*
 * Converts between screen pixels and world space and finds the scene's main camera. Both
 * conversions take their vertical angle from verticalFieldOfView(), so they undo each other at any
 * screen shape.
 */
#include "platform/camera.hpp"

#include <algorithm>
#include <cmath>

namespace cp {

float Camera::verticalFieldOfView(float aspect) const {
    if (landscapeFieldOfView > 0 && aspect >= kLandscapeAspect)
        return std::clamp(landscapeFieldOfView, 1.0f, 170.0f);
    // Written as !(aspect > 0) so that a NaN aspect also ends here.
    if (minHorizontalFieldOfView <= 0 || !(aspect > 0)) return fieldOfView;
    const float halfAcross = std::tan(std::min(minHorizontalFieldOfView, 170.0f) * kDegToRad * 0.5f);
    // With a least width of 60 degrees and aspect 0.5: tan(30) is 0.577, divided by 0.5 gives
    // 1.155, and twice its arctangent is about 98 degrees, which replaces a field of view of 60.
    const float needed = 2.0f * std::atan(halfAcross / aspect) / kDegToRad;
    return std::clamp(std::max(fieldOfView, needed), 1.0f, 170.0f);
}

Ray Camera::screenPointToRay(Vec2 pixel, const Screen& screen) const {
    float w = static_cast<float>(std::max(screen.width, 1));
    float h = static_cast<float>(std::max(screen.height, 1));
    float nx = 2.0f * pixel.x / w - 1.0f;
    // Pixel y grows downwards and camera y upwards, hence the flip: the top row gives 1.
    float ny = 1.0f - 2.0f * pixel.y / h;
    float t = std::tan(verticalFieldOfView(w / h) * kDegToRad * 0.5f);
    Vec3 local{nx * t * (w / h), ny * t, 1.0f};
    Quat r = gameObject().rotation();
    return {gameObject().position(), (r * local).normalized()};
}

Vec3 Camera::worldToScreenPoint(Vec3 world, const Screen& screen) const {
    float w = static_cast<float>(std::max(screen.width, 1));
    float h = static_cast<float>(std::max(screen.height, 1));
    Vec3 local = gameObject().rotation().conjugate() * (world - gameObject().position());
    float t = std::tan(verticalFieldOfView(w / h) * kDegToRad * 0.5f);
    // A point level with the camera has no projection; leaving here avoids dividing by almost
    // zero.
    if (std::fabs(local.z) < 1e-6f) return {0, 0, local.z};
    float nx = local.x / (local.z * t * (w / h));
    float ny = local.y / (local.z * t);
    return {(nx + 1.0f) * 0.5f * w, (1.0f - ny) * 0.5f * h, local.z};
}

Camera* Camera::main(const Scene& scene) {
    ObjectId& cached = scene.mainCameraCache();
    // The cached id is checked again on each call, since its object may be gone, on its way out or
    // retagged.
    if (const GameObject* o = scene.get(cached); o && !o->pendingRemoval() && o->compareTag("MainCamera"))
        if (auto* c = o->getComponent<Camera>()) return c;
    // Cameras are few: look among them, not among every object.
    Camera* first = nullptr;
    for (Camera* c : scene.each<Camera>()) {
        if (c->gameObject().pendingRemoval()) continue;
        if (c->gameObject().compareTag("MainCamera")) {
            cached = c->objectId();
            return c;
        }
        if (!first) first = c;
    }
    // The fallback is not kept: a camera tagged later takes over.
    return first;
}

}  // namespace cp
