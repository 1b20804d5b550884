#pragma once
// Rewarded videos: while the advertising network has a video ready, two controls offer it; a video
// watched to the end pays 6 coins into the wallet (through the hub, so a doubled value doubles it).
// At most kVideosPerHour pay within any hour of real time; past that the offers rest and a caption
// says when the next one comes.

#include <deque>
#include <string>

#include "platform/gui.hpp"
#include "platform/online_clients.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;

class RewardedAdsButton : public Component, public AdsListener {
  public:
    static constexpr int kReward = 6;
    static constexpr int kVideosPerHour = 3;
    static constexpr double kCapSeconds = 3600;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    /// Shows the video when one is ready; does nothing otherwise.
    void ShowRewardedVideo();

    void onAdReady(const std::string& placementId) override;
    void onAdFinished(const std::string& placementId, ShowResult result) override;
    void onAdError(const std::string& message) override;
    void onAdStarted(const std::string& placementId) override;

    /// Shown only while a video is ready.
    GameObject* watchVideo = nullptr;
    GameObject* getMoreDrops = nullptr;
    /// The same offer in the second out-of-coins panel; optional.
    GameObject* getMoreDropsTapJoy = nullptr;
    /// Shown when a reward is credited; it hides itself again.
    GameObject* rewardText = nullptr;
    /// Says how many videos are left this hour, or when the next one comes; optional.
    Label* capText = nullptr;
    std::string myPlacementId = "rewardedVideo";

    bool adsAvailable() const { return areAdsAvailable_; }
    /// Coins the videos of this scene put into the wallet.
    int coinsCredited() const { return coinsCredited_; }
    /// Videos that may still pay within the hour.
    int videosLeft() const { return kVideosPerHour - static_cast<int>(paidAt_.size()); }

  private:
    void showControls(bool shown);
    /// Forgets the paid videos older than the hour.
    void forgetOld();

    std::string gameId_;
    bool areAdsAvailable_ = false;
    bool listening_ = false;
    int coinsCredited_ = 0;
    /// Real times of the videos paid within the last hour, the oldest first.
    std::deque<double> paidAt_;
    GameManagerScript* gameManagerScript_ = nullptr;
};

/// An idle one-second countdown that scenes may carry; nothing reads it.
class AdChecker : public Component {
  public:
    void update() override;
    float timeLeft() const { return timeLeft_; }

  private:
    float timeLeft_ = 1.0f;
};

}  // namespace cp
