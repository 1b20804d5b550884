/*
 * Simulates a game service and a video advertiser on top of the preference store and a clock
 * advanced by hand. Calls on either client mostly check or change state and queue a closure; pump
 * later runs the queue, so callers get their answers outside their own call. The game service
 * decides success when the answer runs, from the state at that moment. The advertiser is a small
 * state machine, from loading to ready to showing and back to loading, whose timed steps are taken
 * in pump.
 */
#include "online/local_clients.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace cp {

// ---------------------------------------------------------------------------------------------
// Game service

namespace {

// Local date and time of a clock moment, for the achievements screen.
std::string localMinute(std::int64_t localTicks) {
    using namespace std::chrono;
    // Ticks count from 0001-01-01; this many of them lie before 1970-01-01.
    constexpr std::int64_t kTicksAtUnixEpoch = 621'355'968'000'000'000;
    // The division drops the fraction of a second. A value 90 minutes past the epoch constant
    // gives "1970-01-01 01:30".
    const sys_seconds moment{seconds{(localTicks - kTicksAtUnixEpoch) / kTicksPerSecond}};
    // floor rounds down for moments before 1970 too, so the time of day left over is not negative.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{moment - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()));
    return text;
}

}  // namespace

// Only the sign-in is restored; activated_ starts false, so activate is needed in each run.
LocalGameServiceClient::LocalGameServiceClient(PreferenceStore& prefs, Log& log, Clock* clock)
    : prefs_(prefs), log_(log), clock_(clock), signedIn_(prefs.getInt(kSignedInKey) == 1) {}

void LocalGameServiceClient::activate() {
    activated_ = true;
}

void LocalGameServiceClient::authenticate(std::function<void(bool)> done) {
    if (!activated_) log_.warning("Game service: authenticate before activate");
    // The count is copied now and compared when the answer runs. Asked at 0, then signed out, the
    // answer finds 1 and fails.
    const std::uint64_t signOutsThen = signOuts_;
    queue_.push_back([this, signOutsThen, done = std::move(done)] {
        // Read at delivery, so an activate or setReachable that comes after the request but before
        // the pump still counts.
        bool success = activated_ && reachable_ && signOuts_ == signOutsThen;
        if (success && !signedIn_) {
            // The store comes first: signedIn_ rises only if the next run would find the player
            // signed in as well.
            if (prefs_.setInt(kSignedInKey, 1))
                signedIn_ = true;
            else
                success = false;
        }
        if (!success) log_.warning("Game service: sign-in failed");
        if (done) done(success);
    });
}

double LocalGameServiceClient::progress(const std::string& achievementId) const {
    const std::string key = std::string(kAchievementKeyPrefix) + achievementId;
    return prefs_.hasKey(key) ? prefs_.getFloat(key) : 0.0;
}

// Progress only rises and is capped at 100. With 40 stored, a report of 30 changes nothing and one
// of 150 stores 100 and unlocks. An empty identifier or a non-finite number is refused.
bool LocalGameServiceClient::record(const std::string& achievementId, double progress) {
    if (achievementId.empty() || !std::isfinite(progress)) return false;
    const double before = this->progress(achievementId);
    const double after = std::max(before, std::min(progress, 100.0));
    // A repeated report counts as a success without a write, which lets Achievements send
    // everything reached again each time.
    if (after == before) return true;
    const std::string key = std::string(kAchievementKeyPrefix) + achievementId;
    // True just for the report that crosses 100, so later ones neither change the stored moment
    // nor announce the unlock again.
    const bool unlocks = before < 100.0 && after >= 100.0;
    std::vector<std::pair<std::string, PrefValue>> values{{key, static_cast<float>(after)}};
    if (unlocks && clock_)
        values.emplace_back(std::string(kUnlockedAtKeyPrefix) + achievementId,
                            localMinute(clock_->nowLocalTicks()));
    // The progress and its moment are stored together or not at all.
    if (!prefs_.setMany(values)) return false;
    // Announced only after the store has accepted the values.
    if (unlocks) justUnlocked_.push_back(achievementId);
    return true;
}

std::string LocalGameServiceClient::unlockedAt(const std::string& achievementId) const {
    if (progress(achievementId) < 100.0) return {};
    return prefs_.getString(std::string(kUnlockedAtKeyPrefix) + achievementId);
}

void LocalGameServiceClient::reportProgress(const std::string& achievementId, double progress,
                                            std::function<void(bool)> done) {
    if (!activated_) log_.warning("Game service: report before activate");
    queue_.push_back([this, achievementId, progress, done = std::move(done)] {
        // The queue runs in order, so a report made right after authenticate succeeds if that
        // sign-in does.
        const bool success = activated_ && signedIn_ && record(achievementId, progress);
        if (done) done(success);
    });
}

void LocalGameServiceClient::showAchievements() {
    if (!activated_) log_.warning("Game service: achievements screen before activate");
    screenRequested_ = true;
}

// Acts at once, unlike the queued calls: reports still waiting find signedIn_ false and fail.
void LocalGameServiceClient::signOut() {
    ++signOuts_;
    signedIn_ = false;
    if (!prefs_.setInt(kSignedInKey, 0)) log_.warning("Game service: the sign-out could not be stored");
}

void LocalGameServiceClient::pump() {
    std::vector<std::function<void()>> due;
    // The queue is emptied before the answers run, because an answer may queue another and growing
    // the vector would break the loop over it.
    due.swap(queue_);
    for (auto& answer : due) answer();
}

