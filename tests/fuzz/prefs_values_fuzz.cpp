// libFuzzer target for the preference values the game reads: any stored value under any inventory
// key, of any type, loads as a finite number within what the game itself stores; any stored time
// stamp text gives an offline regeneration between 0 and its cap.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "inventory/stored_values.hpp"
#include "persistence/date_binary.hpp"

namespace {

constexpr std::string_view kKeys[] = {
    "Bitcoins",  "blackCoinValue", "dogeValue",   "BuyMoreDropsPrice", "BuyMoreXpPerCoinPrice",
    "Amethyst",  "DogeMinerD",     "MaxDrops",    "CoinsInCoinshower", "TimeToRegenerate",
    "XPperCoin", "WallTime",       "XPcollected", "CoinsCollected",    "LoggedIn",
};

template <class T>
T take(const std::uint8_t*& data, std::size_t& size) {
    T v{};
    const std::size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto key = kKeys[take<std::uint8_t>(data, size) % std::size(kKeys)];
    const auto kind = take<std::uint8_t>(data, size) % 4;
    const bool isFloat = key == "Bitcoins" || key.ends_with("Value");
    const double construction = isFloat ? 1.0 : 3.0;

    cp::PrefValue stored;
    if (kind == 0) stored = take<std::int32_t>(data, size);
    if (kind == 1) stored = take<float>(data, size);
    if (kind == 2) stored = std::string(reinterpret_cast<const char*>(data), size);
    const cp::LoadedValue loaded =
        cp::loadStoredValue(key, kind == 3 ? nullptr : &stored, isFloat, construction);
    if (!std::isfinite(loaded.value) || loaded.value < 0) std::abort();
    if (const int cap = cp::levelCap(key); cap >= 0 && loaded.value > cap) std::abort();
    if (!isFloat && loaded.value != std::trunc(loaded.value)) std::abort();
    if (loaded.value != construction && loaded.warning.empty() && kind == 3) std::abort();

    // The rest, as a stored time stamp: what the regeneration makes of it.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto binary = cp::parseStampText(text)) {
        const std::int64_t now = 638000000000000000;  // a moment in 2022
        if (const auto saved = cp::stampToUtcTicks(*binary, 3600LL * 10'000'000)) {
            const int coins = cp::offlineRegenCoins(cp::elapsedSeconds(*saved, now), 60, 50);
            if (coins < 0 || coins > 50) std::abort();
        }
    }
    return 0;
}
