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
/// piece, a coin's 0.15), metres.
inline constexpr float kOverlapDistance = 0.05f;
/// A piece crowds the board when kCrowdLimit other centres lie within kCrowdRadius (a coin's radius)
/// of its centre: a stack of flat coins puts 6 there, coins standing on edge face to face 6 more.
inline constexpr float kCrowdRadius = 0.5f;
inline constexpr int kCrowdLimit = 16;
/// A long game leaves a few pieces so (a 525-piece board held 15, pressed into the pile), and the
/// physics parts them at once: that many are restored where they were. Past it the pieces are left
/// out: a thousand coins on one spot took 32 s and 1 GB for the first game second, a block of them
/// 6 cm apart 24 s and 500 MB; 65 on one spot take 0.13 s.
inline constexpr std::size_t kOverlapsRestored = 64;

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
