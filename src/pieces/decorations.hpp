#pragma once
// Decorative motions for objects around the machine: bobbing and spinning, or turning and moving at
// constant rates.

#include "platform/scene.hpp"

namespace cp {

class Flotate : public Component {
  public:
    float bobSpeed = 3.0f;
    float bobHeight = 0.3f;
    float bobOffset = 0.0f;
    float PrimaryRot = 80.0f;
    float SecondaryRot = 0.0f;
    float TertiaryRot = 0.0f;

    void awake() override;
    void update() override;

  private:
    float bottom = 0;
};

class Turn_Move : public Component {
  public:
    float TurnX = 0, TurnY = 0, TurnZ = 0;
    float MoveX = 0, MoveY = 0, MoveZ = 0;
    bool World = false;

    void update() override;
};

}  // namespace cp
