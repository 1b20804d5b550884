#pragma once
// The colours every screen shares, beside the layout they are placed by: the HUD, the inventory and
// online screens, the level select and the board's feedback all take their gold and their soft text
// from here, so the screens match.

#include "platform/gui.hpp"

namespace cp::palette {

/// Titles, headline figures and what the player has earned.
inline constexpr Color kGold{1.0f, 0.82f, 0.25f, 1};
/// Captions and secondary text on a dark ground.
inline constexpr Color kSoftText{0.7f, 0.75f, 0.9f, 1};
/// A control that neither buys nor confirms: back, close, no thanks.
inline constexpr Color kNeutralControl{0.25f, 0.28f, 0.40f, 1};
inline constexpr Color kWhite{1, 1, 1, 1};

}  // namespace cp::palette
