#pragma once
// Small components that move the player between scenes and keep panels in step: the splash screen,
// board changes, the level-select entries, the first-play information panel, a panel toggle, the
// camera placement by screen shape and the link to our web site.

#include <string>
#include <string_view>

#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Label;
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
    /// The scene the splash opens for what the store holds now.
    int chooseScene();

  private:
    bool opened_ = false;
};

/// Whether `index` is a scene the player can be sent to: it exists and is not the splash `from`
/// stands in (a board never sends anyone back there).
bool isPlayableScene(const Scene& from, int index, int splashIndex = 0);

class ChangeLevel : public Component {
  public:
    int level = 1;
    GameManagerScript* gameManagerScript = nullptr;

    void start() override;
    /// Saves, stores "level" and opens the board. A board that does not exist, or a save that fails,
    /// changes nothing (and says so in the log): leaving would lose the board the player is on.
    bool change();
};

/// A level-select entry: `locked` shows until the player reaches `completedLevel`, then `unlocked`
/// does, for the rest of the scene.
class LevelChecker : public Component {
  public:
    int completedLevel = 0;
    GameObject* manager = nullptr;
    GameObject* locked = nullptr;
    GameObject* unlocked = nullptr;

    void start() override;
    void update() override;
    bool isUnlocked() const { return unlocked_; }

  protected:
    /// Runs once, on the frame the entry unlocks.
    virtual void onUnlock() {}

  private:
    GameManagerScript* hub_ = nullptr;
    bool unlocked_ = false;
};

/// A level-select entry that also shows its `completed` picture, in full colour, once unlocked.
class Progression : public LevelChecker {
  public:
    std::string completed;

  protected:
    void onUnlock() override;
};

class CameraRatio : public Component {
  public:
    void awake() override;
};

/// Opens our web site in the system browser. The address is the "websiteUrl" preference when it is
/// set, else ours; only https addresses are opened.
class OpenWebsite : public Component {
  public:
    static constexpr std::string_view kDefaultUrl = "https://coinpusher.example.org/";
    static constexpr std::string_view kUrlKey = "websiteUrl";
    /// Shows why a press opened nothing; may be absent.
    Label* notice = nullptr;

    void Website();
    /// The address a press opens now, or "" when the setting holds one that is refused.
    std::string address();
};

/// Whether a web address may be handed to the system browser: https, a host, nothing that could be
/// read as a second argument or a control sequence.
bool isSafeWebAddress(std::string_view url);

}  // namespace cp
