#pragma once
// Starting prices of the shop's upgrades, as a board recipe gives them; the ladders above them and
// the prices the player has reached are the inventory's.

namespace cp {

struct ShopPrices {
    int moreDrops = 0;
    int quickerDrops = 0;
    int moreWallTime = 0;
    int moreXpPerCoin = 0;
    int moreCoinsInShower = 0;
    int bomb = 0;

    bool operator==(const ShopPrices&) const = default;
};

}  // namespace cp
