#pragma once
// The pusher plate: slides between its start point and the kPusherMaxDist marker for ever, one
// stroke every 3 / speed seconds of game time, its rotation pinned to the start rotation.

#include "core/board_context.hpp"
#include "platform/scene.hpp"

namespace cp {

class PusherScript : public Component, public PusherDrive {
  public:
    void InitPusherData() override;
    void SetPusherSpeed(float newSpeed) override;
    GameObject* GetPusherGo();
    Routine MovePusher();
    Routine MoveObject(GameObject* moved, Vec3 from, Vec3 to, float time);

    GameObject* maxPusherMoveGO = nullptr;
    float pusherSpeed = 1.0f;
    Vec3 maxPusherMove;
    Vec3 startPusherPos;
    Quat startPusherRot;

  private:
    GameObject* pusherGo = nullptr;
};

/// Keeps its object at a fixed offset from another, every frame: the pusher's tail rides with the plate
/// as a body of its own, so the plate stays a single box.
class FollowObject : public Component {
  public:
    GameObject* leader = nullptr;
    Vec3 offset;

    void update() override;
};

/// Puts the pusher's far-point marker on the layer that taps ignore.
class PusherMaxDistScript : public Component {
  public:
    void awake() override;
};

/// Puts the volume of collect and loss effects on the layer that taps ignore.
class EffectZoneScript : public Component {
  public:
    void awake() override;
};

/// Moves an object from one point to another at constant speed over `time` seconds of game time,
/// pinning its rotation; stands on the end point for one frame when done.
Routine moveLinear(GameObject* moved, Vec3 from, Vec3 to, float time, Quat rotation);

}  // namespace cp
