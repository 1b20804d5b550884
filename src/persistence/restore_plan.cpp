/*
 * Decides which pieces of a snapshot come back, without touching the scene: the result is a plan
 * and the reasons for what it drops. Each piece passes four tests in turn, for a known tag, a
 * place on the board, the piece limit and room among the pieces already taken. Occupied answers
 * the last one from a hash grid, which holds accepted pieces only, so the order in which pieces
 * are offered affects which ones stay.
 */
#include "persistence/restore_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "persistence/vector_text.hpp"

namespace cp {

namespace {

// The height range is lopsided, from -50 to 1000. A NaN coordinate fails its comparison and counts
// as off the board.
bool onTheBoard(Vec3 p) {
    return std::abs(p.x) <= kBoardReach && std::abs(p.z) <= kBoardReach && p.y >= -kBoardReach &&
           p.y <= kSkyReach;
}

// The centres of the pieces taken so far, in cells of kCrowdRadius: whatever lies within that of a
// piece is in its cell or a neighbouring one.
class Occupied {
  public:
    enum class Fit { Free, Inside, Crowded };
    // Looks through the 27 cells around the piece. Inside is returned at the first centre closer
    // than 0.05, so it wins over Crowded. The piece itself is not in the grid yet: 15 close
    // neighbours still leave it Free, 16 make it Crowded, and pieces taken earlier are not judged
    // again.
    Fit fit(Vec3 p) const {
        const Cell c = cellOf(p);
        int near = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = cells_.find(key({c.x + dx, c.y + dy, c.z + dz}));
                    if (it == cells_.end()) continue;
                    for (const Vec3& q : it->second) {
                        const float ddx = p.x - q.x, ddy = p.y - q.y, ddz = p.z - q.z;
                        const float d2 = ddx * ddx + ddy * ddy + ddz * ddz;
                        if (d2 < kOverlapDistance * kOverlapDistance) return Fit::Inside;
                        if (d2 < kCrowdRadius * kCrowdRadius) ++near;
                    }
                }
        return near >= kCrowdLimit ? Fit::Crowded : Fit::Free;
    }
    void add(Vec3 p) { cells_[key(cellOf(p))].push_back(p); }

  private:
    struct Cell {
        std::int64_t x, y, z;
    };
    static Cell cellOf(Vec3 p) {
        // Rounds down rather than towards zero, so -0.2 falls in cell -1 and 0.2 in cell 0, and
        // the cells around zero are as wide as the others.
        auto at = [](float v) { return static_cast<std::int64_t>(std::floor(v / kCrowdRadius)); };
        return {at(p.x), at(p.y), at(p.z)};
    }
    // Positions are within kSkyReach, so a cell's numbers fit 21 bits each.
    static std::uint64_t key(Cell c) {
        // The bias makes negative cell numbers positive before they are masked: cell -101 becomes
        // 1048475. The three parts then fill separate bits, and two cells in range cannot share a
        // key.
        constexpr std::int64_t kBias = 1 << 20;
        auto part = [](std::int64_t v) { return static_cast<std::uint64_t>(v + kBias) & 0x1fffff; };
        return part(c.x) << 42 | part(c.y) << 21 | part(c.z);
    }
    std::unordered_map<std::uint64_t, std::vector<Vec3>> cells_;
};

}  // namespace

RestorePlan planRestore(const GameData& data, const std::function<bool(bool, const std::string&)>& known,
                        std::size_t maxPieces) {
    RestorePlan plan;
    plan.coin = data.coin;
    plan.xp = data.xp;
    // The game never takes the wallet or the experience below 0.
    if (plan.coin < 0) {
        plan.changes.push_back("the wallet " + std::to_string(data.coin) + " is negative; restored as 0");
        plan.coin = 0;
    }
    if (plan.xp < 0) {
        plan.changes.push_back("the experience " + std::to_string(data.xp) + " is negative; restored as 0");
        plan.xp = 0;
    }
    std::size_t overLimit = 0, inside = 0, crowded = 0, tolerated = 0;
    Occupied occupied;
    auto add = [&](bool prize, const std::vector<std::string>& tags,
                   const std::vector<std::string>& positions, const std::vector<std::string>& rotations) {
        const char* kind = prize ? "prize" : "coin";
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const std::string where = std::string(kind) + " " + std::to_string(i) + " (\"" + tags[i] + "\")";
            if (!known(prize, tags[i])) {
                plan.changes.push_back(where + " left out: no " + kind + " template bears that tag");
                continue;
            }
            // The three lists are read with one index, which relies on the caller having validated
            // the snapshot.
            const Vec3 position = vector3FromString(positions[i]).value_or(Vec3{});
            const Vec3 euler = vector3FromString(rotations[i]).value_or(Vec3{});
            if (!onTheBoard(position)) {
                plan.changes.push_back(where + " left out: at " + positions[i] + ", off the board");
                continue;
            }
            // plan.pieces holds both kinds, so prizes and coins share one limit. Tested before the
            // fit, so that a piece over the limit uses up none of the tolerated overlaps.
            if (plan.pieces.size() >= maxPieces) {
                ++overLimit;
                continue;
            }
            // The allowance is shared by both kinds too. Of 100 coins on one spot the first is
            // Free, the next 64 are tolerated and the last 35 are counted as inside, which
            // restores 65.
            if (const Occupied::Fit fit = occupied.fit(position); fit != Occupied::Fit::Free) {
                if (tolerated >= kOverlapsRestored) {
                    ++(fit == Occupied::Fit::Inside ? inside : crowded);
                    continue;
                }
                ++tolerated;
            }
            // Tolerated pieces are entered as well, since they will take up room; those left out
            // never crowd a later one.
            occupied.add(position);
            plan.pieces.push_back({prize, tags[i], position, euler});
        }
    };
    // Prizes are the collection the player works for: they go first when the limit bites.
    add(true, data.goPrizeTag, data.goPrizePos, data.goPrizeRot);
    add(false, data.goCoinTag, data.goCoinPos, data.goCoinRot);
    if (inside > 0)
        plan.changes.push_back(std::to_string(inside) + " pieces left out: each lay inside another piece");
    if (crowded > 0)
        plan.changes.push_back(std::to_string(crowded) + " pieces left out: each had " +
                               std::to_string(kCrowdLimit) + " others within a coin's radius");
    if (overLimit > 0)
        plan.changes.push_back(std::to_string(overLimit) + " pieces left out: a board restores at most " +
                               std::to_string(maxPieces));
    // Back to file order: coins first, then prizes.
    std::stable_partition(plan.pieces.begin(), plan.pieces.end(),
                          [](const RestorePiece& p) { return !p.prize; });
    return plan;
}

}  // namespace cp
