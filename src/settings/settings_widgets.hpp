#pragma once
// The settings widgets: Volume applies the stored volume to a sound source once, and ToggleVibrate
// shows which vibration state is on. The settings themselves live in Inventory.

#include "platform/scene.hpp"

namespace cp {

class Inventory;
class AudioSource;

/// Put it on every object whose sound source should play at the player's volume.
class Volume : public Component {
  public:
    // After the hub's first frame, whose load restores the stored volume.
    static constexpr int kExecutionOrder = 100;

    void start() override;
    /// A slider change is heard at once, not only from the next scene start.
    void update() override;

    Inventory* inventory = nullptr;
    AudioSource* audioSource = nullptr;
};

/// Shows `vibrateEnable` while vibration is on and `vibrateDisable` while it is off.
class ToggleVibrate : public Component {
  public:
    GameObject* vibrateEnable = nullptr;
    GameObject* vibrateDisable = nullptr;

    void start() override;
    void update() override;

    Inventory* inventory = nullptr;
};

}  // namespace cp
