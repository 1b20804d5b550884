#pragma once
// The scenes of the game: the splash and the first board, with the numbers the board is built from.

#include <vector>

#include "platform/engine.hpp"
#include "platform/scene.hpp"

namespace cp {

inline constexpr int kSplashScene = 0;
inline constexpr int kBoardOneScene = 1;

/// Geometry of board 1, in board units (y up; the front edge faces the camera at +x).
struct BoardLayout {
    float groundBackX = -9.0f;
    float groundFrontX = 6.0f;
    float halfWidth = 3.0f;
    float pusherStartX = -5.5f;
    float pusherMaxX = -3.0f;
    float pusherLength = 5.0f;
    float pusherHeight = 1.0f;
    /// Fixed side rails cover the back of the board; the front sides are open to the pits.
    float railFrontX = 4.0f;
    Vec3 tapZoneCenter{-1.5f, 3.1f, 0.0f};
    Vec3 tapZoneSize{0.3f, 2.4f, 5.6f};
    Vec3 cameraPosition{14.0f, 4.4f, 0.0f};
    Vec3 cameraTarget{-3.0f, -1.2f, 0.0f};
    float cameraFov = 62.0f;
    /// Anything below this fell out of the machine.
    float killDepth = -30.0f;
};

const BoardLayout& boardLayout();

/// The scene list: the splash first, then the boards.
std::vector<SceneEntry> gameScenes();

void buildSplash(Scene& scene);
void buildBoardOne(Scene& scene);

/// Hides the walls while they rest below the board.
class ShowWhenRaised : public Component {
  public:
    void start() override;
    void update() override;

  private:
    float restY_ = 0;
    int shown_ = -1;  // -1 until the first frame sets the renderers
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
