/*
 * Gathers one run's sign-in, video and coin figures into a JSON object, reading the engine's
 * service clients and the components on the open scene's hub object. A source that is absent
 * leaves its fields at false, zero or an empty list, so the report keeps the same keys.
 */
#include "app/online_report.hpp"

#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "online/local_clients.hpp"
#include "online/rewarded_ads.hpp"
#include "platform/engine.hpp"
#include "platform/scene.hpp"

namespace cp {

nlohmann::json onlineReport(Engine& engine) {
    // The cast gives null for a client of another type, and for none at all, so the lines below
    // test each pointer before use.
    auto* service = dynamic_cast<LocalGameServiceClient*>(engine.services().gameService);
    auto* ads = dynamic_cast<LocalAdsClient*>(engine.services().ads);
    Scene* scene = engine.scene();
    GameObject* controller = scene ? contract::hubObject(*scene) : nullptr;
    const Inventory* inventory = controller ? controller->getComponent<Inventory>() : nullptr;
    const RewardedAdsButton* offers = controller ? controller->getComponent<RewardedAdsButton>() : nullptr;

    // What the player sees; without a board, what the service remembers.
    const bool signedIn = inventory ? inventory->loggedIn == 1 : service && service->signedIn();
    const LocalAdsClient::Tally tally = ads ? ads->tally() : LocalAdsClient::Tally{};
    return {{"signed_in", signedIn},
            {"achievements_unlocked", service ? service->unlockedAchievements() : std::vector<std::string>{}},
            {"videos_started", tally.started},
            {"videos_finished", tally.finished},
            {"videos_skipped", tally.skipped},
            {"videos_failed", tally.failed},
            {"coins_from_videos", offers ? offers->coinsCredited() : 0}};
}

}  // namespace cp
