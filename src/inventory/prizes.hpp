#pragma once
// The 32 prizes of the eight collection sets, each named once: the tag a prize piece carries to the
// collector, the key its counter is stored under, the caption the inventory screen shows above it and
// the set it belongs to. The inventory, its screens, the headless report and the balance tool all read
// this table; the stored keys are players' progress and never change.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace cp {

/// The eight collection sets, in the order of their sale rules.
enum class CollectionSet {
    Gems,
    TypeA,
    BitcoinMiner,
    BlackcoinStaker,
    LitecoinMiner,
    EthereumMiner,
    DashMiner,
    DogeMiner,
};
inline constexpr std::size_t kCollectionSetCount = 8;

struct PrizeInfo {
    std::string_view tag;    // on the piece, as the collector sees it
    std::string_view key;    // the counter's stored key
    std::string_view label;  // the caption within its set's row on the inventory screen
    CollectionSet set;
};

inline constexpr std::size_t kPrizeCount = 32;
inline constexpr std::size_t kPrizesPerSet = 4;

// In the order of the store; within a set, in the order of its row on the inventory screen.
inline constexpr std::array<PrizeInfo, kPrizeCount> kPrizes{{
    {"Amethyst", "Amethyst", "Amethyst", CollectionSet::Gems},
    {"Garnet", "Garnet", "Garnet", CollectionSet::Gems},
    {"Emerald", "Emerald", "Emerald", CollectionSet::Gems},
    {"Sapphire", "Sapphire", "Sapphire", CollectionSet::Gems},
    {"Type A Yellow", "Type_A_Yellow", "Yellow", CollectionSet::TypeA},
    {"Type A Blue", "Type_A_Blue", "Blue", CollectionSet::TypeA},
    {"Type A Black", "Type_A_Black", "Black", CollectionSet::TypeA},
    {"Type A Red", "Type_A_Red", "Red", CollectionSet::TypeA},
    {"BitcoinMinerA", "BitcoinMinerA", "A", CollectionSet::BitcoinMiner},
    {"BitcoinMinerB", "BitcoinMinerB", "B", CollectionSet::BitcoinMiner},
    {"BitcoinMinerC", "BitcoinMinerC", "C", CollectionSet::BitcoinMiner},
    {"BitcoinMinerD", "BitcoinMinerD", "D", CollectionSet::BitcoinMiner},
    {"BlackcoinStakerA", "BlackcoinStakerA", "A", CollectionSet::BlackcoinStaker},
    {"BlackcoinStakerB", "BlackcoinStakerB", "B", CollectionSet::BlackcoinStaker},
    {"BlackcoinStakerC", "BlackcoinStakerC", "C", CollectionSet::BlackcoinStaker},
    {"BlackcoinStakerD", "BlackcoinStakerD", "D", CollectionSet::BlackcoinStaker},
    {"LitecoinMinerA", "LitecoinMinerA", "A", CollectionSet::LitecoinMiner},
    {"LitecoinMinerB", "LitecoinMinerB", "B", CollectionSet::LitecoinMiner},
    {"LitecoinMinerC", "LitecoinMinerC", "C", CollectionSet::LitecoinMiner},
    {"LitecoinMinerD", "LitecoinMinerD", "D", CollectionSet::LitecoinMiner},
    {"EthereumMinerA", "EthereumMinerA", "A", CollectionSet::EthereumMiner},
    {"EthereumMinerB", "EthereumMinerB", "B", CollectionSet::EthereumMiner},
    {"EthereumMinerC", "EthereumMinerC", "C", CollectionSet::EthereumMiner},
    {"EthereumMinerD", "EthereumMinerD", "D", CollectionSet::EthereumMiner},
    {"DashMinerA", "DashMinerA", "A", CollectionSet::DashMiner},
    {"DashMinerB", "DashMinerB", "B", CollectionSet::DashMiner},
    {"DashMinerC", "DashMinerC", "C", CollectionSet::DashMiner},
    {"DashMinerD", "DashMinerD", "D", CollectionSet::DashMiner},
    {"DogeMinerA", "DogeMinerA", "A", CollectionSet::DogeMiner},
    {"DogeMinerB", "DogeMinerB", "B", CollectionSet::DogeMiner},
    {"DogeMinerC", "DogeMinerC", "C", CollectionSet::DogeMiner},
    {"DogeMinerD", "DogeMinerD", "D", CollectionSet::DogeMiner},
}};

/// The index in kPrizes of the prize stored under `key`, if any.
constexpr std::optional<std::size_t> prizeIndexByKey(std::string_view key) {
    for (std::size_t i = 0; i < kPrizes.size(); ++i)
        if (kPrizes[i].key == key) return i;
    return std::nullopt;
}

/// The index in kPrizes of the prize a piece tagged `tag` raises, if any.
constexpr std::optional<std::size_t> prizeIndexByTag(std::string_view tag) {
    for (std::size_t i = 0; i < kPrizes.size(); ++i)
        if (kPrizes[i].tag == tag) return i;
    return std::nullopt;
}

/// The indices in kPrizes of a set's four prizes, in table order.
constexpr std::array<std::size_t, kPrizesPerSet> prizesOf(CollectionSet set) {
    std::array<std::size_t, kPrizesPerSet> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kPrizes.size() && n < out.size(); ++i)
        if (kPrizes[i].set == set) out[n++] = i;
    return out;
}

// Every set has exactly four prizes, and they sit together.
static_assert([] {
    for (std::size_t s = 0; s < kCollectionSetCount; ++s)
        for (std::size_t i = 0; i < kPrizesPerSet; ++i)
            if (kPrizes[s * kPrizesPerSet + i].set != static_cast<CollectionSet>(s)) return false;
    return true;
}());

}  // namespace cp
