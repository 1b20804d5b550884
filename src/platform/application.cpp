/*
 * Handles quitting, opening web addresses, vibration and the rating prompt. The application part
 * keeps simple state and passes work to handlers the host program may set; where none is set, the
 * call is only logged or counted. The rating prompt keeps its counters in the preference store, so
 * its limits hold across launches, and sends an accepted rating through the application's openUrl.
 */
#include "platform/application.hpp"

#include <charconv>
#include <limits>
#include <optional>

namespace cp {

bool isWebAddress(std::string_view url) {
    auto startsWithNoCase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            // Only the address is lowered, so the prefixes passed in must already be lower case.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    std::size_t rest;
    if (startsWithNoCase("https://"))
        rest = 8;
    else if (startsWithNoCase("http://"))
        rest = 7;
    else
        return false;
    // Something must follow the scheme, and it must not begin with a path, query or fragment mark,
    // since the host would then be empty.
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative and wrongly count as control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

void LocalApplication::quit() {
    // Repeated requests are harmless and leave a single log line.
    if (!quitRequested_) log_.info("quit requested");
    quitRequested_ = true;
}

void LocalApplication::openUrl(std::string_view url) {
    const std::string address(url);
    if (!isWebAddress(url)) {
        log_.warning("not opening \"" + address + "\": only http and https addresses are opened");
        return;
    }
    log_.info("opening " + address);
    if (!opener_) {
        log_.info("no browser available here; address not opened");
        return;
    }
    if (!opener_(address)) log_.warning("the system could not open " + address);
}

void LocalApplication::vibrate() {
    ++vibrations_;
    if (vibrationHandler_) vibrationHandler_();
}

// ---------------------------------------------------------------------------------------------

LocalRatingPrompt::LocalRatingPrompt(PreferenceStore& prefs, Clock& clock, Application& app, Log& log,
                                     std::string storeUrl, RatingPromptRules rules)
    : prefs_(prefs), clock_(clock), app_(app), log_(log), storeUrl_(std::move(storeUrl)), rules_(rules) {}

namespace {
std::optional<std::int64_t> parseTicks(const std::string& text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number: "12x" parses as 12 but stops early, so it is refused. The
    // caller treats a refused value as never shown.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}
}  // namespace

void LocalRatingPrompt::requestShow() {
    if (visible_ || prefs_.getInt(kDoneKey) != 0) return;
    // The first play is for learning the board; its requests do not count either.
    if (prefs_.getInt("firstPlay") == 0) return;

    int requests = prefs_.getInt(kRequestsKey);
    // Stops at the largest int, because adding one more would overflow.
    if (requests < std::numeric_limits<int>::max()) ++requests;
    const std::int64_t now = clock_.nowUtcTicks();
    const auto lastShown = parseTicks(prefs_.getString(kLastShownKey));
    // Without this branch the difference below would be negative and the prompt would stay hidden
    // until the clock caught up. The current request is still counted.
    if (lastShown && *lastShown > now) {
        // The clock went back: start the period again rather than wait for the old date.
        prefs_.setMany(
            {{std::string(kLastShownKey), std::to_string(now)}, {std::string(kRequestsKey), requests}});
        return;
    }
    const bool periodOver = !lastShown || now - *lastShown >= rules_.periodTicks;
    // Both conditions must hold. With the default of 3, the first two requests are only stored and
    // the third shows the prompt if the period is over; if it is not, the count keeps growing and
    // the first request after the period shows it.
    if (requests < rules_.requestsBeforeShowing || !periodOver) {
        prefs_.setInt(kRequestsKey, requests);
        return;
    }
    // Only show once the showing is on record, so a failing store cannot make the prompt nag.
    if (!prefs_.setMany(
            {{std::string(kLastShownKey), std::to_string(now)}, {std::string(kRequestsKey), 0}})) {
        log_.warning("rating prompt not shown: its state could not be stored");
        return;
    }
    visible_ = true;
    log_.info("rating prompt shown");
}

void LocalRatingPrompt::answer(bool rate) {
    if (!visible_) {
        log_.warning("rating prompt answered while not shown; ignored");
        return;
    }
    // Cleared before anything else, so a second answer to the same showing is ignored. Declining
    // stores nothing, which lets the prompt return after a further period and enough requests.
    visible_ = false;
    if (!rate) {
        log_.info("rating prompt declined");
        return;
    }
    // A failed write is only logged and the store page still opens, but the prompt may then appear
    // again later.
    if (!prefs_.setInt(kDoneKey, 1)) log_.warning("rating prompt: could not store that it was answered");
    if (storeUrl_.empty()) {
        log_.warning("rating prompt: no store address set");
        return;
    }
    app_.openUrl(storeUrl_);
}

}  // namespace cp