std::vector<std::string> LocalGameServiceClient::unlockedAchievements() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : prefs_.all()) {
        if (!key.starts_with(kAchievementKeyPrefix)) continue;
        // record stores progress as a float, so an entry of another type under the prefix is
        // passed over.
        if (const float* p = std::get_if<float>(&value); p && *p >= 100.0f)
            out.push_back(key.substr(kAchievementKeyPrefix.size()));
    }
    return out;
}

std::vector<std::string> LocalGameServiceClient::takeJustUnlocked() {
    std::vector<std::string> out;
    out.swap(justUnlocked_);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Advertising

void LocalAdsClient::deliver(std::function<void(AdsListener&)> event) {
    queue_.push_back(std::move(event));
}

void LocalAdsClient::initialize(const std::string& gameId, bool /*testMode*/) {
    if (state_ != State::Uninitialized) return;
    // The state stays Uninitialized here, so a later call with an identifier still works.
    if (gameId.empty()) {
        deliver([](AdsListener& l) { l.onAdError("initialise: empty game identifier"); });
        return;
    }
    state_ = State::Loading;
    due_ = now_ + readyDelay;
}

// due_ is left alone. After a withdrawn video it already lies in the past, so clearing the setting
// makes a video ready on the next pump.
void LocalAdsClient::setNeverReady(bool never) {
    neverReady_ = never;
    // A video already loaded is withdrawn; one on show plays to its end.
    if (never && state_ == State::Ready) state_ = State::Loading;
}

// The pointer is kept but not owned: a listener must be removed before it is destroyed. Adding it
// twice has no effect.
void LocalAdsClient::addListener(AdsListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void LocalAdsClient::removeListener(AdsListener* listener) {
    std::erase(listeners_, listener);
}

bool LocalAdsClient::isReady(const std::string& placementId) {
    return state_ == State::Ready && placementId == kPlacement;
}

void LocalAdsClient::show(const std::string& placementId) {
    // A refused show leaves the state as it is, so a video already playing goes on.
    if (!isReady(placementId)) {
        log_.warning("Ads: show \"" + placementId + "\" while no video is ready");
        ++tally_.failed;
        deliver([placementId](AdsListener& l) { l.onAdFinished(placementId, ShowResult::Failed); });
        return;
    }
    state_ = State::Showing;
    startedAt_ = now_;
    // Fixed at the start, so a setResult during the video applies to the next one.
    endingAs_ = result_;
    // With the default lengths, a video started at 10 ends at 25, or at 12 if it is to fail.
    due_ = now_ + (endingAs_ == ShowResult::Failed ? failAfter : videoLength);
    ++tally_.started;
    deliver([placementId](AdsListener& l) { l.onAdStarted(placementId); });
}

bool LocalAdsClient::skip() {
    if (!canSkip()) return false;
    // Moving the end to the present lets the ordinary end in pump do the rest, even with a step of
    // 0 seconds.
    due_ = now_;
    endingAs_ = ShowResult::Skipped;
    return true;
}

float LocalAdsClient::videoSecondsPlayed() const {
    return state_ == State::Showing ? static_cast<float>(now_ - startedAt_) : 0.0f;
}

float LocalAdsClient::videoSecondsLeft() const {
    return state_ == State::Showing ? static_cast<float>(std::max(0.0, due_ - now_)) : 0.0f;
}

// Counts and queues the end; pump changes the state. Refused shows also add to failed, so it can
// exceed started.
void LocalAdsClient::deliverEnd(ShowResult result) {
    switch (result) {
        case ShowResult::Finished:
            ++tally_.finished;
            break;
        case ShowResult::Skipped:
            ++tally_.skipped;
            break;
        case ShowResult::Failed:
            ++tally_.failed;
            log_.warning("Ads: the video broke off");
            break;
    }
    deliver([result](AdsListener& l) { l.onAdFinished(std::string(kPlacement), result); });
}

void LocalAdsClient::pump(float seconds) {
    // A NaN, infinite or negative step is dropped, so time does not run backwards; the queue is
    // still delivered.
    if (std::isfinite(seconds) && seconds > 0) now_ += seconds;
    // At most one step per call. A pump of 60 seconds during a video ends it, and the next is due
    // readyDelay after that new time, not within the same call.
    if (state_ == State::Showing && now_ >= due_) {
        // Queued before the swap below, so listeners hear of the end in this same pump, when the
        // state is already Loading.
        deliverEnd(endingAs_);
        // The next video loads once this one is over.
        state_ = State::Loading;
        due_ = now_ + readyDelay;
    } else if (state_ == State::Loading && now_ >= due_ && !neverReady_) {
        // Set before delivery, so a listener may call show from onAdReady; its start event then
        // waits for the next pump.
        state_ = State::Ready;
        deliver([](AdsListener& l) { l.onAdReady(std::string(kPlacement)); });
    }
    std::vector<std::function<void(AdsListener&)>> due;
    due.swap(queue_);
    for (auto& event : due) {
        // A listener may remove itself (or another) while events are delivered.
        const std::vector<AdsListener*> listeners = listeners_;
        // The loop walks a copy, and the live list is checked before each call, so a listener
        // removed by an earlier one is not called. One added meanwhile gets the next event.
        for (AdsListener* listener : listeners)
            if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
                event(*listener);
    }
}

}  // namespace cp
