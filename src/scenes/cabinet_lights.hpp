#pragma once
// A row of bulbs along the tray's front rim: they glow softly and twinkle, chase along the row when
// a piece is won and all flash white at a blast.

#include <vector>

#include "core/game_manager.hpp"
#include "platform/renderable.hpp"
#include "platform/scene.hpp"

namespace cp {

class CabinetLights : public Component {
  public:
    static constexpr double kChaseSeconds = 1.2;
    static constexpr double kFlashSeconds = 0.5;

    GameManagerScript* hub = nullptr;
    std::vector<MeshRenderer*> bulbs;

    void start() override;
    void update() override;

    bool chasing() const { return time().unscaledTime < chaseUntil_; }
    bool flashing() const { return time().unscaledTime < flashUntil_; }

  private:
    std::vector<Color> colours_;
    double chaseUntil_ = -1, flashUntil_ = -1;
    int seenBlasts_ = -1;
};

/// Puts a row of bulbs along the front rim `rim` (a box `length` long across the board, in its z).
CabinetLights& buildCabinetLights(Scene& scene, GameObject& rim, float length, GameManagerScript& hub);

}  // namespace cp
