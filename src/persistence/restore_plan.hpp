#pragma once
// What a load does with a board snapshot that read and checked well: which pieces it restores and
// what it leaves out or corrects, and why. The game's load and `save inspect` share it, so the tool
// says exactly what the game would do.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "persistence/game_data.hpp"
#include "platform/math.hpp"

namespace cp {

/// The most pieces a load restores. A board in long play holds a few hundred; far more than that
/// stalls the first frame for seconds (4,000 pieces: 3.5 s a frame) without being a board anyone played.
inline constexpr std::size_t kMaxRestoredPieces = 1000;
/// A piece further than this from the board's centre across the board, or below it, fell off long
/// ago (metres). Above it a piece may be in the air from a blast and comes down again, up to kSkyReach.
inline constexpr float kBoardReach = 50.0f;
inline constexpr float kSkyReach = 1000.0f;

/// Two pieces whose centres are closer than this lie inside each other (a third of the thinnest
/// piece, a coin's 0.15): no board that was played holds them so, and the physics would spend
/// seconds a frame pushing them apart. The later one is left out (metres).
inline constexpr float kOverlapDistance = 0.05f;
/// Nor does a played board crowd more than kCrowdLimit other centres within kCrowdRadius (a coin's
/// radius) of a piece's centre: a stack of flat coins puts 6 there, coins standing on edge face to
/// face 6 more. A piece that would be one too many is left out: a block of a thousand coins 6 cm
/// apart took 24 s and 500 MB for its first game second.
inline constexpr float kCrowdRadius = 0.5f;
inline constexpr int kCrowdLimit = 16;

struct RestorePiece {
    bool prize = false;
    std::string tag;
    Vec3 position;
    Vec3 euler;
};

struct RestorePlan {
    std::int32_t coin = 0;
    std::int32_t xp = 0;
    /// Coins first, then prizes, each in file order.
    std::vector<RestorePiece> pieces;
    /// One line per piece left out or value corrected; empty when the snapshot is taken whole.
    std::vector<std::string> changes;
};

/// `known` says whether a template of the game bears a coin (prize false) or prize tag. Expects a
/// snapshot that validateGameData accepted.
RestorePlan planRestore(const GameData& data,
                        const std::function<bool(bool prize, const std::string& tag)>& known,
                        std::size_t maxPieces = kMaxRestoredPieces);

}  // namespace cp
