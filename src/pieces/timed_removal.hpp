#pragma once
// Short-lived objects (effects, sparks) that remove themselves a set time after their creation.

#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Inventory;

class DestroyMeInXXSeconds : public Component {
  public:
    float waitingTime = 1.0f;

    void awake() override;
    void start() override;

  private:
    Routine StopEmitter();
    Inventory* inventory = nullptr;
    GameManagerScript* manager = nullptr;
};

}  // namespace cp
