/*
 * Turns vectors into snapshot text and back without using the locale. Writing expands each float
 * to its exact decimal digits and rounds that digit string by hand to three places. Reading cuts
 * the text at commas and passes each part to a strict parser, and one bad part fails the whole
 * vector.
 */
#include "persistence/vector_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace cp {
namespace {

void appendThreeDecimals(std::string& out, float value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // A float has 24 significant bits, so value = m * 2^(exp - 24) has at most 24 - exp decimals:
    // printing that many gives the exact value, which is then rounded by hand (to_chars would round
    // ties to even).
    const double magnitude = std::fabs(static_cast<double>(value));
    int exp = 0;
    std::frexp(magnitude, &exp);
    // For 1.25 exp is 1, giving 23 decimals; for 0.075 it is -3, giving 27. The minimum of 4
    // guarantees the rounding digit read at point + 4, and 160 is enough because no float needs
    // more than 149 decimals.
    const int precision = std::clamp(24 - exp, 4, 160);
    char buf[220];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, precision);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t point = text.find('.');

    // Integer digits and three decimals as one digit string; the next digit decides the rounding.
    std::string digits(text.substr(0, point));
    digits.append(text.substr(point + 1, 3));
    // 0.0625 gives digits "0062" and next digit 5, so it becomes 0.063.
    if (text[point + 4] >= '5') {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        // Nothing but nines: 9.9996 has digits "9999", which turn to "0000" and gain a leading 1,
        // giving 10.000.
        if (i == 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[i - 1];
        }
    }
    if (value < 0 && digits.find_first_not_of('0') != std::string::npos) out += '-';
    out.append(digits, 0, digits.size() - 3);
    out += '.';
    out.append(digits, digits.size() - 3, 3);
}

std::optional<float> parseComponent(std::string_view part) {
    if (!part.empty() && part.front() == '+') {
        part.remove_prefix(1);
        // from_chars takes a minus but no plus, so the plus is stripped first; without this test
        // "+-1" would pass as -1.
        if (!part.empty() && part.front() == '-') return std::nullopt;
    }
    if (part.empty()) return std::nullopt;
    float value = 0;
    const char* end = part.data() + part.size();
    const auto res = std::from_chars(part.data(), end, value, std::chars_format::general);
    // from_chars also accepts "inf" and "nan" and stops quietly at trailing characters, hence the
    // two extra tests.
    if (res.ec != std::errc{} || res.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::string vector3ToString(Vec3 v) {
    std::string out;
    out.reserve(24);
    appendThreeDecimals(out, v.x);
    out += ',';
    appendThreeDecimals(out, v.y);
    out += ',';
    appendThreeDecimals(out, v.z);
    return out;
}

std::optional<Vec3> vector3FromString(std::string_view text) {
    float parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',');
        // Only the third part may lack a comma: "1,2" fails at i = 1.
        if (comma == std::string_view::npos && i < 2) return std::nullopt;
        const auto value = parseComponent(text.substr(0, comma));
        if (!value) return std::nullopt;
        parts[i] = *value;
        if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
    }
    return Vec3{parts[0], parts[1], parts[2]};
}

}  // namespace cp
