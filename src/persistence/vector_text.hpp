#pragma once
// The "x,y,z" text of positions and Euler angles in the board snapshot. Independent of the C and
// C++ locales: the decimal point is always a full stop.

#include <optional>
#include <string>
#include <string_view>

#include "platform/math.hpp"

namespace cp {

/// Each component with three decimals, the exact float value rounded half away from zero, joined
/// by commas: (1.25, 0.075, -3) -> "1.250,0.075,-3.000". A component that rounds to zero prints
/// "0.000", never "-0.000". Non-finite components print "NaN", "Infinity" or "-Infinity", which
/// vector3FromString refuses, so a caller saving a piece must skip one with such a transform.
std::string vector3ToString(Vec3 v);

/// Splits at every ',' and reads the first three parts as decimal numbers; further parts are
/// ignored. A part may have one leading '+' or '-' and an exponent ("1e3"); it may not have spaces.
/// nullopt with fewer than three parts, a part that is not wholly a number, NaN or infinity, or a
/// number outside the range of a float (too large, or too small to tell from zero).
std::optional<Vec3> vector3FromString(std::string_view text);

}  // namespace cp
