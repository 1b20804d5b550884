#pragma once
// The board's screen: wallet, level and experience bar, regeneration countdown, tap-action lights,
// the row of controls, the first-play information panel and the out-of-coins panel.

#include <array>

#include "platform/gui.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Inventory;

struct Hud {
    GameObject* timeLeft = nullptr;
    GameObject* infoPanel = nullptr;
    GameObject* moreDrops = nullptr;
    /// The seven controls that stay hidden during the first-play information.
    std::array<GameObject*, 7> controls{};
};

Hud buildHud(Scene& scene, GameManagerScript& hub, Inventory& inventory);

/// Small builders shared by the screens.
GameObject& addPanel(Scene& scene, const std::string& name, Rect rect, Color color,
                     GameObject* parent = nullptr);
Label& addLabel(Scene& scene, const std::string& name, const std::string& text, Rect rect, float fontSize,
                GameObject* parent = nullptr, TextAlign align = TextAlign::Center,
                Color color = {1, 1, 1, 1});
Button& addButton(Scene& scene, const std::string& name, const std::string& text, Rect rect,
                  std::function<void()> onClick, GameObject* parent = nullptr,
                  Color color = {0.18f, 0.45f, 0.85f, 1});

}  // namespace cp
