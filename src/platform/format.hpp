#pragma once
// Number texts for labels. Both ignore the C and C++ locales: the decimal point is always a full stop.

#include <string>

namespace cp {

/// General form of a float with at most 7 significant digits, trailing zeros dropped: fixed notation
/// unless the decimal exponent (after rounding to 7 digits) is below -4 or at least 7, then
/// mantissa, 'E', sign and at least two exponent digits. 20.75f -> "20.75", 1e-5f -> "1E-05",
/// 12345678.0f -> "1.234568E+07". Ties at the eighth digit round away from zero. Negative zero
/// prints "0"; NaN, infinity and minus infinity print "NaN", "Infinity" and "-Infinity".
std::string formatFloat(float value);

/// Plain decimal digits with a leading minus sign when negative, no grouping.
std::string formatInt(int value);

}  // namespace cp
