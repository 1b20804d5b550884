#pragma once
// Where everything goes on the 1080 x 1920 reference canvas: the board's top bar and its row of
// controls, the captions over the board, the panels, the toast and the row of open controls. The HUD
// and the inventory screens both place their widgets from here, so nothing overlaps by accident.

#include "platform/gui.hpp"

namespace cp::layout {

// Top bar: coins on the left, level on the right, the regeneration countdown between, the
// experience bar below.
inline constexpr Rect kTopBar{0, 0, 1080, 250};
inline constexpr Rect kCoinCaption{40, 24, 320, 44};
inline constexpr Rect kCoinText{40, 64, 360, 100};
inline constexpr Rect kLevelCaption{780, 24, 260, 44};
inline constexpr Rect kLevelText{780, 64, 260, 100};
inline constexpr Rect kTimeLeftCaption{400, 30, 280, 44};
inline constexpr Rect kTimeLeftText{400, 74, 280, 80};
inline constexpr Rect kXpBar{40, 178, 1000, 28};
inline constexpr Rect kXpCurrent{40, 208, 480, 40};
inline constexpr Rect kXpTotal{560, 208, 480, 40};

// The row of small controls under the top bar. x 220 to 660 of it belongs to the online controls.
inline constexpr Rect kFreeCoinsControl{20, 265, 180, 90};
inline constexpr Rect kTrophiesControl{680, 265, 180, 90};
inline constexpr Rect kPauseControl{880, 265, 180, 90};

// Over the board, under the row of controls.
inline constexpr Rect kValueBadge{20, 370, 230, 64};
inline constexpr Rect kCombo{250, 366, 580, 80};
inline constexpr Rect kXpBadge{830, 370, 230, 64};
inline constexpr Rect kCaption{40, 450, 1000, 90};
inline constexpr Rect kLevelBanner{90, 600, 900, 300};

// Middle of the screen: the board's own panels.
inline constexpr Rect kMoreDropsPanel{140, 700, 800, 420};
inline constexpr Rect kFreeCoinsPanel{140, 640, 800, 520};
inline constexpr Rect kInfoPanel{80, 360, 920, 1120};
inline constexpr Rect kPausedPanel{240, 760, 600, 260};

// The inventory, shop and collection panels, below the row of controls and above the open controls.
inline constexpr Rect kPanel{40, 370, 1000, 1400};
inline constexpr Rect kSettingsPanel{140, 480, 800, 900};
inline constexpr Rect kRewardText{140, 820, 800, 140};
/// A refused press says why here, over the panels' titles.
inline constexpr Rect kToast{140, 376, 800, 92};

// Bottom: the tap-action lights, then the open controls. {20, 1660, 300, 100} belongs to the online
// controls.
inline constexpr float kTapLightsTop = 1610;
inline constexpr float kOpenControlsTop = 1790;
inline constexpr float kOpenControlWidth = 250;
inline constexpr float kOpenControlHeight = 110;

}  // namespace cp::layout
