/*
 * Translates between the Unix epoch of the C and C++ libraries and ticks counted from 0001-01-01
 * by shifting with kUnixEpochTicks.
 */
#include "platform/clock.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace cp {

namespace {
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
}

std::int64_t ticksFromCivil(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    const auto since = date.time_since_epoch() + hours{hour} + minutes{minute} + seconds{second};
    return duration_cast<Ticks>(since).count() + kUnixEpochTicks;
}

SystemClock::SystemClock() {
    ::tzset();
}

std::int64_t SystemClock::nowUtcTicks() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Rounds down, so moments before 1970 do not jump forward a tick.
    return std::chrono::floor<Ticks>(since).count() + kUnixEpochTicks;
}

std::int64_t SystemClock::localOffsetTicks(std::int64_t utcTicks) {
    std::int64_t seconds = (utcTicks - kUnixEpochTicks) / kTicksPerSecond;
    // Integer division cuts towards zero, so a part second before 1970 needs one less: one tick
    // before the epoch gives 0, corrected to -1.
    if ((utcTicks - kUnixEpochTicks) % kTicksPerSecond < 0) --seconds;
    const auto moment = static_cast<std::time_t>(seconds);
    // Re-read the zone rules so a change of the system's zone while the game runs is seen.
    ::tzset();
    std::tm local{};
    // A moment the library cannot convert is treated as UTC.
    if (!::localtime_r(&moment, &local)) return 0;
    return static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

}  // namespace cp
