#pragma once
// The side walls: at rest their colliders are triggers and pieces pass; a raise makes them solid,
// lifts them, holds them and lowers them again. A new raise restarts from wherever they stand.

#include <vector>

#include "core/board_context.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Inventory;
class Collider;

class WallsScript : public Component, public WallDrive {
  public:
    void awake() override;

    void MoveWalls(float durat, float speed) override;
    void SetWallSpeed(float newSpeed) { wallSpeed = newSpeed; }
    Routine MoveWallRoutine();
    Routine MoveObject(GameObject* moved, Vec3 from, Vec3 to, float time);

    bool raised() const { return solid_; }

    GameManagerScript* gameManagerScript = nullptr;
    GameObject* wallGo = nullptr;
    float wallHightMove = 0;
    float duration = 0;
    float wallSpeed = 1.0f;
    Vec3 maxWallMove;
    Vec3 startWallPos;
    Quat startWallRot;
    AudioSource* _audio = nullptr;
    ClipRef wallSound;
    std::vector<Collider*> wallGOCollider;

  private:
    void setSolid(bool solid);
    void playWallSound();
    Inventory* inventory = nullptr;
    bool solid_ = false;
};

}  // namespace cp
