/*
 * Turns a snapshot into the list of pieces to restore plus a line for each correction. Negative
 * totals become 0, then each piece must pass the tag, position and limit checks in that order
 * before it joins the plan. Prizes are admitted before coins, and a final partition puts the coins
 * in front again.
 */
#include "persistence/restore_plan.hpp"

#include <algorithm>
#include <cmath>

#include "persistence/vector_text.hpp"

namespace cp {

namespace {

// A NaN coordinate fails its comparison and so counts as off the board. Height is lopsided: y =
// 800 passes, y = -51 does not.
bool onTheBoard(Vec3 p) {
    return std::abs(p.x) <= kBoardReach && std::abs(p.z) <= kBoardReach && p.y >= -kBoardReach &&
           p.y <= kSkyReach;
}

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
    std::size_t overLimit = 0;
    auto add = [&](bool prize, const std::vector<std::string>& tags,
                   const std::vector<std::string>& positions, const std::vector<std::string>& rotations) {
        const char* kind = prize ? "prize" : "coin";
        // The tag count drives all three arrays, so shorter position or rotation arrays would be
        // read past their end.
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const std::string where = std::string(kind) + " " + std::to_string(i) + " (\"" + tags[i] + "\")";
            if (!known(prize, tags[i])) {
                plan.changes.push_back(where + " left out: no " + kind + " template bears that tag");
                continue;
            }
            // Text that does not parse becomes the zero vector, which lies on the board, so the
            // piece would be kept there.
            const Vec3 position = vector3FromString(positions[i]).value_or(Vec3{});
            const Vec3 euler = vector3FromString(rotations[i]).value_or(Vec3{});
            if (!onTheBoard(position)) {
                plan.changes.push_back(where + " left out: at " + positions[i] + ", off the board");
                continue;
            }
            // Tested last, so that pieces refused above use up no place. These are only counted,
            // which gives one summary line instead of one per piece.
            if (plan.pieces.size() >= maxPieces) {
                ++overLimit;
                continue;
            }
            plan.pieces.push_back({prize, tags[i], position, euler});
        }
    };
    // Prizes are the collection the player works for: they go first when the limit bites.
    add(true, data.goPrizeTag, data.goPrizePos, data.goPrizeRot);
    // Coins get the places left over: with a limit of 1000 and 30 prizes kept, 990 valid coins
    // yield 970 restored and 20 over the limit.
    add(false, data.goCoinTag, data.goCoinPos, data.goCoinRot);
    if (overLimit > 0)
        plan.changes.push_back(std::to_string(overLimit) + " pieces left out: a board restores at most " +
                               std::to_string(maxPieces));
    // Back to file order: coins first, then prizes.
    std::stable_partition(plan.pieces.begin(), plan.pieces.end(),
                          [](const RestorePiece& p) { return !p.prize; });
    return plan;
}

}  // namespace cp
