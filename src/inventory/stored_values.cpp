#include "inventory/stored_values.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "platform/format.hpp"
#include "platform/result.hpp"

namespace cp {

namespace {

// What the game itself can store under a key; a loaded value outside it is refused (construction
// value) or, for an upgrade level past its cap, clamped to the cap.
struct ValueRange {
    double min;
    double max;
    bool clampHigh = false;
};

constexpr double kMaxCurrency = 1e9;
constexpr double kMaxMultiplier = 1e6;
constexpr double kMaxPrice = 1e9;
constexpr double kMaxCount = std::numeric_limits<int>::max();
// The level past which each upgrade reads maxed out; for the regeneration cap, which has none, a
// bound far past any price a player can pay that keeps the sums it enters in range.
constexpr std::array<std::pair<std::string_view, int>, 5> kLevelCaps{{
    {"MaxDrops", 100000},
    {"CoinsInCoinshower", 6},
    {"TimeToRegenerate", 10},
    {"XPperCoin", 4},
    {"WallTime", 7},
}};

ValueRange rangeOf(std::string_view key) {
    if (key == "Bitcoins") return {0, kMaxCurrency};
    if (key.ends_with("Value")) return {0, kMaxMultiplier};
    if (key.ends_with("Price")) return {0, kMaxPrice};
    if (key == "LoggedIn") return {0, 1};
    if (const int cap = levelCap(key); cap >= 0) return {0, static_cast<double>(cap), true};
    return {0, kMaxCount};
}

std::string shown(double v) {
    return formatFloat(static_cast<float>(v));
}

// The stored value as a number of the field's type: converted between int and float when that is
// exact, else why not.
Result<double> numberOf(const PrefValue& value, bool wantFloat) {
    if (const int* i = std::get_if<int>(&value)) {
        // Every int up to 2^24 has an exact float.
        if (!wantFloat || std::abs(static_cast<double>(*i)) <= 16777216.0) return static_cast<double>(*i);
        return Result<double>::failure("an int " + std::to_string(*i) + " with no exact float");
    }
    if (const float* f = std::get_if<float>(&value)) {
        if (wantFloat) return static_cast<double>(*f);
        const double d = *f;
        if (std::isfinite(d) && d == std::trunc(d) && d >= std::numeric_limits<int>::min() &&
            d <= std::numeric_limits<int>::max())
            return d;
        return Result<double>::failure("a float " + formatFloat(*f) + " that is no whole int");
    }
    return Result<double>::failure("a text");
}

}  // namespace

int levelCap(std::string_view key) {
    for (const auto& [name, cap] : kLevelCaps)
        if (key == name) return cap;
    return -1;
}

LoadedValue loadStoredValue(std::string_view key, const PrefValue* stored, bool isFloat,
                            double construction) {
    const std::string name(key);
    // Only a store no whole save ever wrote lacks a key: the board's own value is the sane one.
    if (!stored) return {construction, "no stored " + name + "; keeping " + shown(construction)};
    const Result<double> number = numberOf(*stored, isFloat);
    if (!number)
        return {construction,
                "stored " + name + " is " + number.message() + "; using " + shown(construction)};
    const ValueRange range = rangeOf(key);
    if (!std::isfinite(*number) || *number < range.min || (*number > range.max && !range.clampHigh))
        return {construction, "stored " + name + " " + shown(*number) +
                                  " is outside what the game stores; using " + shown(construction)};
    if (*number > range.max)
        return {range.max,
                "stored " + name + " " + shown(*number) + " is past its cap; using " + shown(range.max)};
    return {*number, {}};
}

}  // namespace cp
