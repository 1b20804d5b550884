#pragma once
// The names of the game's controls, found by building every scene of the scene list in memory and
// collecting the objects that carry a button, so the list stays true as screens gain controls.

#include <string>
#include <string_view>
#include <vector>

namespace cp {

struct ControlName {
    std::string name;
    /// The scenes that hold it, by number.
    std::vector<int> scenes;
};

/// Every control of the game, sorted by name. Touches no file: the scenes are built on in-memory
/// services and never run.
const std::vector<ControlName>& gameControls();

/// The names closest to `word` (by edit distance, ignoring case), best first; at most `limit`, and
/// none that are too far off to be a slip of the keyboard.
std::vector<std::string> closestNames(std::string_view word, const std::vector<std::string>& names,
                                      std::size_t limit = 3);

}  // namespace cp
