#pragma once
// A look at one collision step between two coins, without a world: what the game's coin routine
// and Bullet's own convex algorithm each find. Tests hold the one against the other.

#include "platform/math.hpp"

namespace cp {

struct CoinPose {
    Vec3 position;
    Quat rotation;
};

/// The deepest point two shapes report after one collision step.
struct CoinContact {
    /// A point came within the distance at which the world keeps contact points.
    bool touching = false;
    /// On the second shape, pointing to the first.
    Vec3 normal;
    /// Signed distance of the deepest point: negative when the shapes overlap.
    float depth = 0;
    int points = 0;
};

enum class CoinRoutine {
    /// The routine the world runs for coins.
    Game,
    /// Bullet's convex algorithm (GJK and EPA).
    Bullet,
};

/// Two round coins of the given size; `margin` is the rounded skin, within their outer size.
CoinContact probeCoinPair(float diameter, float thickness, float margin, CoinPose a, CoinPose b,
                          CoinRoutine routine);
/// A coin (the first shape) and a box of half size `boxHalf`, each with its rounded skin.
CoinContact probeCoinOnBox(float diameter, float thickness, float margin, CoinPose coin, Vec3 boxHalf,
                           float boxMargin, CoinPose box, CoinRoutine routine);

}  // namespace cp
