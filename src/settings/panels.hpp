#pragma once
// Small components that move the player between scenes and keep panels in step: the splash screen,
// board changes, the first-play information panel, a panel toggle and the camera placement by
// screen shape.

#include <string>

#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class TapHereScript;

class TogglePanel : public Component {
  public:
    void Toggle(GameObject* panel);
};

/// The first-play information panel: on a first play the tap zone is off and seven controls are
/// hidden until the panel's close control runs `Close`.
class ToggleInfo : public Component {
  public:
    // Reads "firstPlay" before the hub's first-play set-up writes it.
    static constexpr int kExecutionOrder = -100;

    TapHereScript* tapHereScript = nullptr;
    GameObject* info = nullptr;
    GameObject* burst = nullptr;
    GameObject* Button1 = nullptr;
    GameObject* Button2 = nullptr;
    GameObject* Button3 = nullptr;
    GameObject* Button4 = nullptr;
    GameObject* Button5 = nullptr;
    GameObject* Button6 = nullptr;
    GameObject* Button7 = nullptr;

    void awake() override;
    void start() override;
    /// What the panel's close control does: hide it, switch taps on, show the controls, unfreeze.
    void Close();

  private:
    GameObject* button(int i) const;
};

class SplashScreen : public Component {
  public:
    float loadTime = 3.0f;
    int sceneToLoad = 1;

    void start() override;
    void update() override;

  private:
    bool opened_ = false;
};

class ChangeLevel : public Component {
  public:
    int level = 1;
    GameManagerScript* gameManagerScript = nullptr;

    void start() override;
    void change();
};

class CameraRatio : public Component {
  public:
    void awake() override;
};

class OpenWebsite : public Component {
  public:
    /// The maker's site; a setting of the build.
    std::string url = "https://example.com/coinpusher";
    void Website();
};

}  // namespace cp
