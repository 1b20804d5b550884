#include <cmath>
#include <limits>

#include "platform/services.hpp"

namespace cp {

namespace {

// 53 random bits as a double in [0, 1] when `inclusive`, else in [0, 1).
double unitDraw(std::mt19937_64& engine, bool inclusive) {
    const std::uint64_t bits = engine() >> 11;
    constexpr double kTop = 9007199254740992.0;  // 2^53
    return static_cast<double>(bits) / (inclusive ? kTop - 1.0 : kTop);
}

}  // namespace

float Random::range(float min, float max) {
    if (std::isnan(min) || std::isnan(max)) return min;
    if (min == max) return min;
    const float lo = std::fmin(min, max);
    const float hi = std::fmax(min, max);
    // In double so that the width of [-FLT_MAX, FLT_MAX] does not overflow; the clamp covers rounding
    // of the result back to float.
    const double u = unitDraw(engine_, true);
    const double value = static_cast<double>(lo) + (static_cast<double>(hi) - static_cast<double>(lo)) * u;
    const float result = static_cast<float>(value);
    if (result < lo) return lo;
    if (result > hi) return hi;
    return result;
}

float Random::below(float total) {
    if (!(total > 0.0f)) return 0.0f;
    if (std::isinf(total)) total = std::numeric_limits<float>::max();
    const float result = static_cast<float>(static_cast<double>(total) * unitDraw(engine_, false));
    // Rounding to float can land on total itself; the weighted draws rely on it staying below.
    if (result >= total) return std::nextafter(total, 0.0f);
    return result;
}

int Random::range(int min, int max) {
    if (max <= min) return min;
    const auto span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - static_cast<std::int64_t>(min));
    // Rejection below 2^64 mod span keeps every value equally likely.
    const std::uint64_t threshold = (0 - span) % span;
    for (;;) {
        const std::uint64_t x = engine_();
        if (x >= threshold)
            return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(x % span));
    }
}

}  // namespace cp
