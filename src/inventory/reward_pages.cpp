/*
 * Keeps scene objects in step with the inventory by polling. The collection pages and the
 * maxed-out indicators look the Inventory up in start and read it again on each update, so a
 * change shows without any event being sent. A page hands its sets one by one to a shared helper
 * that picks the object to show, while an indicator follows a single flag chosen by its subclass.
 * The reward text needs no inventory: being enabled starts its timer.
 */
#include "inventory/reward_pages.hpp"

#include "inventory/inventory.hpp"
#include "platform/engine.hpp"

namespace cp {
namespace {

using Set = Inventory::CollectionSet;

// Both objects are set on each call, so a pair also swaps back once canSell turns false again.
// Either object may be null, and without an inventory the pair stays as the scene left it.
void showPair(const Inventory* inventory, Set set, GameObject* sellable, GameObject* notSellable) {
    if (!inventory) return;
    if (inventory->canSell(set)) {
        if (sellable) sellable->setActive(true);
        if (notSellable) notSellable->setActive(false);
    } else {
        if (sellable) sellable->setActive(false);
        if (notSellable) notSellable->setActive(true);
    }
}

// May return null. The warning is given here, once per start, and the updates then skip their work
// quietly.
Inventory* findInventory(const Component& c, const char* who) {
    Inventory* inventory = Inventory::find(c.scene());
    if (!inventory) c.services().log().warning(std::string(who) + ": no Inventory on \"GameController\"");
    return inventory;
}

}  // namespace

// --- collection pages ----------------------------------------------------------------------------

void CheckRewardsPageOne::start() {
    inventory = findInventory(*this, "CheckRewardsPageOne");
}

void CheckRewardsPageOne::update() {
    CheckGemStones();
    CheckTypeA();
    CheckBitcoinMiner();
    CheckBlackStaker();
}

void CheckRewardsPageOne::CheckGemStones() {
    showPair(inventory, Set::Gems, GemRewardEnabled, GemRewardDisabled);
}
void CheckRewardsPageOne::CheckTypeA() {
    showPair(inventory, Set::TypeA, SpaceShipRewardEnabled, SpaceShipRewardDisabled);
}
void CheckRewardsPageOne::CheckBitcoinMiner() {
    showPair(inventory, Set::BitcoinMiner, BitcoinMinerRewardEnabled, BitcoinMinerRewardDisabled);
}
void CheckRewardsPageOne::CheckBlackStaker() {
    showPair(inventory, Set::BlackcoinStaker, BlackcoinStakerRewardEnabled, BlackcoinStakerRewardDisabled);
}

void CheckRewardsPageTwo::start() {
    inventory = findInventory(*this, "CheckRewardsPageTwo");
}

void CheckRewardsPageTwo::update() {
    CheckDogeMiner();
    CheckLitecoinMiner();
    CheckDashMiner();
    CheckEthereumMiner();
}

void CheckRewardsPageTwo::CheckDogeMiner() {
    showPair(inventory, Set::DogeMiner, DogeMinerRewardEnabled, DogeMinerRewardDisabled);
}
void CheckRewardsPageTwo::CheckLitecoinMiner() {
    showPair(inventory, Set::LitecoinMiner, LitecoinMinerRewardEnabled, LitecoinMinerRewardDisabled);
}
void CheckRewardsPageTwo::CheckDashMiner() {
    showPair(inventory, Set::DashMiner, DashMinerRewardEnabled, DashMinerRewardDisabled);
}
void CheckRewardsPageTwo::CheckEthereumMiner() {
    showPair(inventory, Set::EthereumMiner, EthereumRewardEnabled, EthereumRewardDisabled);
}

// --- maxed-out indicators ------------------------------------------------------------------------

void MaxedIndicator::start() {
    inventory = findInventory(*this, "Maxed-out indicator");
    // Done even without an inventory. A flag that is already set by now is picked up by the first
    // update.
    if (maxed) maxed->setActive(false);
}

void MaxedIndicator::update() {
    if (!inventory || !(inventory->*flag_)) return;
    if (notMaxed) notMaxed->setActive(false);
    if (maxed) maxed->setActive(true);
}

// A pointer to member needs no Inventory object, so the flag is fixed at construction, before
// start has looked one up.
MaxCoinsInShower::MaxCoinsInShower() : MaxedIndicator(&Inventory::MaxedOutShower) {}
MaxQuickerDrops::MaxQuickerDrops() : MaxedIndicator(&Inventory::MaxedOutRegenerationTime) {}
MaxWallTime::MaxWallTime() : MaxedIndicator(&Inventory::MaxedOutWallTime) {}
MaxXPperCoin::MaxXPperCoin() : MaxedIndicator(&Inventory::MaxedOutXP) {}

// --- reward text ---------------------------------------------------------------------------------

void ShowRewardText::onEnable() {
    // Started from onEnable and not from start, so that each showing gets its own wait.
    startRoutine(hideLater());
}

Routine ShowRewardText::hideLater() {
    co_await wait(2.0f);
    services().log().info("Called co rot");
    gameObject().setActive(false);
}

}  // namespace cp
