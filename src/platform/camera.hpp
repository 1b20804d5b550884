#pragma once
// The camera. It looks along its local +z with +y up and +x to the right of the screen, as phone
// engines do; the renderer builds its view from the same basis, so rays and pictures agree.

#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace cp {

/// Width over height from which a screen is laid out as landscape: the GUI beside the board.
inline constexpr float kLandscapeAspect = 1.5f;

class Camera : public Component {
  public:
    /// Vertical field of view in degrees.
    float fieldOfView = 60;
    /// The least horizontal field of view in degrees (0: none): on a screen too narrow for it the
    /// vertical field widens, so what the camera frames across stays in view at any screen shape.
    float minHorizontalFieldOfView = 0;
    /// The vertical field of view on a landscape screen (kLandscapeAspect or wider; 0: `fieldOfView`):
    /// there the GUI stands beside the board, so the board can fill the height.
    float landscapeFieldOfView = 0;
    float nearClip = 0.3f;
    float farClip = 200;
    Color background{0.08f, 0.09f, 0.14f, 1};

    /// The vertical field of view, in degrees, on a screen `aspect` (width / height) wide.
    float verticalFieldOfView(float aspect) const;

    /// Ray from the camera through a pixel of the screen (origin top-left).
    Ray screenPointToRay(Vec2 pixel, const Screen& screen) const;
    /// Pixel of a world point; z of the result is the depth along the view (negative behind).
    Vec3 worldToScreenPoint(Vec3 world, const Screen& screen) const;

    /// The camera on the object tagged "MainCamera", else the first camera of the scene.
    static Camera* main(const Scene& scene);
};

}  // namespace cp
