#pragma once
// The inventory, shop, collection and settings screens of a board scene, built as GUI widgets on the
// 1080 x 1920 reference canvas, with the HUD controls that open them. Every label and widget field of
// Inventory is wired here. Controls carry readable, unique object names so that a headless run can
// press them by name.

#include <functional>
#include <string>
#include <string_view>

#include "platform/gui.hpp"
#include "platform/renderable.hpp"
#include "platform/scene.hpp"

namespace cp {

class Inventory;
class GameManagerScript;

/// How a piece looks, for its picture on the screens.
struct PieceLook {
    MeshKind mesh = MeshKind::Box;
    Color color;
    Color detail;
    int mark = 0;
    float metallic = 0;
};
using PieceLooks = std::function<PieceLook(std::string_view tag)>;

/// A short line that says why a press was refused, shown for a moment over the panels.
class Toast : public Component {
  public:
    float seconds = 1.8f;
    Label* label = nullptr;
    Image* back = nullptr;

    void show(std::string text);
    bool shown() const;
    std::string text() const { return label ? label->text : std::string(); }
    void update() override;

  private:
    double until_ = -1;
};

/// The top objects of the screens. All panels start hidden.
struct InventoryScreens {
    GameObject* hud = nullptr;  // holds the open controls
    GameObject* inventoryPanel = nullptr;
    GameObject* shopPanel = nullptr;
    GameObject* collectionsPanel = nullptr;  // holds both pages; page one shows first
    GameObject* collectionsPageOne = nullptr;
    GameObject* collectionsPageTwo = nullptr;
    GameObject* settingsPanel = nullptr;
    /// Inventory::testText; the rewarded video may show it as well. Hides itself after 2 seconds.
    GameObject* rewardText = nullptr;
    Toast* toast = nullptr;
};

/// Call while the scene is being built, before its creation hooks run. `hud` receives the open
/// controls; when null an object "InventoryHud" is made for them. The hub is not wired by the
/// screens themselves: every control goes through Inventory, which reaches the hub on its own.
/// `looks` gives the pictures of the prizes; without it they are plain tiles.
InventoryScreens buildInventoryScreens(Scene& scene, Inventory& inventory, GameManagerScript& gameManager,
                                       GameObject* hud = nullptr, PieceLooks looks = {});

}  // namespace cp
