#pragma once
// The tap zone: a press whose ray first meets it drops a drawn coin two units above the hit point,
// paying one coin and using one tap action; tap actions come back one per regain time.

#include "platform/audio.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"

namespace cp {

class CoinsManagerScript;
class GameManagerScript;

class TapHereScript : public Component {
  public:
    /// Coins a drop takes from the wallet, whatever multiplier runs.
    static constexpr int kDropCost = 1;
    GameObject* MoreDrops = nullptr;
    GameObject* MoreDropsTapJoy = nullptr;
    int tapActionLeft = 0;

    void awake() override;
    void update() override;

    void ToggleMoreDrops();
    void ToggleMoreDropsTapJoy();
    void Toggle() { enabled = !enabled; }
    Routine RegenTapAction();

    /// Coins dropped by presses so far.
    int coinsDropped() const { return coinsDropped_; }

    float spawnHight = 2.0f;
    bool canTap = true;
    float tapActionRegenTime = 1.0f;
    int tapActionLimit = 4;
    bool routineRegenIsStart = false;

  private:
    void glow();
    float baseAlpha_ = 1;
    GameObject* thisTapHere = nullptr;
    CoinsManagerScript* coinManagerScript = nullptr;
    GameManagerScript* gameManagerScript = nullptr;
    AudioSource* _audio = nullptr;
    ClipRef tapEmptySound;
    int coinsDropped_ = 0;
};

/// One tap-action light: lit while at least `tapActionsEnable` tap actions are left.
class TapActions : public Component {
  public:
    int tapActionsAvailable = 0;
    int tapActionsEnable = 1;
    GameObject* tapScript = nullptr;

    void update() override;
};

}  // namespace cp
