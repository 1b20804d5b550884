#pragma once
// Numbers as the user wrote them, read whole, and the ranges the command line and a replay file
// share, so that both refuse the same words with the same sentence.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace cp {

/// A finite decimal, the whole text ("1e3" is a thousand; "12x", " 5" and "nan" are not numbers).
inline std::optional<double> parseDecimal(const std::string& text) {
    double value = 0;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(text.data(), last, value);
    if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

/// A whole number of type T, the whole text; a sign where T has none, or too large a value, is none.
template <typename T>
std::optional<T> parseWholeNumber(const std::string& text) {
    T value{};
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(text.data(), last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

/// The text in double quotes, each byte that is not printable ASCII written as \xNN and long texts
/// cut, so that a quoted word can never send control bytes to the terminal.
inline std::string quotedForTerminal(const std::string& text, std::size_t limit = 60) {
    static const char* digits = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == limit) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out + "\"";
}

/// "--seed takes a whole number from 0 to 18446744073709551615, got "-1"" and its like.
inline std::string seedRefusal(const std::string& option, const std::string& got) {
    return option + " takes a whole number from 0 to 18446744073709551615, got " + quotedForTerminal(got);
}
inline std::string sceneRefusal(const std::string& option, int sceneCount, const std::string& got) {
    return option + " takes a scene number from 0 to " + std::to_string(sceneCount - 1) + ", got " +
           quotedForTerminal(got);
}

}  // namespace cp
