/*
 * Compares counters in the hub's Inventory with a fixed table of thresholds and reports the
 * reached ones to the game-service client. start() finds the Inventory and loads the identifiers
 * that CheckAchievements reports under; while the Inventory or the client is absent, a check
 * returns without reporting. No record is kept of what was sent, so a repeated check sends the
 * same achievements again.
 */
#include "online/achievements.hpp"

#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "platform/engine.hpp"
#include "platform/online_clients.hpp"

namespace cp {

// A row is tied to its identifier by position alone, so inserting or moving a row without the same
// change to the identifier lists would unlock the wrong achievement. Rows sharing a counter are
// tested independently: 500 coins collected meets the first three.
const std::array<AchievementRule, kAchievementCount>& achievementRules() {
    static const std::array<AchievementRule, kAchievementCount> rules = {{
        {&Inventory::CoinsCollected, 100, "Pocket Change", "Collect 100 coins."},
        {&Inventory::CoinsCollected, 250, "Coin Purse", "Collect 250 coins."},
        {&Inventory::CoinsCollected, 500, "Heavy Wallet", "Collect 500 coins."},
        {&Inventory::CoinsCollected, 1000, "Coin Hoarder", "Collect 1,000 coins."},
        // Tested as more than 9999, which is the same for whole numbers.
        {&Inventory::CoinsCollected, 10000, "Crypto Whale", "Collect 10,000 coins."},
        {&Inventory::TimesBitcoinSpent, 1, "First Purchase", "Buy something in the shop."},
        {&Inventory::TimesBitcoinSpent, 5, "Regular Customer", "Make 5 purchases in the shop."},
        {&Inventory::TimesBitcoinSpent, 10, "Big Spender", "Make 10 purchases in the shop."},
        {&Inventory::TimesBitcoinSpent, 25, "Shopaholic", "Make 25 purchases in the shop."},
        {&Inventory::CollectionsSold, 1, "First Sale", "Sell a complete collection."},
        {&Inventory::CollectionsSold, 5, "Collector", "Sell 5 collections."},
        {&Inventory::CollectionsSold, 10, "Dealer", "Sell 10 collections."},
        {&Inventory::CollectionsSold, 25, "Tycoon", "Sell 25 collections."},
        {&Inventory::BitcoinsSpent, 250, "Bitcoin Burner", "Spend 250 Bitcoin in all."},
    }};
    return rules;
}

namespace {
constexpr double kUnlocked = 100.0;
}  // namespace

const std::array<std::string, kAchievementCount>& Achievements::identifiers() {
    static const std::array<std::string, kAchievementCount> ids = OnlineSettings::defaultAchievementIds();
    return ids;
}

void Achievements::start() {
    Log& log = services().log();
    inventory = contract::onHub<Inventory>(scene());
    if (!inventory) log.warning("Achievements: no Inventory on GameController");
    // Replaces the defaults that ids_ was built with. The settings are read just once here, so a
    // later edit does not reach this component.
    ids_ = OnlineSettings::read(services().prefs(), log).achievementIds;
    if (GameServiceClient* client = services().gameService)
        client->activate();
    else
        log.warning("Achievements: no game-service client");
}

void Achievements::CheckAchievements() {
    GameServiceClient* client = services().gameService;
    if (!inventory || !client) return;
    const auto& rules = achievementRules();
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (inventory->*rules[i].counter >= rules[i].atLeast)
            client->reportProgress(ids_[i], kUnlocked, [](bool) {});
}

}  // namespace cp
