#pragma once
// Reports the achievements that the player's statistics have reached to the game service.

#include <array>
#include <string>

#include "platform/scene.hpp"

namespace cp {

class Inventory;

class Achievements : public Component {
  public:
    // Activation must come before the hub's load can start a sign-in.
    static constexpr int kExecutionOrder = -50;

    void start() override;
    void CheckAchievements();

    /// The fourteen identifiers issued by the game service, in the order they are tested.
    static const std::array<std::string, 14>& identifiers();

    Inventory* inventory = nullptr;
};

}  // namespace cp
