/*
 * Builds one OnlineSettings value from the preference store. The value starts with the defaults,
 * and a stored entry replaces its default only after passing its check, so callers get identifiers
 * of the right shape whatever the store holds. Rejected entries are logged and the store is not
 * written to. The achievement list is taken whole or not at all, because its order carries
 * meaning.
 */
#include "online/online_settings.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/services.hpp"

namespace cp {

namespace {

bool isGameId(std::string_view text) {
    return text.size() == 7 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Identifiers the service issues are 18 visible characters.
bool isAchievementId(std::string_view text) {
    // Accepts ASCII 33 to 126. Bytes of non-ASCII text fail whether char is signed (below the
    // range) or unsigned (above it).
    return text.size() == 18 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127 && c != ','; });
}

// Empty pieces are kept: "a,,b" gives three strings and "a," gives two, so a stray comma changes
// the count and the list is refused.
std::vector<std::string> splitCommas(std::string_view text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = text.find(',', from);
        out.emplace_back(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos) return out;
        from = comma + 1;
    }
}

// An absent key is false without a warning; a stored 2 is also false, but logged.
bool flag(PreferenceStore& prefs, std::string_view key, Log& log) {
    if (!prefs.hasKey(key)) return false;
    const int value = prefs.getInt(key);
    if (value != 0 && value != 1)
        log.warning("Setting " + std::string(key) + " is neither 0 nor 1; taken as 0");
    return value == 1;
}

}  // namespace

std::array<std::string, kAchievementCount> OnlineSettings::defaultAchievementIds() {
    std::array<std::string, kAchievementCount> ids;
    // Index 0 gives "01" and index 9 gives "10", so the 16-character prefix plus two digits meets
    // the 18 that isAchievementId requires.
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = "CPX-ACHIEVEMENT-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
    return ids;
}

OnlineSettings OnlineSettings::read(PreferenceStore& prefs, Log& log) {
    OnlineSettings s;
    if (prefs.hasKey(kAdsGameIdKey)) {
        const std::string id = prefs.getString(kAdsGameIdKey);
        if (isGameId(id))
            s.adsGameId = id;
        else
            log.warning("Setting " + std::string(kAdsGameIdKey) + " is not seven digits; using " +
                        s.adsGameId);
    }
    if (prefs.hasKey(kAchievementIdsKey)) {
        const std::vector<std::string> ids = splitCommas(prefs.getString(kAchievementIdsKey));
        const std::set<std::string> distinct(ids.begin(), ids.end());
        // The count is part of the test because the copy below fills a fixed array of that size.
        const bool usable =
            ids.size() == kAchievementCount && distinct.size() == kAchievementCount &&
            std::all_of(ids.begin(), ids.end(), [](const std::string& id) { return isAchievementId(id); });
        if (usable)
            std::copy(ids.begin(), ids.end(), s.achievementIds.begin());
        else
            log.warning("Setting " + std::string(kAchievementIdsKey) +
                        " is not fourteen distinct 18-character identifiers; using the defaults");
    }
    s.serviceUnreachable = flag(prefs, kServiceUnreachableKey, log);
    s.adsNeverReady = flag(prefs, kAdsNeverReadyKey, log);
    s.adsFail = flag(prefs, kAdsFailKey, log);
    return s;
}

}  // namespace cp
