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
    Coin,   // flat cylinder with a raised rim and a face mark
    Gem,    // cut stone
    Part,   // a machine part: a chunky block with a slot, for miner and staker pieces
    Bomb,   // a sphere with a fuse
    Burst,  // expanding sparks, for collect, loss and shower effects and the explosion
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
    /// Which symbol a coin's face shows (0 = none).
    int mark = 0;
    /// Seconds a burst takes to fade out.
    float lifetime = 1.0f;
    /// Game time at creation, so bursts animate by age.
    double bornAt = 0;
    bool visible = true;

    void awake() override { bornAt = time().time; }
};

}  // namespace cp
