#pragma once
// Reports the achievements that the player's statistics have reached to the game service.

#include <array>
#include <string>
#include <string_view>

#include "core/board_context.hpp"
#include "online/online_settings.hpp"
#include "platform/scene.hpp"

namespace cp {

class Inventory;

/// One achievement: reached once the Inventory counter is at least `atLeast`.
struct AchievementRule {
    int Inventory::*counter;
    int atLeast;
    std::string_view title;
    std::string_view description;
};

/// The fourteen achievements in the order they are tested and reported; identifiers come from the
/// settings, in the same order.
const std::array<AchievementRule, kAchievementCount>& achievementRules();

class Achievements : public Component, public ProgressCheck {
  public:
    // Activation must come before the hub's load can start a sign-in.
    static constexpr int kExecutionOrder = -50;

    void start() override;
    /// Reports every reached achievement again; the service ignores what it already has.
    void CheckAchievements() override;

    /// The build's default identifiers, used where the settings name none.
    static const std::array<std::string, kAchievementCount>& identifiers();
    /// The identifiers this component reports under: the settings', read on its first frame.
    const std::array<std::string, kAchievementCount>& ids() const { return ids_; }

    Inventory* inventory = nullptr;

  private:
    std::array<std::string, kAchievementCount> ids_ = identifiers();
};

}  // namespace cp
