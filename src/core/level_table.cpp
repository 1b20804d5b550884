/*
 * Turns per-level experience steps into running caps, then finds where an experience total falls
 * among them.
 */
#include "core/level_table.hpp"

namespace cp {

std::vector<int> buildLevelCaps(const std::vector<int>& xpPerLevel) {
    std::vector<int> caps(xpPerLevel.size());
    for (std::size_t i = 0; i < xpPerLevel.size(); ++i) caps[i] = (i == 0 ? 0 : caps[i - 1]) + xpPerLevel[i];
    return caps;
}

LevelState evaluateLevel(const std::vector<int>& caps, const std::vector<int>& xpPerLevel, int xp) {
    const int n = static_cast<int>(caps.size());
    if (n == 0) return {};
    if (xp >= caps[n - 1]) return {n, xpPerLevel[n - 1], xpPerLevel[n - 1]};
    // With steps 10, 20, 30 the caps are 10, 30, 60; xp 25 stops at i = 1 and gives {1, 15, 20}.
    int i = 0;
    while (i < n - 1 && !(xp < caps[i])) ++i;
    if (i == 0) return {0, xp, caps[0]};
    return {i, xp - caps[i - 1], caps[i] - caps[i - 1]};
}

}  // namespace cp
