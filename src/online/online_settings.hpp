#pragma once
// The settings of the online services: the identifiers the game service and the advertising network
// issued for this game, and the switches of the local services that this build ships. They live in
// the preference store, beside the state those services keep there, so `coinpusher prefs set` edits
// them and tests set them in a memory store; an absent key means the default of the build.

#include <array>
#include <string>
#include <string_view>

namespace cp {

class PreferenceStore;
class Log;

inline constexpr std::size_t kAchievementCount = 14;

struct OnlineSettings {
    /// Text: the game's identifier with the advertising network, seven decimal digits.
    static constexpr std::string_view kAdsGameIdKey = "ads.gameId";
    /// Text: the fourteen achievement identifiers, comma-separated, in the order they are tested.
    static constexpr std::string_view kAchievementIdsKey = "gameService.achievementIds";
    /// Int 1: the local game service cannot be reached, so every sign-in fails.
    static constexpr std::string_view kServiceUnreachableKey = "localService.unreachable";
    /// Int 1: the local advertising network never has a video.
    static constexpr std::string_view kAdsNeverReadyKey = "localAds.neverReady";
    /// Int 1: every video the local advertising network plays breaks off with an error.
    static constexpr std::string_view kAdsFailKey = "localAds.fail";

    std::string adsGameId = "4071936";
    std::array<std::string, kAchievementCount> achievementIds = defaultAchievementIds();
    bool serviceUnreachable = false;
    bool adsNeverReady = false;
    bool adsFail = false;

    static std::array<std::string, kAchievementCount> defaultAchievementIds();

    /// Reads every setting. A value the game cannot use is logged and replaced by its default; the
    /// stored value is left as it is for the player to mend.
    static OnlineSettings read(PreferenceStore& prefs, Log& log);
};

}  // namespace cp
