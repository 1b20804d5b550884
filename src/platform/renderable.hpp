#pragma once
// How an object looks. The scene content attaches a MeshRenderer to what should be drawn; the window
// front end draws all renderers of one mesh kind in one instanced call, so the number of draw calls
// does not grow with the number of pieces. Meshes are generated in code.

#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"

namespace cp {

enum class MeshKind {
    Box,
    Cylinder,  // axis along local y
    Sphere,
    Coin,    // flat cylinder with a raised rim and a face mark
    Gem,     // cut stone
    Part,    // a machine part: a chunky block with a slot, for miner and staker pieces
    Bomb,    // a sphere with a fuse
    Burst,   // expanding sparks, for collect, loss and shower effects and the explosion
    Ring,    // a flat torus in the x-z plane, for shock rings
    Pusher,  // the pusher plate: a block with a chrome front edge and side rails
    TypeA,   // a "Type A" prize: a faceted token with a raised letter
};

class MeshRenderer : public Component {
  public:
    MeshKind mesh = MeshKind::Box;
    /// Size of the mesh in the object's local units (box: full size; cylinder and coin: diameter in
    /// x and z, thickness in y; sphere: diameter in x).
    Vec3 size{1, 1, 1};
    Vec3 offset;
    Color color;
    /// Colour of the face mark of a coin, or of a secondary detail.
    Color detail{1, 1, 1, 1};
    /// Which symbol a coin's face shows (0 = none); for a Part, which of the machine's four parts
    /// it is (0 to 3).
    int mark = 0;
    /// Surface: 0 plain paint, 1 polished metal (specular and rim light).
    float metallic = 0;
    /// Light of its own, 0 to 1: glows whatever the lighting.
    float emissive = 0;
    /// Adds its colour to what is behind it (flashes, sparks) instead of covering it.
    bool additive = false;
    bool castsShadow = true;
    bool receivesShadow = true;
    /// Seconds a burst takes to fade out.
    float lifetime = 1.0f;
    /// Game time at creation, so bursts animate by age.
    double bornAt = 0;
    bool visible = true;

    void awake() override { bornAt = time().time; }
};

}  // namespace cp

namespace cp {

/// Text that floats in the world at its object's position (payout numbers, combo counts). The window
/// front end draws it over the scene, facing the screen; headless runs keep it as data.
class WorldText : public Component {
  public:
    std::string text;
    Color color;
    /// Height of the text in pixels of the 1080 × 1920 reference canvas.
    float fontSize = 56;
    bool visible = true;
};

}  // namespace cp

namespace cp {

/// A small picture of a piece drawn from its own mesh inside a widget's rectangle (collection pages,
/// the shop). Headless runs keep it as data.
class MeshIcon : public Widget {
  public:
    MeshIcon() : Widget(WidgetKind::MeshIcon) {}
    MeshKind mesh = MeshKind::Coin;
    /// As on MeshRenderer.
    Color detail{1, 1, 1, 1};
    int mark = 0;
    float metallic = 0;
};

}  // namespace cp
