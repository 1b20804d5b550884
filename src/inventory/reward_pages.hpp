#pragma once
// Screen components that mirror the inventory by showing and hiding scene objects: the two
// collection pages (sellable or not, per set), the four maxed-out indicators of the shop and the
// reward text that hides itself again.

#include "platform/scene.hpp"

namespace cp {

class Inventory;

/// Shows a set's sellable object while its sale would go ahead, its not-sellable object otherwise.
class CheckRewardsPageOne : public Component {
  public:
    GameObject* GemRewardEnabled = nullptr;
    GameObject* GemRewardDisabled = nullptr;
    GameObject* SpaceShipRewardEnabled = nullptr;
    GameObject* SpaceShipRewardDisabled = nullptr;
    GameObject* BitcoinMinerRewardEnabled = nullptr;
    GameObject* BitcoinMinerRewardDisabled = nullptr;
    GameObject* BlackcoinStakerRewardEnabled = nullptr;
    GameObject* BlackcoinStakerRewardDisabled = nullptr;

    void start() override;
    void update() override;

    void CheckGemStones();
    void CheckTypeA();
    void CheckBitcoinMiner();
    void CheckBlackStaker();

  private:
    Inventory* inventory = nullptr;
};

class CheckRewardsPageTwo : public Component {
  public:
    GameObject* DogeMinerRewardEnabled = nullptr;
    GameObject* DogeMinerRewardDisabled = nullptr;
    GameObject* LitecoinMinerRewardEnabled = nullptr;
    GameObject* LitecoinMinerRewardDisabled = nullptr;
    GameObject* DashMinerRewardEnabled = nullptr;
    GameObject* DashMinerRewardDisabled = nullptr;
    GameObject* EthereumRewardEnabled = nullptr;
    GameObject* EthereumRewardDisabled = nullptr;

    void start() override;
    void update() override;

    void CheckDogeMiner();
    void CheckLitecoinMiner();
    void CheckDashMiner();
    void CheckEthereumMiner();

  private:
    Inventory* inventory = nullptr;
};

/// Swaps `notMaxed` for `maxed` once the followed flag of Inventory is set. It never switches back:
/// the flags only rise during play.
class MaxedIndicator : public Component {
  public:
    GameObject* notMaxed = nullptr;
    GameObject* maxed = nullptr;

    void start() override;
    void update() override;

  protected:
    explicit MaxedIndicator(bool Inventory::*flag) : flag_(flag) {}

  private:
    Inventory* inventory = nullptr;
    bool Inventory::*flag_;
};

/// Follows Inventory::MaxedOutShower.
class MaxCoinsInShower : public MaxedIndicator {
  public:
    MaxCoinsInShower();
};

/// Follows Inventory::MaxedOutRegenerationTime.
class MaxQuickerDrops : public MaxedIndicator {
  public:
    MaxQuickerDrops();
};

/// Follows Inventory::MaxedOutWallTime.
class MaxWallTime : public MaxedIndicator {
  public:
    MaxWallTime();
};

/// Follows Inventory::MaxedOutXP.
class MaxXPperCoin : public MaxedIndicator {
  public:
    MaxXPperCoin();
};

/// Each time its object is shown, hides it again after 2 seconds of game time.
class ShowRewardText : public Component {
  public:
    void onEnable() override;

  private:
    Routine hideLater();
};

}  // namespace cp
