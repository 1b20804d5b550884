#pragma once
// Keeps the sign-in widgets in step with Inventory::loggedIn: the signed-in badge and the sign-out
// control while signed in, the sign-in control while signed out.

#include "platform/scene.hpp"

namespace cp {

class Inventory;

class ButtonController : public Component {
  public:
    void start() override;
    void update() override;

    Inventory* inventory = nullptr;
    GameObject* loggedIn = nullptr;
    GameObject* loggedOut = nullptr;
    GameObject* signOut = nullptr;
};

}  // namespace cp
