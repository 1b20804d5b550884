/*
 * Both functions look up the engine's current scene on each call and keep no state between calls;
 * one presses a control itself, the other only returns a pixel and leaves the press to its caller.
 */
#include "render/keyboard.hpp"

#include <string>
#include <string_view>

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace cp {

namespace {

bool isCloseControl(std::string_view name) {
    constexpr std::string_view first = "Close", last = "Button";
    // Strictly longer, so "CloseButton" (11 characters) fails and "CloseShopButton" passes; tested
    // first, it also keeps the subtraction below from wrapping.
    return name.size() > first.size() + last.size() && name.substr(0, first.size()) == first &&
           name.substr(name.size() - last.size()) == last;
}

}  // namespace

bool pressBackKey(Engine& engine) {
    Scene* scene = engine.scene();
    if (!scene) return false;
    for (GameObject* o : scene->objects()) {
        if (o->pendingRemoval() || !isCloseControl(o->name())) continue;
        // A press() that returns false lets the search go on to later matches.
        if (auto* b = o->getComponent<Button>(); b && b->press()) return true;
    }
    return pressButton(*scene, "PauseButton");
}

std::optional<Vec2> tapZonePixel(Engine& engine) {
    Scene* scene = engine.scene();
    if (!scene) return std::nullopt;
    GameObject* zone = scene->findWithTag("TapZone");
    Camera* camera = Camera::main(*scene);
    if (!zone || !camera) return std::nullopt;
    Vec3 centre = zone->position();
    if (auto* collider = zone->getComponent<Collider>()) centre = collider->bounds().center();
    const Vec3 pixel = camera->worldToScreenPoint(centre, engine.screen());
    const Screen& screen = engine.screen();
    // Depth must be positive, and the far edges are exclusive: at width 1280, x = 1280 is
    // rejected.
    if (pixel.z <= 0 || pixel.x < 0 || pixel.y < 0 || pixel.x >= static_cast<float>(screen.width) ||
        pixel.y >= static_cast<float>(screen.height))
        return std::nullopt;
    return Vec2{pixel.x, pixel.y};
}

}  // namespace cp
