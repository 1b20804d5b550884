// libFuzzer target for the preference values the game reads: any stored value under any inventory
// key, of any type, loads as a finite number within what the game itself stores; any stored time
// stamp text gives an offline regeneration between 0 and its cap. The same bytes also go through a
// real store file as a row another program wrote, in every storage class (integer, real, text, blob,
// null) and under any type name: the store never fails on it, reads it the same through each of its
// reads, and what it gives the inventory loads within bounds.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "inventory/stored_values.hpp"
#include "persistence/date_binary.hpp"
#include "platform/null_services.hpp"
#include "platform/prefs_sqlite.hpp"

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

// One store file for the whole run, and another program's connection to it that writes the rows.
struct RealStore {
    std::unique_ptr<cp::SqlitePreferenceStore> store;
    sqlite3* other = nullptr;
    sqlite3_stmt* insert = nullptr;
    RealStore() {
        char dir[] = "/tmp/cp-prefs-fuzz-XXXXXX";
        if (!::mkdtemp(dir)) std::abort();
        const std::filesystem::path file = std::filesystem::path(dir) / "prefs.sqlite3";
        auto opened = cp::SqlitePreferenceStore::open(file, cp::nullLog());
        if (!opened) std::abort();
        store = std::move(opened).value();
        if (sqlite3_open(file.c_str(), &other) != SQLITE_OK) std::abort();
        // The other program needs no durability; the store's own reads are what is tested.
        sqlite3_exec(other, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(other, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)",
                               -1, &insert, nullptr) != SQLITE_OK)
            std::abort();
    }
};

void checkLoaded(std::string_view key, const cp::PrefValue* stored, bool isFloat, double construction) {
    const cp::LoadedValue loaded = cp::loadStoredValue(key, stored, isFloat, construction);
    if (!std::isfinite(loaded.value) || loaded.value < 0) std::abort();
    if (const int cap = cp::levelCap(key); cap >= 0 && loaded.value > cap) std::abort();
    if (!isFloat && loaded.value != std::trunc(loaded.value)) std::abort();
}

// Writes `payload` under `key` as another program would and reads it back through the store.
void throughTheStore(std::string_view key, std::uint8_t how, std::string_view payload, bool isFloat,
                     double construction) {
    static RealStore real;
    const char* typeNames[] = {"int", "float", "text", "wide", ""};
    const std::string typeName = how % 6 == 5 ? std::string(payload.substr(0, 8)) : typeNames[how % 6 % 5];
    sqlite3_stmt* insert = real.insert;
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, typeName.data(), static_cast<int>(typeName.size()), SQLITE_TRANSIENT);
    std::int64_t integer = 0;
    double real8 = 0;
    std::memcpy(&integer, payload.data(), std::min(payload.size(), sizeof integer));
    std::memcpy(&real8, payload.data(), std::min(payload.size(), sizeof real8));
    switch (how / 6 % 5) {
        case 0:
            sqlite3_bind_int64(insert, 3, integer);
            break;
        case 1:
            sqlite3_bind_double(insert, 3, real8);
            break;
        case 2:
            sqlite3_bind_text(insert, 3, payload.data(), static_cast<int>(payload.size()), SQLITE_TRANSIENT);
            break;
        case 3:
            sqlite3_bind_blob(insert, 3, payload.data(), static_cast<int>(payload.size()), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_bind_null(insert, 3);
            break;
    }
    const int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    if (rc != SQLITE_DONE) std::abort();

    cp::PreferenceStore& store = *real.store;
    const auto all = store.all();
    const cp::PrefValue* listed = nullptr;
    for (const auto& [k, v] : all)
        if (k == key) listed = &v;
    // The listing and the single reads agree: a row is read as the same value or as absent by both.
    if (!store.hasKey(key)) std::abort();
    if (listed) {
        if (const int* i = std::get_if<int>(listed); i && store.getInt(key) != *i) std::abort();
        if (const float* f = std::get_if<float>(listed)) {
            const float read = store.getFloat(key);
            if (std::memcmp(f, &read, sizeof read) != 0) std::abort();
        }
        if (const std::string* t = std::get_if<std::string>(listed); t && store.getString(key) != *t)
            std::abort();
    } else if (store.getInt(key) != 0 || store.getFloat(key) != 0.0f || !store.getString(key).empty()) {
        std::abort();
    }
    checkLoaded(key, listed, isFloat, construction);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto key = kKeys[take<std::uint8_t>(data, size) % std::size(kKeys)];
    const auto kind = take<std::uint8_t>(data, size) % 4;
    const bool isFloat = key == "Bitcoins" || key.ends_with("Value");
    const double construction = isFloat ? 1.0 : 3.0;

    const std::uint8_t how = size > 0 ? take<std::uint8_t>(data, size) : 0;
    throughTheStore(key, how, std::string_view(reinterpret_cast<const char*>(data), size), isFloat,
                    construction);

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
