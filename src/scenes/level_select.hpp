#pragma once
// The level-select screen of a board: a HUD control opens it, one entry per board shows whether the
// player's level has opened that board yet, and an open entry changes to its board.

#include <vector>

#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
struct BoardRecipe;

struct LevelSelect {
    GameObject* panel = nullptr;
    GameObject* openButton = nullptr;
    /// What a refused press says ("Reach level 5 to open ...").
    GameObject* hint = nullptr;
};

/// Shows `badge` on the level-select control once the player's level opens a board during this
/// visit, until the level-select screen is opened: a board that unlocks never goes unnoticed.
class NewBoardBadge : public Component {
  public:
    // After the hub's first frame, whose load restores the level the player already had.
    static constexpr int kExecutionOrder = 20;

    GameManagerScript* hub = nullptr;
    GameObject* badge = nullptr;
    GameObject* panel = nullptr;
    /// The levels that open a board.
    std::vector<int> unlockLevels;

    void start() override;
    void update() override;

  private:
    int seenLevel_ = 0;
};

/// Builds the screen for the board `current` is, with an entry for every board of the game.
LevelSelect buildLevelSelect(Scene& scene, GameManagerScript& hub, const BoardRecipe& current);

}  // namespace cp
