#pragma once
// Clients of the online game service and the advertising network. The game only calls these; the
// build ships local implementations (src/online) and tests use doubles.

#include <functional>
#include <string>
#include <string_view>

namespace cp {

class GameServiceClient {
  public:
    virtual ~GameServiceClient() = default;
    virtual void activate() = 0;
    /// The callback runs once, later, on the game thread.
    virtual void authenticate(std::function<void(bool success)> done) = 0;
    virtual void reportProgress(const std::string& achievementId, double progress,
                                std::function<void(bool success)> done) = 0;
    virtual void showAchievements() = 0;
    virtual void signOut() = 0;
};

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

class AdsListener {
  public:
    virtual ~AdsListener() = default;
    virtual void onAdReady(const std::string& placementId) = 0;
    virtual void onAdFinished(const std::string& placementId, ShowResult result) = 0;
    virtual void onAdError(const std::string& message) = 0;
    virtual void onAdStarted(const std::string& placementId) = 0;
};

class AdsClient {
  public:
    virtual ~AdsClient() = default;
    virtual void initialize(const std::string& gameId, bool testMode) = 0;
    virtual void addListener(AdsListener* listener) = 0;
    virtual void removeListener(AdsListener* listener) = 0;
    virtual bool isReady(const std::string& placementId) = 0;
    virtual void show(const std::string& placementId) = 0;
};

}  // namespace cp
