// libFuzzer target for the board snapshot reader: whatever it accepts must write back and read
// again to the same record, and what a load would restore of it stays on the board and bounded.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "persistence/game_data.hpp"
#include "persistence/restore_plan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every refusal must say why: a failure without a reason is an assertion in this build.
    const auto first = cp::readGameData(std::span(data, size));
    if (!first) return 0;
    if (cp::validateGameData(*first)) {
        const auto plan = cp::planRestore(*first, [](bool prize, const std::string& tag) {
            return prize ? tag == "Amethyst" : tag == "CoinStandard" || tag == "BitCoin";
        });
        if (plan.pieces.size() > cp::kMaxRestoredPieces || plan.coin < 0 || plan.xp < 0) std::abort();
        for (const auto& p : plan.pieces)
            if (!(std::abs(p.position.x) <= cp::kBoardReach && std::abs(p.position.z) <= cp::kBoardReach &&
                  p.position.y >= -cp::kBoardReach && p.position.y <= cp::kSkyReach))
                std::abort();
    }
    const auto bytes = cp::writeGameData(*first);
    const auto second = cp::readGameData(bytes);
    if (!second || !(*second == *first)) std::abort();
    if (cp::writeGameData(*second) != bytes) std::abort();
    return 0;
}
