#pragma once
// The hub's tuning values: what a board recipe sets and the hub, walls, pusher, tap zone, blasts and
// regeneration read. One struct, handed over whole, so a value added here reaches every board.

#include <algorithm>

namespace cp {

/// What one purchase of an upgrade does to the value it finds: changes it by `share` of it, and by at
/// least `floor`. A share keeps each board's own scale (a 7 s board is not cut by the same seconds as
/// a 9 s one) and makes later purchases add less where the value falls; the floor keeps every
/// purchase worth something.
struct UpgradeStep {
    float share = 0;
    float floor = 1;

    bool operator==(const UpgradeStep&) const = default;
};

/// A stepped value to a tenth, as the shop shows it.
inline float toTenths(float v) {
    return static_cast<float>(static_cast<int>(v * 10.0f + 0.5f)) / 10.0f;
}

/// `base` after `level` purchases that each raise it by `step`.
/// Levels come from a store: past kMaxSteppedLevels purchases a value changes no more.
inline constexpr int kMaxSteppedLevels = 1000;

inline float steppedUp(float base, int level, UpgradeStep step) {
    float v = base;
    for (int i = 0; i < std::min(level, kMaxSteppedLevels); ++i) v += std::max(step.floor, step.share * v);
    return toTenths(v);
}

/// `base` after `level` purchases that each lower it by `step`, never below `limit`.
inline float steppedDown(float base, int level, UpgradeStep step, float limit) {
    float v = base;
    for (int i = 0; i < std::min(level, kMaxSteppedLevels) && v > limit; ++i)
        v -= std::max(step.floor, step.share * v);
    return toTenths(std::max(v, std::min(base, limit)));
}

struct HubTuning {
    float groundFriction = 0.05f;
    float groundBounciness = 0;
    float spawnHeightFromGround = 2.0f;
    float pusherSpeed = 1.0f;
    float wallMoveHeight = 4.0f;
    float wallSpeed = 1.0f;
    float wallDuration = 5.0f;
    float tapActionRegenTime = 1.0f;
    int tapActionLimit = 4;
    int regenOfflineSpeed = 0;
    int regenOfflineMaxCoin = 0;
    int regenOnlineSpeed = 0;
    int regenOnlineMaxCoin = 0;
    int startingCoin = 0;
    int jokerCoinNumber = 4;
    float bigCoinPower = 0;
    float bigCoinRadius = 0;
    float multiplXpDuration = 10.0f;
    float multiplValueDuration = 10.0f;
    float expanderMultiplicator = 2.0f;
    int showerCoinNumber = 10;
    float showerCoinDelay = 0.2f;
    /// What each purchase of quicker drops takes off the regeneration interval while playing, and
    /// the shortest interval it reaches, as a share of regenOnlineSpeed.
    UpgradeStep quickerDropsStep{0, 1};
    float quickerDropsLimit = 0;
    /// What each purchase of wall time adds to the time raised walls stay up.
    UpgradeStep wallTimeStep{0, 1};
    /// What each purchase of bigger showers adds to a shower's coins (a fraction is carried from
    /// shower to shower).
    UpgradeStep showerCoinsStep{0, 1};
    /// Coins of the shower a sold set sets off; 0 gives a shower as large as any other.
    int rewardShowerCoins = 0;

    bool operator==(const HubTuning&) const = default;
};

}  // namespace cp
