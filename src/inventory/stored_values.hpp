#pragma once
// What a stored inventory value may be. A store can hold what no build of the game wrote: a key of
// another type (an int where a float belongs), NaN or an infinity, a negative price, a level far
// past its cap. A load converts what converts exactly and replaces the rest, so that nothing the
// game could never have produced spreads from the store into play.

#include <string>
#include <string_view>

#include "platform/services.hpp"

namespace cp {

/// The highest level of each upgrade the shop sells; levels past it load as the cap.
int levelCap(std::string_view key);

struct LoadedValue {
    double value = 0;
    /// Empty when the stored value was taken as it is (or converted exactly); else why it was not.
    std::string warning;
};

/// The value a load gives the field stored under `key` (a float field when `isFloat`), from
/// `stored` (null when the key is absent) and the board's own `construction` value.
LoadedValue loadStoredValue(std::string_view key, const PrefValue* stored, bool isFloat, double construction);

}  // namespace cp
