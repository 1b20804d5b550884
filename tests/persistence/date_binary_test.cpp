/*
 * Pins down the 64-bit date stamp and the arithmetic built on it. A UTC tick count goes through
 * toBinaryLocal into a stamp, stampText and parseStampText carry it to and from decimal text, and
 * stampToUtcTicks turns it back into UTC ticks or refuses it. The last two tests cover what
 * follows from two such moments: elapsedSeconds gives their distance, and offlineRegenCoins turns
 * a distance into a coin count.
 */
#include "persistence/date_binary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cp {
namespace {

constexpr std::int64_t kHour = 3600 * kTicksPerSecond;
// 2020-01-01 00:00:00 UTC.
constexpr std::int64_t k2020 = 637'134'336'000'000'000;

TEST(DateBinary, LocalStampSetsBit63AndKeepsUtcTicks) {
    const std::int64_t stamp = toBinaryLocal(k2020);
    EXPECT_LT(stamp, 0);
    // Setting bit 63 in two's complement subtracts 2^63, which int64 cannot hold as a positive
    // number; hence max and then 1 are taken off.
    EXPECT_EQ(stamp, k2020 - std::numeric_limits<std::int64_t>::max() - 1);
    EXPECT_EQ(stampText(stamp), "-8586237700854775808");
    EXPECT_EQ(parseStampText(stampText(stamp)), stamp);
    // The offset only bounds the local date; the UTC moment comes back unchanged.
    EXPECT_EQ(stampToUtcTicks(stamp, 0), k2020);
    EXPECT_EQ(stampToUtcTicks(stamp, 2 * kHour), k2020);
    EXPECT_EQ(stampToUtcTicks(stamp, -11 * kHour), k2020);
    EXPECT_EQ(stampToUtcTicks(toBinaryLocal(kMaxStampTicks), 0), kMaxStampTicks);
}

TEST(DateBinary, NegativeUtcTicksWrapBelow2To62) {
    // Local 0001-01-01 01:00 at UTC+2 is UTC 0001-01-01 minus one hour.
    const std::int64_t stamp = toBinaryLocal(-kHour);
    // The tick field has 62 bits, so a negative count is stored modulo 2^62: minus one hour,
    // -36,000,000,000 ticks, becomes 2^62 - 36,000,000,000.
    EXPECT_EQ(static_cast<std::uint64_t>(stamp),
              kStampLocalBit | ((1ull << 62) - static_cast<std::uint64_t>(kHour)));
    // The range check is on local time, UTC plus offset: -1 h + 2 h is 01:00 on the first day and
    // passes, while -1 h + 0 h lies before it.
    EXPECT_EQ(stampToUtcTicks(stamp, 2 * kHour), -kHour);
    EXPECT_EQ(stampToUtcTicks(stamp, 0), std::nullopt);  // local time before year 1
}

TEST(DateBinary, StampsWithBit63ClearAreCountsWithoutConversion) {
    // Bit 62 clear: local ticks; bit 62 set: UTC ticks.
    EXPECT_EQ(stampToUtcTicks(k2020, 2 * kHour), k2020 - 2 * kHour);
    EXPECT_EQ(stampToUtcTicks(k2020, -5 * kHour), k2020 + 5 * kHour);
    EXPECT_EQ(stampToUtcTicks(static_cast<std::int64_t>(kStampUtcBit) | k2020, 2 * kHour), k2020);
    EXPECT_EQ(stampToUtcTicks(0, 0), 0);
}

TEST(DateBinary, OutOfRangeStampsAreRefused) {
    EXPECT_EQ(stampToUtcTicks(kMaxStampTicks + 1, 0), std::nullopt);
    EXPECT_EQ(stampToUtcTicks(std::numeric_limits<std::int64_t>::max(), 0), std::nullopt);
    EXPECT_EQ(stampToUtcTicks(toBinaryLocal(kMaxStampTicks), kHour), std::nullopt);  // local past 9999
    // Bits 0-61 above the date range with bit 63 set, but more than a day below 2^62.
    const auto tooLate = (1ull << 62) - 2 * static_cast<std::uint64_t>(kTicksPerDay);
    // A count just below 2^62 stands for a negative one, but two days below is too far for an
    // offset to explain, so it is refused.
    EXPECT_EQ(stampToUtcTicks(static_cast<std::int64_t>(kStampLocalBit | tooLate), 0), std::nullopt);
    // Bit 63 alone means zero UTC ticks, and the offset then puts the local time an hour before
    // year 1.
    EXPECT_EQ(stampToUtcTicks(std::numeric_limits<std::int64_t>::min(), -kHour), std::nullopt);
    // An offset no clock gives.
    EXPECT_EQ(stampToUtcTicks(toBinaryLocal(k2020), 2 * kTicksPerDay), std::nullopt);
    // Subtracting this offset from a tick count would overflow int64, so it has to be refused
    // before the arithmetic.
    EXPECT_EQ(stampToUtcTicks(k2020, std::numeric_limits<std::int64_t>::min()), std::nullopt);
}

TEST(DateBinary, StampTextIsAPlainSignedDecimal) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Both limits of int64 parse and the next number beyond either does not. One leading sign is
    // allowed; anything else that is not a digit gives nullopt rather than the number read so far.
    const Case cases[] = {
        {"0", 0},
        {"-8586237700854775808", -8586237700854775807 - 1},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"+42", 42},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,000", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
        {"1e5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseStampText(c.text), c.value) << c.text;
    EXPECT_EQ(stampText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(stampText(0), "0");
}

TEST(DateBinary, ElapsedSecondsCompareUtcMoments) {
    EXPECT_EQ(elapsedSeconds(k2020, k2020 + 1205 * kTicksPerSecond / 10), 120.5);
    EXPECT_EQ(elapsedSeconds(k2020 + 60 * kTicksPerSecond, k2020), -60.0);
    EXPECT_EQ(elapsedSeconds(0, 1), 1e-7);
    // The distance is 2^64 - 1 ticks, which overflows a plain int64 subtraction; at 10^7 ticks per
    // second it is about 1.84e12 s.
    EXPECT_NEAR(
        elapsedSeconds(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
        1.8446744073709552e12, 1.0);
}

TEST(OfflineRegen, CountsWholeIntervalsOfRoundedSeconds) {
    struct Case {
        double elapsed;
        int secondsPerCoin;
        int cap;
        int coins;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Seconds are rounded before the division. In the last row 16777217 * 60 = 1006633020 becomes
    // the float 1006633024; a 60th of that is 16777217.07, and floats are two apart there, so the
    // count is 16777218.
    const Case cases[] = {
        {125.4, 60, 100, 2},
        {119.5, 60, 100, 2},  // ties go to the even second: 120
        {120.5, 60, 100, 2},  // 120
        {180.5, 60, 100, 3},  // 180
        {59.4, 60, 100, 0},
        {59.5, 60, 100, 1},  // 60
        {6000, 60, 10, 10},  // capped
        {6000, 60, 100, 100},
        {-1, 60, 100, 0},  // clock set back
        {-1e9, 60, 100, 0},
        {-0.4, 1, 100, 0},
        {2147483647.0, 1, 2147483647, 2147483647},  // the float count rounds past INT32_MAX
        {2147483647.6, 60, 100, 0},                 // beyond the 32-bit range of seconds
        {1e300, 60, 100, 0},
        {nan, 60, 100, 0},
        {std::numeric_limits<double>::infinity(), 60, 100, 0},
        {600, 0, 100, 0},
        {600, -60, 100, 0},
        {600, 60, 0, 0},
        {600, 60, -5, 0},
        {16777217.0 * 60, 60, 2147483647, 16777218},  // worked in float: past 2^24 coins it is inexact
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offlineRegenCoins(c.elapsed, c.secondsPerCoin, c.cap), c.coins)
            << c.elapsed << " s at " << c.secondsPerCoin << " s/coin, cap " << c.cap;
    }
}

}  // namespace
}  // namespace cp
