#pragma once
// The tap zone says what it is for: its edges glow, pulse gently and flash at every drop; "TAP HERE"
// and a bouncing pointer show until the first coin of the visit is dropped, and a small "TAP" comes
// back whenever the board has waited a while for a tap.

#include <array>

#include "board/tap_here.hpp"
#include "platform/renderable.hpp"
#include "platform/scene.hpp"

namespace cp {

class TapCue : public Component {
  public:
    /// Seconds without a drop after which the small cue shows again.
    static constexpr double kIdleSeconds = 6.0;

    TapHereScript* tapHere = nullptr;
    std::array<MeshRenderer*, 4> edges{};
    WorldText* label = nullptr;
    WorldText* pointer = nullptr;
    /// Where the pointer hangs between bounces.
    Vec3 pointerRest;

    void update() override;

  private:
    int seenDrops_ = -1;
    double lastDrop_ = -1e9;
    bool dropped_ = false;
};

/// Builds the glowing edges, the cue and the pointer on the front face of `tapZone`, whose box is
/// `size` in its own axes with the camera on its +x side.
TapCue& buildTapCue(Scene& scene, GameObject& tapZone, Vec3 size);

}  // namespace cp
