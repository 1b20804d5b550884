/*
 * Turns integers and strings into stream bytes and back. Writer appends to a vector its caller
 * owns, while Cursor walks a span and hands out one value per call. Both treat a string as a
 * prefix of 7-bit groups, lowest group first, followed by its bytes, but only the reading side
 * checks the length and the UTF-8.
 */
#include "persistence/nrbf.hpp"

#include <limits>

namespace cp::nrbf {

// Counts one prefix byte per started group of 7 bits: 127 bytes of text take 1 + 127 = 128, and
// 128 bytes take 2 + 128 = 130.
std::size_t lengthPrefixedSize(std::string_view text) {
    std::size_t prefix = 1;
    for (std::size_t n = text.size(); n >= 0x80; n >>= 7) ++prefix;
    return prefix + text.size();
}

void Writer::int32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(u >> shift));
}

void Writer::lengthPrefixed(std::string_view text) {
    std::size_t n = text.size();
    // The high bit says that another group follows: a length of 300 goes out as 0xAC, then 0x02.
    while (n >= 0x80) {
        byte(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    byte(static_cast<std::uint8_t>(n));
    out_.insert(out_.end(), text.begin(), text.end());
}

bool Cursor::byte(std::uint8_t& out) {
    if (remaining() < 1) return false;
    out = bytes_[pos_++];
    return true;
}

bool Cursor::int32(std::int32_t& out) {
    if (remaining() < 4) return false;
    std::uint32_t u = 0;
    // Widened before the shift, because a byte promoted to int could be shifted into the sign bit.
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes_[pos_ + i]) << (8 * i);
    out = static_cast<std::int32_t>(u);
    pos_ += 4;
    return true;
}

ReadStatus Cursor::lengthPrefixed(std::string& out, std::uint64_t& claimed, std::size_t& available) {
    std::size_t p = pos_;
    std::uint64_t length = 0;
    for (int i = 0;; ++i) {
        // Five groups carry 35 bits, so the sum is kept in 64 bits and can still exceed INT32_MAX,
        // which the check after the loop refuses.
        if (i == 5) return ReadStatus::BadPrefix;
        if (p >= bytes_.size()) return ReadStatus::Truncated;
        const std::uint8_t b = bytes_[p++];
        length |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) break;
    }
    if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return ReadStatus::BadPrefix;
    }
    claimed = length;
    available = bytes_.size() - p;
    if (length > available) return ReadStatus::TooLong;
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + p);
    const std::string_view text(start, static_cast<std::size_t>(length));
    if (!isWellFormedUtf8(text)) return ReadStatus::BadUtf8;
    out.assign(text);
    pos_ = p + static_cast<std::size_t>(length);
    return ReadStatus::Ok;
}

bool isWellFormedUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // 0xC0 and 0xC1 could only begin overlong forms, so they are refused like stray
        // continuation bytes and 0xF5 upwards.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
        } else {
            return false;
        }
        // Must precede the reads of s[i + 1] and beyond, as the text may end inside a sequence.
        if (n - i < len) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

std::string quoted(std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        // Unsigned, so that bytes from 0x80 up give table indexes within 0..15.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    out += '"';
    if (text.size() > limit) out += "...";
    return out;
}

}  // namespace cp::nrbf
