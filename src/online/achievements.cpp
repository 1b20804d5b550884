#include "online/achievements.hpp"

#include <string_view>

#include "inventory/inventory.hpp"
#include "platform/engine.hpp"
#include "platform/online_clients.hpp"

namespace cp {

namespace {

// Identifiers the game service issued for this game's fourteen achievements; all share the prefix.
constexpr std::array<std::string_view, 14> kAchievementIds = {
    "CPX-ACHIEVEMENT-01", "CPX-ACHIEVEMENT-02", "CPX-ACHIEVEMENT-03", "CPX-ACHIEVEMENT-04",
    "CPX-ACHIEVEMENT-05", "CPX-ACHIEVEMENT-06", "CPX-ACHIEVEMENT-07", "CPX-ACHIEVEMENT-08",
    "CPX-ACHIEVEMENT-09", "CPX-ACHIEVEMENT-10", "CPX-ACHIEVEMENT-11", "CPX-ACHIEVEMENT-12",
    "CPX-ACHIEVEMENT-13", "CPX-ACHIEVEMENT-14",
};

struct Condition {
    int Inventory::*counter;
    int atLeast;
};

// Same order as the identifiers.
constexpr std::array<Condition, 14> kConditions = {{
    {&Inventory::CoinsCollected, 100},
    {&Inventory::CoinsCollected, 250},
    {&Inventory::CoinsCollected, 500},
    {&Inventory::CoinsCollected, 1000},
    {&Inventory::CoinsCollected, 10000},
    {&Inventory::TimesBitcoinSpent, 1},
    {&Inventory::TimesBitcoinSpent, 5},
    {&Inventory::TimesBitcoinSpent, 10},
    {&Inventory::TimesBitcoinSpent, 25},
    {&Inventory::CollectionsSold, 1},
    {&Inventory::CollectionsSold, 5},
    {&Inventory::CollectionsSold, 10},
    {&Inventory::CollectionsSold, 25},
    {&Inventory::BitcoinsSpent, 250},
}};

constexpr double kUnlocked = 100.0;

}  // namespace

const std::array<std::string, 14>& Achievements::identifiers() {
    static const std::array<std::string, 14> ids = [] {
        std::array<std::string, 14> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::string(kAchievementIds[i]);
        return out;
    }();
    return ids;
}

void Achievements::start() {
    if (GameObject* controller = scene().findWithTag("GameController"))
        inventory = controller->getComponent<Inventory>();
    if (!inventory && services().log) services().log->warning("Achievements: no Inventory on GameController");
    if (GameServiceClient* client = services().gameService)
        client->activate();
    else if (services().log)
        services().log->warning("Achievements: no game-service client");
}

void Achievements::CheckAchievements() {
    GameServiceClient* client = services().gameService;
    if (!inventory || !client) return;
    // Everything reached is reported again each time; the service ignores what it already has.
    const auto& ids = identifiers();
    for (std::size_t i = 0; i < kConditions.size(); ++i)
        if (inventory->*kConditions[i].counter >= kConditions[i].atLeast)
            client->reportProgress(ids[i], kUnlocked, [](bool) {});
}

}  // namespace cp
