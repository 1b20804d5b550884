#pragma once
// The clock: the system's for the program, a settable one for tests.

#include <cstdint>
#include <functional>
#include <vector>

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

/// A clock that moves only when told, with an offset that may change over time (daylight saving,
/// travel).
class TestClock : public Clock {
  public:
    struct OffsetChange {
        std::int64_t fromUtcTicks;
        std::int64_t offsetTicks;
    };

    explicit TestClock(std::int64_t nowUtcTicks = ticksFromCivil(2024, 1, 1)) : now_(nowUtcTicks) {}

    std::int64_t nowUtcTicks() override { return now_; }
    std::int64_t localOffsetTicks(std::int64_t utcTicks) override { return offset_ ? offset_(utcTicks) : 0; }

    void setNow(std::int64_t utcTicks) { now_ = utcTicks; }
    void advanceTicks(std::int64_t ticks) { now_ += ticks; }
    void advanceSeconds(double seconds) { now_ += static_cast<std::int64_t>(seconds * kTicksPerSecond); }

    void setOffset(std::int64_t ticks);
    void setOffsetFunction(std::function<std::int64_t(std::int64_t utcTicks)> offset) {
        offset_ = std::move(offset);
    }
    /// `initial` before the first change; each change holds from its moment until the next one.
    void setOffsetTable(std::int64_t initial, std::vector<OffsetChange> changes);

  private:
    std::int64_t now_;
    std::function<std::int64_t(std::int64_t)> offset_;
};

}  // namespace cp
