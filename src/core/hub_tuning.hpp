#pragma once
// The hub's tuning values: what a board recipe sets and the hub, walls, pusher, tap zone, blasts and
// regeneration read. One struct, handed over whole, so a value added here reaches every board.

namespace cp {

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

    bool operator==(const HubTuning&) const = default;
};

}  // namespace cp
