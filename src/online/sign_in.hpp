#pragma once
// Controls of the game service: sign in, sign out and the service's achievements screen. The
// sign-in state the game shows is Inventory::loggedIn.

#include <memory>

#include "platform/scene.hpp"

namespace cp {

class Inventory;

class SignIn : public Component {
  public:
    void start() override;
    /// Asks the service to sign the player in; loggedIn follows its answer when it arrives.
    void GetOnline();

    Inventory* inventory = nullptr;

  private:
    // The answer may come after this component and its scene are gone; the callback checks this.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class SignOut : public Component {
  public:
    void start() override;
    /// Shows the player signed out at once, then asks the service to sign out.
    void GoOffline();

    Inventory* inventory = nullptr;
};

class ShowAchievements : public Component {
  public:
    void Show();
};

}  // namespace cp
