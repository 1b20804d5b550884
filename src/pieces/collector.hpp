#pragma once
// The collector below the front edge: the one place where pieces turn into the player's gains.

#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Inventory;
class Achievements;

class CoinCollectorScript : public Component {
  public:
    void awake() override;
    void onContact(GameObject& other) override;

    /// Pieces credited so far, for reports.
    int coinsCollected() const { return coinsCollected_; }
    int prizesCollected() const { return prizesCollected_; }
    /// Wallet coins credited by pieces (point values times the value multiplier).
    long long walletCredited() const { return walletCredited_; }

  private:
    void GivePrize();
    void DropBitcoin();

    GameObject* thisCollector = nullptr;
    GameManagerScript* gameManagerScript = nullptr;
    Inventory* inventory = nullptr;
    Achievements* achievements = nullptr;
    int coinsCollected_ = 0;
    int prizesCollected_ = 0;
    long long walletCredited_ = 0;
};

}  // namespace cp
