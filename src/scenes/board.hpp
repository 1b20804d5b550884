#pragma once
// The scenes of the game: the splash and the boards, each board built from its BoardRecipe.

#include <vector>

#include "platform/engine.hpp"
#include "platform/scene.hpp"
#include "scenes/board_recipes.hpp"

namespace cp {

inline constexpr int kSplashScene = 0;
inline constexpr int kBoardOneScene = 1;

/// The scene list: the splash first, then the boards in the order of their recipes.
std::vector<SceneEntry> gameScenes();

void buildSplash(Scene& scene);
/// Builds a whole board scene from its description.
void buildBoard(Scene& scene, const BoardRecipe& recipe);

/// Hides the walls while they rest below the board.
class ShowWhenRaised : public Component {
  public:
    void start() override;
    void update() override;

  private:
    float restY_ = 0;
    int shown_ = -1;  // -1 until the first frame sets the renderers
};

/// A snapshot saved on another board may hold pieces where this board has a post, a bumper or no
/// floor at all: right after the load, such pieces are moved onto this board and dropped from a little
/// above it, so that no piece a player owned is lost to a board change.
class FitRestoredPieces : public Component {
  public:
    // After the hub's first frame, which recreates the saved pieces.
    static constexpr int kExecutionOrder = 10;
    const BoardLayout* layout = nullptr;

    void start() override;
    int moved() const { return moved_; }

  private:
    int moved_ = 0;
};

/// Counts and removes what falls out of the machine anywhere else than the collector and the pits.
class KillVolume : public Component {
  public:
    void onContact(GameObject& other) override;
    int escaped() const { return escaped_; }

  private:
    int escaped_ = 0;
};

}  // namespace cp
