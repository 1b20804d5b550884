#pragma once
// The system clock and the conversion from a calendar date to ticks.

#include <cstdint>

#include "platform/services.hpp"

namespace cp {

/// 1970-01-01 00:00 UTC in ticks since 0001-01-01.
inline constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;

/// The moment of a proleptic Gregorian date and time, in ticks since 0001-01-01.
std::int64_t ticksFromCivil(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                            int second = 0);

/// UTC from the system clock; the local offset from the C library's time-zone rules (TZ or
/// /etc/localtime) for the moment asked about.
class SystemClock : public Clock {
  public:
    SystemClock();
    std::int64_t nowUtcTicks() override;
    std::int64_t localOffsetTicks(std::int64_t utcTicks) override;
};

}  // namespace cp
