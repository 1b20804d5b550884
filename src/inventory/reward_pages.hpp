#pragma once
// Screen components that mirror the inventory by showing and hiding scene objects: the
// collection pages (sellable or not, per set), the four maxed-out indicators of the shop and the
// reward text that hides itself again.

#include <vector>

#include "inventory/prizes.hpp"
#include "platform/scene.hpp"

namespace cp {

class Inventory;

/// A collection page: for each of its sets, shows the sellable object while the set's sale would go
/// ahead and the not-sellable object otherwise. Both pages are this class with their own sets.
class CheckRewardsPage : public Component {
  public:
    struct SetObjects {
        CollectionSet set;
        GameObject* sellable = nullptr;
        GameObject* notSellable = nullptr;
    };
    /// In the order each frame brings them up to date.
    std::vector<SetObjects> sets;

    void start() override;
    void update() override;

    /// Brings one set's pair of objects up to date.
    void CheckSet(const SetObjects& objects) const;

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
