#pragma once
// What a board scene must provide for the game's components to find each other, in one place: the
// names and tags of the fixed objects, and the lookup of the hub's object.
//
// A board scene holds one object named and tagged kGameController that carries the hub
// (GameManagerScript) with its companions (Inventory, PublicObjects, the piece tables, the save and
// regeneration managers, Achievements, RewardedAdsButton); an object tagged kAudioManager with the
// shared sound source; the tap zone tagged kTapZone; the pusher's far point named kPusherMaxDist.
// The collector and the side pits tag themselves. Pieces carry their kind in their tag (see the
// catalogue).
//
// Some public names are the game's interface to its scenes and keep their odd forms on purpose:
// `SetplayerXP(n)` adds experience while `SetplayerXp(n, reset)` may reset it first;
// `XPMultipactor`, `valueMultipactor`, `spawnHight`, `SetGroundCaract`, `CreateProbalitiesTab` and
// `QuiteGame` are spelled as the scenes and stored keys know them.

#include <string_view>

#include "platform/scene.hpp"

namespace cp::contract {

inline constexpr std::string_view kGameController = "GameController";
inline constexpr std::string_view kTapZone = "TapZone";
inline constexpr std::string_view kAudioManager = "AudioManager";
inline constexpr std::string_view kCoinCollector = "CoinCollector";
inline constexpr std::string_view kDestroyer = "Destroyer";
inline constexpr std::string_view kPusherMaxDist = "PusherMaxDist";

/// The hub's object, found by its tag; nullptr in a scene without one (the splash).
inline GameObject* hubObject(const Scene& scene) {
    return scene.findWithTag(kGameController);
}

/// A component of the hub's object, or nullptr.
template <class T>
T* onHub(const Scene& scene) {
    GameObject* hub = hubObject(scene);
    return hub ? hub->getComponent<T>() : nullptr;
}

}  // namespace cp::contract
