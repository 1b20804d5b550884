/*
 * The collection pages and the maxed-out indicators look up the Inventory once, in start, and keep
 * the pointer. Their updates then poll it and switch scene objects to match, without changing the
 * inventory. If the lookup fails it logs one warning, and the updates leave their objects alone.
 * The reward text needs no inventory: being enabled starts its timer.
 */
#include "inventory/reward_pages.hpp"

#include "inventory/inventory.hpp"
#include "platform/engine.hpp"

namespace cp {
namespace {

Inventory* findInventory(const Component& c, const char* who) {
    Inventory* inventory = Inventory::find(c.scene());
    if (!inventory) c.services().log().warning(std::string(who) + ": no Inventory on \"GameController\"");
    return inventory;
}

}  // namespace

// --- collection pages ----------------------------------------------------------------------------

void CheckRewardsPage::start() {
    inventory = findInventory(*this, "CheckRewardsPage");
}

void CheckRewardsPage::update() {
    for (const SetObjects& objects : sets) CheckSet(objects);
}

void CheckRewardsPage::CheckSet(const SetObjects& objects) const {
    if (!inventory) return;
    // Counters of 1, 1, 1 and 0 give false, so notSellable is shown.
    const bool sellable = inventory->canSell(objects.set);
    // The one going out first, then the one coming in.
    GameObject* hide = sellable ? objects.notSellable : objects.sellable;
    GameObject* show = sellable ? objects.sellable : objects.notSellable;
    if (hide) hide->setActive(false);
    if (show) show->setActive(true);
}

// --- maxed-out indicators ------------------------------------------------------------------------

void MaxedIndicator::start() {
    inventory = findInventory(*this, "Maxed-out indicator");
    // Done even without an inventory, so maxed then stays hidden.
    if (maxed) maxed->setActive(false);
}

void MaxedIndicator::update() {
    // flag_ names a member rather than holding a value, so the flag is read afresh here.
    if (!inventory || !(inventory->*flag_)) return;
    if (notMaxed) notMaxed->setActive(false);
    if (maxed) maxed->setActive(true);
}

MaxCoinsInShower::MaxCoinsInShower() : MaxedIndicator(&Inventory::MaxedOutShower) {}
MaxQuickerDrops::MaxQuickerDrops() : MaxedIndicator(&Inventory::MaxedOutRegenerationTime) {}
MaxWallTime::MaxWallTime() : MaxedIndicator(&Inventory::MaxedOutWallTime) {}
MaxXPperCoin::MaxXPperCoin() : MaxedIndicator(&Inventory::MaxedOutXP) {}

// --- reward text ---------------------------------------------------------------------------------

void ShowRewardText::onEnable() {
    startRoutine(hideLater());
}

Routine ShowRewardText::hideLater() {
    // Suspends only this routine; the frame loop keeps running.
    co_await wait(2.0f);
    services().log().info("Called co rot");
    gameObject().setActive(false);
}

}  // namespace cp
