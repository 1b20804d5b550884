#include "platform/format.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace cp {

std::string formatFloat(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0.0f) return "0";

    // Every float is exact as a double, and 120 digits hold its whole decimal expansion, so the
    // digits below are exact and the rounding sees the true value.
    char buf[160];
    const double magnitude = std::fabs(static_cast<double>(value));
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 120);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t ePos = text.find('e');

    char digits[8];  // first eight significant digits, the last only for rounding
    int count = 0;
    for (std::size_t i = 0; i < ePos && count < 8; ++i) {
        if (text[i] != '.') digits[count++] = text[i];
    }
    int exponent = 0;
    std::from_chars(text.data() + ePos + (text[ePos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);

    int kept = 7;
    if (digits[7] >= '5') {
        int i = 6;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {  // 9999999.5 and the like carry into a new leading digit
            digits[0] = '1';
            ++exponent;
        }
    }
    while (kept > 1 && digits[kept - 1] == '0') --kept;

    std::string out;
    if (value < 0) out += '-';
    if (exponent < -4 || exponent >= 7) {
        out += digits[0];
        if (kept > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(kept - 1));
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        const int absExp = exponent < 0 ? -exponent : exponent;
        if (absExp < 10) out += '0';
        out += formatInt(absExp);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<std::size_t>(kept));
    } else {
        const int intDigits = exponent + 1;
        for (int i = 0; i < intDigits; ++i) out += i < kept ? digits[i] : '0';
        if (kept > intDigits) {
            out += '.';
            out.append(digits + intDigits, static_cast<std::size_t>(kept - intDigits));
        }
    }
    return out;
}

std::string formatInt(int value) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

}  // namespace cp
