#pragma once
// The level-select screen of a board: a HUD control opens it, one entry per board shows whether the
// player's level has opened that board yet, and an open entry changes to its board.

#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
struct BoardSpec;

struct LevelSelect {
    GameObject* panel = nullptr;
    GameObject* openButton = nullptr;
    /// What a refused press says ("Reach level 5 to open ...").
    GameObject* hint = nullptr;
};

/// Builds the screen for the board `current` is, with an entry for every board of the game.
LevelSelect buildLevelSelect(Scene& scene, GameManagerScript& hub, const BoardSpec& current);

}  // namespace cp
