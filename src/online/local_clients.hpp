#pragma once
// The game-service and advertising clients this build ships: both work on this machine only. The
// game service keeps its sign-in state and the unlocked achievements (with the moment of unlocking)
// in the preference store; the advertising client plays a video of ours. Neither ever calls back
// inside a call: answers are queued and delivered by pump(), which the program calls once per frame
// on the game thread. Their screens (the achievements list, the video) are scene widgets that read
// the state shown here (scenes/online_screens).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/online_clients.hpp"
#include "platform/services.hpp"

namespace cp {

class LocalGameServiceClient : public GameServiceClient {
  public:
    static constexpr std::string_view kSignedInKey = "localService.signedIn";
    /// Followed by the achievement identifier; holds the progress (float, 0 to 100).
    static constexpr std::string_view kAchievementKeyPrefix = "localService.achievement.";
    /// Followed by the achievement identifier; the local date and time it unlocked (text).
    static constexpr std::string_view kUnlockedAtKeyPrefix = "localService.unlockedAt.";

    /// The sign-in state is read back from the store, as a service remembers its player. Without a
    /// clock, unlocks carry no moment.
    LocalGameServiceClient(PreferenceStore& prefs, Log& log, Clock* clock = nullptr);

    void activate() override;
    /// Succeeds on the next pump unless the service is unreachable or a sign-out came in between.
    void authenticate(std::function<void(bool success)> done) override;
    /// Progress of 100 unlocks the achievement. Fails while signed out, as an online service would.
    void reportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool success)> done) override;
    void showAchievements() override;
    void signOut() override;

    /// Delivers the answers queued before this call; ones queued by those answers wait for the next.
    void pump();

    bool activated() const { return activated_; }
    bool signedIn() const { return signedIn_; }
    /// Stored progress of an achievement, 0 when none.
    double progress(const std::string& achievementId) const;
    /// Identifiers of every unlocked achievement, sorted.
    std::vector<std::string> unlockedAchievements() const;
    /// "YYYY-MM-DD HH:MM" in local time; empty when locked or not known.
    std::string unlockedAt(const std::string& achievementId) const;
    /// Achievements unlocked since the last call, in unlocking order, for a toast; clears the list.
    std::vector<std::string> takeJustUnlocked();
    /// True from showAchievements until a screen dismisses it.
    bool achievementsScreenRequested() const { return screenRequested_; }
    void dismissAchievementsScreen() { screenRequested_ = false; }

    /// While false (no network, say) authentications fail.
    void setReachable(bool reachable) { reachable_ = reachable; }

  private:
    bool record(const std::string& achievementId, double progress);

    PreferenceStore& prefs_;
    Log& log_;
    Clock* clock_;
    bool activated_ = false;
    bool signedIn_ = false;
    bool reachable_ = true;
    bool screenRequested_ = false;
    // Bumped by each sign-out, so an authentication asked for before it does not sign in after it.
    std::uint64_t signOuts_ = 0;
    std::vector<std::function<void()>> queue_;
    std::vector<std::string> justUnlocked_;
};

class LocalAdsClient : public AdsClient {
  public:
    static constexpr std::string_view kPlacement = "rewardedVideo";

    explicit LocalAdsClient(Log& log) : log_(log) {}

    /// Seconds from initialisation (and from the end of each video) until a video is ready.
    float readyDelay = 3.0f;
    /// Seconds a video plays.
    float videoLength = 15.0f;
    /// Seconds into a video from which the player may skip it.
    float skipAfter = 5.0f;
    /// Seconds a failing video shows before it breaks off.
    float failAfter = 2.0f;

    void initialize(const std::string& gameId, bool testMode) override;
    void addListener(AdsListener* listener) override;
    void removeListener(AdsListener* listener) override;
    bool isReady(const std::string& placementId) override;
    /// Starts the video, reported as started on the next pump and as ended after videoLength (or
    /// failAfter for a failing one). A placement that is not ready is reported as failed.
    void show(const std::string& placementId) override;

    /// Advances the client's time by `seconds` (real time in the window program) and delivers what
    /// became due, on the caller's thread.
    void pump(float seconds);

    bool showing() const { return state_ == State::Showing; }
    /// True while the video on show is one that will break off with an error.
    bool showingFailure() const { return showing() && endingAs_ == ShowResult::Failed; }
    float videoSecondsPlayed() const;
    float videoSecondsLeft() const;
    bool canSkip() const { return showing() && !showingFailure() && videoSecondsPlayed() >= skipAfter; }
    /// What the videos shown from now on report when they end (Finished unless a test changes it).
    void setResult(ShowResult result) { result_ = result; }
    /// While set, no video ever becomes ready (an empty inventory of ads).
    void setNeverReady(bool never);
    /// The player closes the video: it ends on the next pump, reported as skipped. Refused (false)
    /// before skipAfter seconds, as the skip control is not shown before then.
    bool skip();

    /// What the client did since it was made, for reports.
    struct Tally {
        int started = 0, finished = 0, skipped = 0, failed = 0;
    };
    const Tally& tally() const { return tally_; }

  private:
    enum class State { Uninitialized, Loading, Ready, Showing };
    void deliver(std::function<void(AdsListener&)> event);
    void deliverEnd(ShowResult result);

    Log& log_;
    State state_ = State::Uninitialized;
    bool neverReady_ = false;
    Tally tally_;
    double now_ = 0;
    double startedAt_ = 0;
    double due_ = 0;
    ShowResult result_ = ShowResult::Finished;
    ShowResult endingAs_ = ShowResult::Finished;
    std::vector<AdsListener*> listeners_;
    std::vector<std::function<void(AdsListener&)>> queue_;
};

}  // namespace cp
