#pragma once
// The stored regeneration time stamp: a 64-bit value laid out like .NET's DateTime.ToBinary of a
// local time, kept as decimal text in the preference store. Ticks are 100 ns since 0001-01-01 00:00
// (proleptic Gregorian), as the platform clock counts them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services.hpp"

namespace cp {

inline constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
/// 9999-12-31 23:59:59.9999999, the last moment a stamp may name.
inline constexpr std::int64_t kMaxStampTicks = 3'155'378'975'999'999'999;
/// Bit 63: the stamp was taken from local time and bits 0-61 hold UTC ticks.
inline constexpr std::uint64_t kStampLocalBit = 0x8000'0000'0000'0000ull;
/// Bit 62, with bit 63 clear: bits 0-61 are UTC ticks; with both clear they are local ticks.
inline constexpr std::uint64_t kStampUtcBit = 0x4000'0000'0000'0000ull;
inline constexpr std::uint64_t kStampTicksMask = 0x3FFF'FFFF'FFFF'FFFFull;

/// Bit 63 set, bits 0-61 the UTC ticks. A UTC moment just before year 1 (possible for a local time
/// early on 0001-01-01 east of Greenwich) is stored as 2^62 + ticks, as .NET does. Meant for the
/// date range; ticks outside [-2^62, 2^62) keep only their low 62 bits.
std::int64_t toBinaryLocal(std::int64_t utcTicks);

/// The UTC moment a stamp names. Bit 63 set: bits 0-61 are UTC ticks (values within a day below 2^62
/// are the negative ones above). Bit 63 clear: bits 0-61 are UTC ticks if bit 62 is set, otherwise
/// local ticks, from which localOffsetTicks (local minus UTC, the clock's offset near that moment)
/// is subtracted. nullopt when the local time (UTC + offset) falls outside year 1 to 9999, or when
/// the offset is more than a day either way.
std::optional<std::int64_t> stampToUtcTicks(std::int64_t binary, std::int64_t localOffsetTicks);

/// Signed decimal: an optional single '+' or '-', then digits only, the whole text consumed and the
/// value within 64 bits; nullopt otherwise (empty text, spaces, grouping, overflow).
std::optional<std::int64_t> parseStampText(std::string_view text);
/// Minus sign when negative, then the digits.
std::string stampText(std::int64_t binary);

/// Seconds from one UTC moment to another; negative when `to` is earlier. Comparing UTC moments
/// keeps a change of the local offset (daylight saving, travel) out of the elapsed time.
double elapsedSeconds(std::int64_t fromUtcTicks, std::int64_t toUtcTicks);

/// Coins regenerated while the game was closed. Elapsed seconds (between the two moments in UTC,
/// see elapsedSeconds) are rounded half to even to whole seconds, and the count of whole intervals
/// is worked in float and rounded half to even. 0 when elapsed is negative (clock set back), not
/// finite or beyond the 32-bit range of seconds, and when secondsPerCoin < 1; at most max(cap, 0).
int offlineRegenCoins(double elapsedSeconds, int secondsPerCoin, int cap);

}  // namespace cp
