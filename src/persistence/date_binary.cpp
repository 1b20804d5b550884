/*
 * Converts time stamps between UTC ticks, the 64-bit stored form and decimal text, and turns the
 * time between two moments into regenerated coins. A stored text passes through parseStampText,
 * stampToUtcTicks, elapsedSeconds and offlineRegenCoins in turn; toBinaryLocal and stampText go
 * the other way. The functions share no state.
 */
#include "persistence/date_binary.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace cp {
namespace {

constexpr std::int64_t kTicksCeiling = static_cast<std::int64_t>(kStampUtcBit);  // 2^62

// Halves go to the even neighbour: 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) =
// 4.
double roundHalfEven(double x) {
    const double r = std::round(x);  // halves away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return r;
}

}  // namespace

std::int64_t toBinaryLocal(std::int64_t utcTicks) {
    std::uint64_t stored = static_cast<std::uint64_t>(utcTicks);
    // Ticks of -1 become 2^62 - 1, which stampToUtcTicks maps back to -1.
    if (utcTicks < 0) stored += static_cast<std::uint64_t>(kTicksCeiling);
    return static_cast<std::int64_t>((stored & kStampTicksMask) | kStampLocalBit);
}

std::optional<std::int64_t> stampToUtcTicks(std::int64_t binary, std::int64_t localOffsetTicks) {
    // Bounding the offset first keeps the sums below from overflowing, as ticks stay under 2^62.
    if (localOffsetTicks < -kTicksPerDay || localOffsetTicks > kTicksPerDay) return std::nullopt;
    const auto bits = static_cast<std::uint64_t>(binary);
    auto ticks = static_cast<std::int64_t>(bits & kStampTicksMask);
    std::int64_t utc = 0;
    if (bits & kStampLocalBit) {
        if (ticks > kTicksCeiling - kTicksPerDay) ticks -= kTicksCeiling;
        utc = ticks;
    } else if (bits & kStampUtcBit) {
        utc = ticks;
    } else {
        utc = ticks - localOffsetTicks;
    }
    const std::int64_t local = utc + localOffsetTicks;
    if (local < 0 || local > kMaxStampTicks) return std::nullopt;
    return utc;
}

std::optional<std::int64_t> parseStampText(std::string_view text) {
    // from_chars takes a minus but no plus, so the plus is removed here, and "+-5" has to be
    // refused by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, value);
    if (res.ec != std::errc{} || res.ptr != end) return std::nullopt;
    return value;
}

std::string stampText(std::int64_t binary) {
    // The longest int64 text has 20 characters, so to_chars cannot run out of room.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, binary);
    return std::string(buf, res.ptr);
}

double elapsedSeconds(std::int64_t fromUtcTicks, std::int64_t toUtcTicks) {
    // Whole seconds and the remaining ticks apart: no int64 overflow for any input, and a
    // half second stays exactly a half for the rounding that follows.
    const std::int64_t secs = toUtcTicks / kTicksPerSecond - fromUtcTicks / kTicksPerSecond;
    // The rest may be negative: from 0.7 s to 2.2 s gives 2 whole seconds and -0.5, so 1.5.
    const std::int64_t rest = toUtcTicks % kTicksPerSecond - fromUtcTicks % kTicksPerSecond;
    return static_cast<double>(secs) + static_cast<double>(rest) / static_cast<double>(kTicksPerSecond);
}

// With 95.5 seconds and 30 per coin: 95.5 rounds to 96, the remainder 6 is dropped, and 90 / 30
// gives 3 coins, or 2 if the cap is 2.
int offlineRegenCoins(double elapsed, int secondsPerCoin, int cap) {
    if (secondsPerCoin < 1 || cap <= 0 || !std::isfinite(elapsed)) return 0;
    const double rounded = roundHalfEven(elapsed);
    if (rounded < 0 || rounded > std::numeric_limits<std::int32_t>::max()) return 0;
    const auto seconds = static_cast<std::int32_t>(rounded);
    const float whole = static_cast<float>(seconds - seconds % secondsPerCoin);
    const double count = roundHalfEven(static_cast<double>(whole / static_cast<float>(secondsPerCoin)));
    // Float can round a count near 2^31 up to 2^31, which int cannot hold; comparing with the cap
    // first returns before the cast.
    if (count >= static_cast<double>(cap)) return cap;
    return static_cast<int>(count);
}

}  // namespace cp
