#pragma once
// `coinpusher save inspect [FILE]`: prints a board snapshot as JSON and what a load would do with it.

#include <filesystem>
#include <iosfwd>

namespace cp {

/// Exit code when the snapshot reads but a load would leave pieces out or correct values: the
/// command's "failed" (3 means no display elsewhere); the JSON's load.outcome says "partial".
inline constexpr int kSaveInspectPartial = 1;

/// Prints the snapshot's eight members by name ("coin", "xp", then the six text arrays) and a
/// "load" member (what a load would restore and every piece it would leave out or value it would
/// correct, by the game's own checks) as one JSON object. Returns 0 when a load would take it
/// whole, kSaveInspectPartial when it would take part of it. A missing file, one that cannot be
/// read, or one that a load would refuse whole gives one line on `err` and 1.
int runSaveInspect(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

}  // namespace cp
