#pragma once
// The keyboard of a desktop player, beside the pointer: Esc closes the open panel or pauses, Space
// taps the middle of the tap zone, M mutes; F11 (full screen) stays with the window. Keys act
// through the scene's own controls and the pointer, so a recording sees them as it sees a click.

#include <optional>

#include "platform/engine.hpp"

namespace cp {

class Engine;

/// The keys the game answers, whatever the keyboard's layout calls them.
enum class GameKey { Back, Tap, Mute, FullScreen };

/// Esc: presses the close control of the open panel ("Close...Button"), else the pause control,
/// which also resumes. False when the scene has neither (the splash).
bool pressBackKey(Engine& engine);

/// Space: the pixel at the middle of the open board's tap zone (tagged "TapZone"), where the key
/// presses the pointer; none where the scene has no tap zone or it is off the screen.
std::optional<Vec2> tapZonePixel(Engine& engine);

}  // namespace cp
