/*
 * Checks the conversion of civil dates to ticks, the system clock's zone offsets and the test
 * clock that is moved by hand. Ticks count UTC time from the start of year one, and local time is
 * that plus an offset. The zone tests change TZ for the whole process, so their fixture saves the
 * variable before a test and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

constexpr std::int64_t kHour = 3600 * kTicksPerSecond;

TEST(ClockTest, CivilDatesMapToTicksSinceYearOne) {
    EXPECT_EQ(ticksFromCivil(1, 1, 1), 0);
    EXPECT_EQ(ticksFromCivil(1970, 1, 1), kUnixEpochTicks);
    // 730,119 days of 86,400 seconds at 10,000,000 ticks each.
    EXPECT_EQ(ticksFromCivil(2000, 1, 1), 630'822'816'000'000'000);
    EXPECT_EQ(ticksFromCivil(2024, 2, 29, 13, 5, 7) - ticksFromCivil(2024, 2, 29),
              (13 * 3600 + 5 * 60 + 7) * kTicksPerSecond);
    EXPECT_EQ(ticksFromCivil(9999, 12, 31, 23, 59, 59) + kTicksPerSecond, 3'155'378'976'000'000'000);
}

// Sets TZ for one test and puts the old value back.
class ZoneTest : public testing::Test {
  protected:
    // Empty when TZ was not set at all, in which case it is unset again rather than set to an
    // empty text.
    std::optional<std::string> saved;
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved = tz;
    }
    void TearDown() override {
        if (saved)
            ::setenv("TZ", saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // There is no tzset here: the clock has to notice the new zone by itself.
    void zone(const char* tz) { ::setenv("TZ", tz, 1); }
};

TEST_F(ZoneTest, SystemClockNowIsTheSystemTimeInTicks) {
    SystemClock clock;
    // std::time drops the fraction of a second, so the upper bound adds a whole one.
    const std::int64_t before =
        static_cast<std::int64_t>(std::time(nullptr)) * kTicksPerSecond + kUnixEpochTicks;
    const std::int64_t now = clock.nowUtcTicks();
    const std::int64_t after =
        static_cast<std::int64_t>(std::time(nullptr) + 1) * kTicksPerSecond + kUnixEpochTicks;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST_F(ZoneTest, SystemClockOffsetFollowsTheZoneRulesAtThatMoment) {
    SystemClock clock;
    // POSIX rule strings need no zone database.
    zone("EST5EDT,M3.2.0,M11.1.0");
    // POSIX strings count hours west of Greenwich, so EST5 is an offset of -5 hours and IST-5:30
    // one of +5:30.
    EXPECT_EQ(clock.localOffsetTicks(ticksFromCivil(2024, 1, 15, 12)), -5 * kHour);
    EXPECT_EQ(clock.localOffsetTicks(ticksFromCivil(2024, 7, 15, 12)), -4 * kHour);
    // Summer time starts 2024-03-10 at 02:00 local, 07:00 UTC.
    EXPECT_EQ(clock.localOffsetTicks(ticksFromCivil(2024, 3, 10, 7) - 1), -5 * kHour);
    EXPECT_EQ(clock.localOffsetTicks(ticksFromCivil(2024, 3, 10, 7)), -4 * kHour);
    zone("IST-5:30");
    EXPECT_EQ(clock.localOffsetTicks(ticksFromCivil(2024, 7, 15)), 5 * kHour + kHour / 2);
    zone("UTC0");
    EXPECT_EQ(clock.localOffsetTicks(clock.nowUtcTicks()), 0);
    // Before 1970, so the Unix time handed to the zone rules is negative.
    EXPECT_EQ(clock.localOffsetTicks(ticksFromCivil(1900, 6, 1)), 0);
}

TEST(TestClockTest, MovesOnlyWhenTold) {
    TestClock clock(ticksFromCivil(2024, 5, 1));
    EXPECT_EQ(clock.nowUtcTicks(), ticksFromCivil(2024, 5, 1));
    EXPECT_EQ(clock.nowLocalTicks(), clock.nowUtcTicks());
    clock.advanceSeconds(90.5);
    EXPECT_EQ(clock.nowUtcTicks(), ticksFromCivil(2024, 5, 1, 0, 1, 30) + kTicksPerSecond / 2);
    clock.setNow(5);
    clock.advanceTicks(-2);
    EXPECT_EQ(clock.nowUtcTicks(), 3);
    clock.setOffset(2 * kHour);
    EXPECT_EQ(clock.nowLocalTicks(), 3 + 2 * kHour);
}

TEST(TestClockTest, AnOffsetTableSimulatesADaylightSavingChange) {
    const std::int64_t change = ticksFromCivil(2024, 3, 31, 1);  // Central Europe goes to summer time
    TestClock clock(change - kHour);
    // The first argument holds before the first row; a row's offset holds from its UTC moment on,
    // that moment included.
    clock.setOffsetTable(kHour, {{change, 2 * kHour}});
    EXPECT_EQ(clock.localOffsetTicks(change - 1), kHour);
    EXPECT_EQ(clock.localOffsetTicks(change), 2 * kHour);
    // One hour before the change at offset 1 reads as `change`; two hours later, at offset 2, it
    // reads as `change` plus 3 hours.
    const std::int64_t localBefore = clock.nowLocalTicks();
    clock.advanceSeconds(2 * 3600);
    // Two real hours read as three local hours across the change.
    EXPECT_EQ(clock.nowLocalTicks() - localBefore, 3 * kHour);
    clock.setOffsetFunction([](std::int64_t utc) { return utc % 2 == 0 ? 0 : kHour; });
    EXPECT_EQ(clock.localOffsetTicks(3), kHour);
}

}  // namespace
}  // namespace cp
