#pragma once
// Experience caps: entry i of the running sums is the total experience at which level i + 1 begins.

#include <vector>

namespace cp {

struct LevelState {
    int level = 0;
    int current = 0;  // experience gained within the level
    int total = 0;    // experience span of the level
};

/// Running sums of the experience needed for each level step.
std::vector<int> buildLevelCaps(const std::vector<int>& xpPerLevel);

/// The level for an experience total. At or above the last cap the level is the table's length and
/// the bar shows full. Below the first cap (a table whose first entry is not 0) it is level 0 with
/// the first cap as its span.
LevelState evaluateLevel(const std::vector<int>& caps, const std::vector<int>& xpPerLevel, int xp);

}  // namespace cp
