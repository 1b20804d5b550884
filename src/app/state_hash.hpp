#pragma once
// One number for the state of a board: every piece's tag, position and rotation, the wallet, the
// experience and the currency. Two runs of the same seed and inputs give the same hash; a replay
// of a recorded session ends on the hash the session ended on.

#include <cstdint>
#include <string>

namespace cp {

class Scene;

/// FNV-1a over the pieces in scene order and the three balances, floats by their bit patterns.
/// 0 when the scene has no hub.
std::uint64_t stateHash(const Scene& scene);
/// The hash as 16 hex digits, as reports print it.
std::string stateHashText(const Scene& scene);

}  // namespace cp
