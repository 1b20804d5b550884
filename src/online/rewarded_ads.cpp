/*
 * Offers rewarded videos and pays for those watched to the end, within an hourly limit. The
 * client's callbacks and update() meet in two pieces of state: areAdsAvailable_, raised by
 * onAdReady and dropped when a video is shown, and paidAt_, from which the limit is counted.
 * update() turns both into visible controls and a caption.
 */
#include "online/rewarded_ads.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/game_manager.hpp"
#include "online/online_settings.hpp"
#include "platform/engine.hpp"

namespace cp {

void RewardedAdsButton::awake() {
    gameId_ = OnlineSettings::read(services().prefs(), services().log()).adsGameId;
}

void RewardedAdsButton::start() {
    AdsClient* ads = services().ads;
    if (!ads) {
        services().log().warning("RewardedAdsButton: no advertising client");
        return;
    }
    // The client is normally not initialised yet, so this is false the first time.
    areAdsAvailable_ = ads->isReady(myPlacementId);
    gameManagerScript_ = getComponent<GameManagerScript>();
    // Listening starts before initialisation, so that a ready report that follows from it finds
    // this component on the list.
    ads->addListener(this);
    listening_ = true;
    ads->initialize(gameId_, /*testMode=*/false);
}

void RewardedAdsButton::onDestroy() {
    // The client keeps a plain pointer to this component, so it has to be removed before the
    // component is gone. listening_ is still false if start() found no client.
    if (listening_ && services().ads) services().ads->removeListener(this);
    listening_ = false;
}

void RewardedAdsButton::showControls(bool shown) {
    for (GameObject* control : {watchVideo, getMoreDrops, getMoreDropsTapJoy})
        if (control && control->activeSelf() != shown) control->setActive(shown);
}

void RewardedAdsButton::forgetOld() {
    // Times are appended in order, so the loop can stop at the first one younger than an hour. A
    // video paid at 100 s stops counting at 3700 s. Unscaled time keeps the hour real when the
    // game is paused or slowed.
    const double now = time().unscaledTime;
    while (!paidAt_.empty() && now - paidAt_.front() >= kCapSeconds) paidAt_.pop_front();
}

void RewardedAdsButton::update() {
    forgetOld();
    const bool capped = videosLeft() <= 0;
    showControls(areAdsAvailable_ && !capped);
    if (!capText) return;
    if (capped) {
        // Being capped means paidAt_ holds at least kVideosPerHour entries, so front() exists; the
        // oldest one frees the next place. The wait rounds up: 61 s reads as 2 min.
        const double wait = kCapSeconds - (time().unscaledTime - paidAt_.front());
        const int minutes = std::max(1, static_cast<int>(std::ceil(wait / 60)));
        capText->setText("Videos: " + std::to_string(kVideosPerHour) + " an hour; next in " +
                         std::to_string(minutes) + " min");
    } else {
        capText->setText("Videos left this hour: " + std::to_string(videosLeft()) + " of " +
                         std::to_string(kVideosPerHour));
    }
    capText->enabled = capped || areAdsAvailable_;
}

void RewardedAdsButton::ShowRewardedVideo() {
    AdsClient* ads = services().ads;
    if (!ads || !ads->isReady(myPlacementId)) return;
    // A press can come before this frame's update(), so expired payments are dropped here too.
    forgetOld();
    if (videosLeft() <= 0) {
        services().log().info("Video limit of the hour reached");
        return;
    }
    ads->show(myPlacementId);
    areAdsAvailable_ = false;
}

void RewardedAdsButton::onAdReady(const std::string& placementId) {
    if (placementId == myPlacementId) areAdsAvailable_ = true;
}

void RewardedAdsButton::onAdFinished(const std::string& /*placementId*/, ShowResult result) {
    switch (result) {
        case ShowResult::Finished: {
            if (rewardText) rewardText->setActive(true);
            if (!gameManagerScript_) {
                services().log().warning("RewardedAdsButton: no hub for the reward");
                return;
            }
            // Only a paid video uses up a place in the hour; skipped and failed ones, or one
            // without a hub, do not.
            paidAt_.push_back(time().unscaledTime);
            // The hub may credit more than kReward, 12 for 6 when the value is doubled, so the
            // gain is measured from the wallet.
            const int before = gameManagerScript_->playerActualCoins;
            gameManagerScript_->SetPlayerActualCoins(kReward);
            coinsCredited_ += gameManagerScript_->playerActualCoins - before;
            return;
        }
        case ShowResult::Skipped:
            return;
        case ShowResult::Failed:
            services().log().warning("The ad did not finish due to an error.");
            return;
    }
}

void RewardedAdsButton::onAdError(const std::string& /*message*/) {}

void RewardedAdsButton::onAdStarted(const std::string& /*placementId*/) {}

void AdChecker::update() {
    timeLeft_ -= time().deltaTime;
    if (timeLeft_ <= 0) timeLeft_ = 1.0f;
}

}  // namespace cp
