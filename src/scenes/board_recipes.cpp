#include "scenes/board_recipes.hpp"

#include <array>
#include <cstddef>

#include "inventory/prizes.hpp"

// The numbers of every board, one table each. Balancing edits these and nothing else; every board
// lists every value, so a reader never has to look elsewhere for a default.

namespace cp {

namespace {

/// One prize weight for each collection set, in the order of CollectionSet (gems, Type A, then the
/// Bitcoin, Blackcoin, Litecoin, Ethereum, Dash and Doge sets); every prize of a set is
/// drawn as often as the others.
using SetWeights = std::array<float, kCollectionSetCount>;

// The order the prize tables list the prizes in: the prize table's, but for the Type A colours. A
// seeded game draws by position, so this order is part of every recorded game.
constexpr std::array<std::size_t, kPrizeCount> kPrizeDrawOrder = [] {
    std::array<std::size_t, kPrizeCount> order{};
    for (std::size_t i = 0; i < kPrizeCount; ++i) order[i] = i;
    const auto typeA = prizesOf(CollectionSet::TypeA);  // yellow, blue, black, red
    const std::size_t first = typeA[0];
    order[first] = typeA[2];
    order[first + 1] = typeA[1];
    order[first + 2] = typeA[3];
    order[first + 3] = typeA[0];
    return order;
}();

std::vector<PieceWeight> prizeWeights(const SetWeights& bySet) {
    std::vector<PieceWeight> out;
    for (std::size_t i : kPrizeDrawOrder)
        out.push_back({kPrizes[i].tag, bySet[static_cast<std::size_t>(kPrizes[i].set)]});
    return out;
}

/// The tag of the prize at `position` within its set's row on the inventory screen.
constexpr std::string_view prizeTag(CollectionSet set, std::size_t position) {
    return kPrizes[prizesOf(set)[position]].tag;
}

/// Each table lists every piece kind of the catalogue, in the catalogue's order. Tags absent from a
/// board's table would make its snapshots unreadable on the other boards.
BoardRecipe boardOne() {
    BoardRecipe b;
    b.scene = 1;
    b.name = "Board1";
    b.title = "Classic";
    b.completedLevel = 0;

    BoardLayout& L = b.layout;
    L.groundBackX = -9.0f;
    L.groundFrontX = 6.0f;
    L.halfWidth = 3.0f;
    L.pusherStartX = -5.5f;
    L.pusherMaxX = -3.0f;
    L.pusherLength = 5.0f;
    L.pusherHeight = 1.0f;
    L.railFrontX = 3.875f;
    L.trayLength = 2.2f;
    L.trayDrop = 0.45f;
    L.traySlope = 14.0f;
    L.pegs = {};
    L.obstacles = {};
    L.tapZoneCenter = {-1.5f, 3.1f, 0.0f};
    L.tapZoneSize = {0.3f, 2.4f, 5.6f};
    L.cameraPosition = {14.0f, 4.4f, 0.0f};
    L.cameraTarget = {-3.0f, -1.2f, 0.0f};
    L.cameraFov = 62.0f;
    L.killDepth = -30.0f;
    L.groundColor = {0.13f, 0.30f, 0.45f, 1};
    L.railColor = {0.55f, 0.45f, 0.25f, 1};
    L.pegColor = {0.85f, 0.85f, 0.90f, 1};
    L.trayColor = {0.07f, 0.09f, 0.14f, 1};

    HubTuning& H = b.hub;
    H.groundFriction = 0.05f;
    H.groundBounciness = 0.0f;
    H.spawnHeightFromGround = 2.0f;
    H.pusherSpeed = 1.0f;
    H.wallMoveHeight = 4.0f;
    H.wallSpeed = 3.0f;
    H.wallDuration = 8.0f;
    H.tapActionRegenTime = 1.0f;
    H.tapActionLimit = 4;
    H.regenOfflineSpeed = 45;
    H.regenOfflineMaxCoin = 200;
    H.regenOnlineSpeed = 9;
    H.regenOnlineMaxCoin = 30;
    H.startingCoin = 250;
    H.jokerCoinNumber = 2;
    H.bigCoinPower = 400.0f;
    H.bigCoinRadius = 4.0f;
    H.multiplXpDuration = 10.0f;
    H.multiplValueDuration = 6.0f;
    H.expanderMultiplicator = 1.5f;
    H.showerCoinNumber = 6;
    H.showerCoinDelay = 0.2f;
    H.quickerDropsStep = {0.08f, 0.25f};
    H.quickerDropsLimit = 0.5f;
    H.wallTimeStep = {0.03f, 0.3f};
    H.showerCoinsStep = {0.08f, 0.5f};
    H.rewardShowerCoins = 4;

    ShopPrices& P = b.prices;
    P.moreDrops = 3;
    P.quickerDrops = 5;
    P.moreWallTime = 16;
    P.moreXpPerCoin = 24;
    P.moreCoinsInShower = 20;
    P.bomb = 10;

    b.coins = {
        {"CoinStandard", 40}, {"DogeCoin", 12},       {"BlackCoin", 8},       {"LiteCoin", 6},
        {"Dash", 4},          {"Ethereum", 3},        {"CoinWall", 0.8f},     {"CoinPrize", 1.5f},
        {"CoinJoker", 0.5f},  {"CoinBigToken", 0.5f}, {"CoinDoubleXp", 0.6f}, {"CoinDoubleValue", 0.4f},
        {"CoinShower", 0.6f}, {"CoinExpand", 0.3f},   {"BigCoin", 0},
    };
    b.prizes = prizeWeights({3, 2, 1, 1, 1, 1, 1, 1});
    b.primeMix = {"CoinStandard", "CoinStandard", "DogeCoin",     "CoinStandard",
                  "BlackCoin",    "LiteCoin",     "CoinStandard", "Dash"};
    b.primePrizes = {prizeTag(CollectionSet::Gems, 0), prizeTag(CollectionSet::TypeA, 2)};
    return b;
}

/// A wide board with a field of posts in front of the pusher: a slower, longer stroke shoves a broad
/// pile through the gaps; more taps and quicker regeneration, more currency coins and showers.
BoardRecipe boardTwo() {
    BoardRecipe b;
    b.scene = 2;
    b.name = "Board2";
    b.title = "Peg Field";
    b.completedLevel = 4;

    BoardLayout& L = b.layout;
    L.groundBackX = -9.0f;
    L.groundFrontX = 6.0f;
    L.halfWidth = 3.4f;
    L.pusherStartX = -5.5f;
    L.pusherMaxX = -2.5f;
    L.pusherLength = 5.0f;
    L.pusherHeight = 1.0f;
    L.railFrontX = 3.75f;
    L.trayLength = 2.2f;
    L.trayDrop = 0.45f;
    L.traySlope = 14.0f;
    L.pegs = {{2.6f, -2.2f, 0.3f, 0.35f},
              {2.6f, 0.0f, 0.3f, 0.35f},
              {2.6f, 2.2f, 0.3f, 0.35f},
              {4.0f, -1.1f, 0.3f, 0.35f},
              {4.0f, 1.1f, 0.3f, 0.35f}};
    L.obstacles = {};
    L.tapZoneCenter = {-1.5f, 3.1f, 0.0f};
    L.tapZoneSize = {0.3f, 2.4f, 6.4f};
    L.cameraPosition = {14.0f, 4.4f, 0.0f};
    L.cameraTarget = {-3.0f, -1.2f, 0.0f};
    L.cameraFov = 62.0f;
    L.killDepth = -30.0f;
    L.groundColor = {0.30f, 0.16f, 0.42f, 1};
    L.railColor = {0.70f, 0.70f, 0.76f, 1};
    L.pegColor = {0.95f, 0.80f, 0.30f, 1};
    L.trayColor = {0.12f, 0.07f, 0.15f, 1};

    HubTuning& H = b.hub;
    H.groundFriction = 0.05f;
    H.groundBounciness = 0.0f;
    H.spawnHeightFromGround = 2.0f;
    H.pusherSpeed = 0.9f;
    H.wallMoveHeight = 4.0f;
    H.wallSpeed = 3.0f;
    H.wallDuration = 8.0f;
    H.tapActionRegenTime = 0.9f;
    H.tapActionLimit = 5;
    H.regenOfflineSpeed = 45;
    H.regenOfflineMaxCoin = 200;
    H.regenOnlineSpeed = 8;
    H.regenOnlineMaxCoin = 30;
    H.startingCoin = 250;
    H.jokerCoinNumber = 3;
    H.bigCoinPower = 400.0f;
    H.bigCoinRadius = 4.0f;
    H.multiplXpDuration = 12.0f;
    H.multiplValueDuration = 7.0f;
    H.expanderMultiplicator = 1.5f;
    H.showerCoinNumber = 6;
    H.showerCoinDelay = 0.18f;
    H.quickerDropsStep = {0.08f, 0.25f};
    H.quickerDropsLimit = 0.5f;
    H.wallTimeStep = {0.03f, 0.3f};
    H.showerCoinsStep = {0.05f, 0.3f};
    H.rewardShowerCoins = 2;

    ShopPrices& P = b.prices;
    P.moreDrops = 4;
    P.quickerDrops = 6;
    P.moreWallTime = 18;
    P.moreXpPerCoin = 36;
    P.moreCoinsInShower = 22;
    P.bomb = 12;

    b.coins = {
        {"CoinStandard", 34}, {"DogeCoin", 16},       {"BlackCoin", 11},      {"LiteCoin", 6},
        {"Dash", 3},          {"Ethereum", 2},        {"CoinWall", 0.6f},     {"CoinPrize", 1.4f},
        {"CoinJoker", 0.6f},  {"CoinBigToken", 0.4f}, {"CoinDoubleXp", 0.6f}, {"CoinDoubleValue", 0.4f},
        {"CoinShower", 0.5f}, {"CoinExpand", 0.2f},   {"BigCoin", 0},
    };
    b.prizes = prizeWeights({4, 2, 0.5f, 1, 0.5f, 0.5f, 0.5f, 1});
    b.primeMix = {"CoinStandard", "DogeCoin", "CoinStandard", "BlackCoin", "DogeCoin", "CoinStandard"};
    b.primePrizes = {prizeTag(CollectionSet::Gems, 2), prizeTag(CollectionSet::TypeA, 3)};
    return b;
}

/// A narrow, long-railed board with a diamond bumper splitting the pile before the edge: a short,
/// quick stroke; few taps and slow regeneration, but rich coins, strong blasts and miner parts.
BoardRecipe boardThree() {
    BoardRecipe b;
    b.scene = 3;
    b.name = "Board3";
    b.title = "High Roller";
    b.completedLevel = 5;

    BoardLayout& L = b.layout;
    L.groundBackX = -9.0f;
    L.groundFrontX = 6.0f;
    L.halfWidth = 2.6f;
    L.pusherStartX = -5.4f;
    L.pusherMaxX = -3.5f;
    L.pusherLength = 5.0f;
    L.pusherHeight = 1.0f;
    L.railFrontX = 4.125f;
    L.trayLength = 2.2f;
    L.trayDrop = 0.45f;
    L.traySlope = 14.0f;
    L.pegs = {};
    L.obstacles = {{{3.4f, 0.35f, 0.0f}, {0.7f, 0.7f, 0.7f}, 45.0f}};
    L.tapZoneCenter = {-1.5f, 3.1f, 0.0f};
    L.tapZoneSize = {0.3f, 2.4f, 4.8f};
    L.cameraPosition = {14.0f, 4.4f, 0.0f};
    L.cameraTarget = {-3.0f, -1.2f, 0.0f};
    L.cameraFov = 62.0f;
    L.killDepth = -30.0f;
    L.groundColor = {0.40f, 0.14f, 0.10f, 1};
    L.railColor = {0.80f, 0.62f, 0.22f, 1};
    L.pegColor = {0.85f, 0.86f, 0.90f, 1};
    L.trayColor = {0.14f, 0.06f, 0.05f, 1};

    HubTuning& H = b.hub;
    H.groundFriction = 0.05f;
    H.groundBounciness = 0.0f;
    H.spawnHeightFromGround = 2.0f;
    H.pusherSpeed = 1.5f;
    H.wallMoveHeight = 4.0f;
    H.wallSpeed = 3.0f;
    H.wallDuration = 8.0f;
    H.tapActionRegenTime = 1.2f;
    H.tapActionLimit = 3;
    H.regenOfflineSpeed = 45;
    H.regenOfflineMaxCoin = 200;
    H.regenOnlineSpeed = 7;
    H.regenOnlineMaxCoin = 30;
    H.startingCoin = 250;
    H.jokerCoinNumber = 2;
    H.bigCoinPower = 500.0f;
    H.bigCoinRadius = 4.0f;
    H.multiplXpDuration = 8.0f;
    H.multiplValueDuration = 5.0f;
    H.expanderMultiplicator = 1.5f;
    H.showerCoinNumber = 6;
    H.showerCoinDelay = 0.25f;
    H.quickerDropsStep = {0.08f, 0.25f};
    H.quickerDropsLimit = 0.5f;
    H.wallTimeStep = {0.03f, 0.3f};
    H.showerCoinsStep = {0.08f, 0.5f};
    H.rewardShowerCoins = 2;

    ShopPrices& P = b.prices;
    P.moreDrops = 4;
    P.quickerDrops = 7;
    P.moreWallTime = 20;
    P.moreXpPerCoin = 30;
    P.moreCoinsInShower = 24;
    P.bomb = 14;

    b.coins = {
        {"CoinStandard", 30}, {"DogeCoin", 8},        {"BlackCoin", 8},       {"LiteCoin", 8},
        {"Dash", 7},          {"Ethereum", 6},        {"CoinWall", 0.6f},     {"CoinPrize", 1.2f},
        {"CoinJoker", 0.8f},  {"CoinBigToken", 0.6f}, {"CoinDoubleXp", 0.5f}, {"CoinDoubleValue", 0.6f},
        {"CoinShower", 0.4f}, {"CoinExpand", 0.4f},   {"BigCoin", 0},
    };
    b.prizes = prizeWeights({1, 1, 2, 1, 1.5f, 2, 1.5f, 1});
    b.primeMix = {"CoinStandard", "Ethereum", "LiteCoin", "CoinStandard", "Dash", "BlackCoin"};
    b.primePrizes = {prizeTag(CollectionSet::EthereumMiner, 0), prizeTag(CollectionSet::Gems, 3)};
    return b;
}

}  // namespace

// The totals rise throughout and the steps widen, from 100 for the first to 2500 for the last. An
// edited table has to keep rising, or a level would need no more experience than the one below it.
const std::vector<int>& experienceTable() {
    static const std::vector<int> table = {0,    100,  250,  500,  800,  1200, 1700,
                                           2300, 3000, 4000, 5500, 7500, 10000};
    return table;
}

// Board one sits at index 0 but is scene 1, so a scene number must not be used as an index here;
// boardRecipe() does the translation.
const std::vector<BoardRecipe>& boardRecipes() {
    static const std::vector<BoardRecipe> recipes = {boardOne(), boardTwo(), boardThree()};
    return recipes;
}

// Compares scene numbers one by one, so any number may be passed: 2 gives Peg Field, while 0, 4 or
// a negative number ends in nullptr, which the caller has to check for. The pointer leads into the
// static list, so the caller must not delete it.
const BoardRecipe* boardRecipe(int scene) {
    for (const BoardRecipe& b : boardRecipes())
        if (b.scene == scene) return &b;
    return nullptr;
}

}  // namespace cp
