#pragma once
// The report's "online" object: what the game service and the advertising network saw of a run.

#include <nlohmann/json.hpp>

namespace cp {

class Engine;

/// signed_in (the game's sign-in state), achievements_unlocked (identifiers, from the local game
/// service), videos_started, videos_finished, videos_skipped, videos_failed (from the local
/// advertising client) and coins_from_videos (what the videos put into the wallet of the running
/// scene). Counts are 0 and the list empty when the engine runs on other clients.
nlohmann::json onlineReport(Engine& engine);

}  // namespace cp
