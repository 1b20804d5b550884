#pragma once
// Coins that come back over time: a once-a-second countdown while playing, and the coins that
// regenerated while the game was closed, from the time stamp of the last save.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/board_context.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Inventory;

/// Preference key of the moment of the last save, the start of offline regeneration.
inline constexpr std::string_view kRegenTimeStampKey = "LastDateTimeForRegenOffline";

class RegenManagerScript : public Component, public CoinRegeneration {
  public:
    void awake() override;
    void start() override;

    /// Coins regenerated while the game was closed, capped; 0 when no usable time stamp is stored.
    int GetTotalCoinRegenOffline() override;
    /// Recomputes the online cap and interval from the current upgrade levels.
    void UpdateTimer() override;
    /// One tick of the countdown.
    void RegenOnlineTimer();
    /// Stores the present moment as the regeneration time stamp.
    void StoreTimeStamp();
    /// The present moment as the time stamp's stored text; empty without a clock.
    std::string TimeStampText();

    /// Seconds per coin and the cap, with the upgrades bought so far, while playing and while away.
    /// The interval while playing may hold a fraction (its countdowns then take turns between the
    /// whole seconds around it); onlineInterval is it in whole seconds, rounded.
    float onlineIntervalSeconds() const override { return _regenOnlineSpeed; }
    int onlineInterval() const { return static_cast<int>(_regenOnlineSpeed + 0.5f); }
    int onlineMaxCoins() const override { return _regenOnlineMaxCoin; }
    int offlineInterval() const { return _regenOfflineSpeed; }
    int offlineMaxCoins() const { return _regenOfflineMaxCoin; }

    int totalCoinRegenOffline = 0;
    Label* _timerOnlineText = nullptr;
    int timeLeftOnline = 0;
    GameManagerScript* gameManagerScript = nullptr;
    /// The present moment of the last offline computation, in UTC ticks.
    std::int64_t currentDate = 0;
    GameObject* timeLeft = nullptr;
    Inventory* inventory = nullptr;

  private:
    /// The whole seconds of the next countdown; the fraction of the interval left over is carried
    /// to the one after.
    int nextCountdown();

    int _regenOfflineSpeed = 0;
    int _regenOfflineMaxCoin = 0;
    float _regenOnlineSpeed = 0;
    float carry_ = 0;
    int _regenOnlineMaxCoin = 0;
};

}  // namespace cp
