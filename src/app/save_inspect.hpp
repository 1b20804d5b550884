#pragma once
// `coinpusher save inspect [FILE]`: prints a board snapshot as JSON.

#include <filesystem>
#include <iosfwd>

namespace cp {

/// Prints the snapshot's eight members by name ("coin", "xp", then the six text arrays) as one JSON
/// object and returns 0. A missing file, one that cannot be read, or one that is not a usable board
/// snapshot gives one line on `err` and 1.
int runSaveInspect(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

}  // namespace cp
