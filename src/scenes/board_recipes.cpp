#include "scenes/board_recipes.hpp"

// The numbers of every board, one table each. Balancing edits these and nothing else; every board
// lists every value, so a reader never has to look elsewhere for a default.

namespace cp {

namespace {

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
    b.prizes = {
        {"Amethyst", 3},         {"Garnet", 3},           {"Emerald", 3},          {"Sapphire", 3},
        {"Type A Black", 2},     {"Type A Blue", 2},      {"Type A Red", 2},       {"Type A Yellow", 2},
        {"BitcoinMinerA", 1},    {"BitcoinMinerB", 1},    {"BitcoinMinerC", 1},    {"BitcoinMinerD", 1},
        {"BlackcoinStakerA", 1}, {"BlackcoinStakerB", 1}, {"BlackcoinStakerC", 1}, {"BlackcoinStakerD", 1},
        {"LitecoinMinerA", 1},   {"LitecoinMinerB", 1},   {"LitecoinMinerC", 1},   {"LitecoinMinerD", 1},
        {"EthereumMinerA", 1},   {"EthereumMinerB", 1},   {"EthereumMinerC", 1},   {"EthereumMinerD", 1},
        {"DashMinerA", 1},       {"DashMinerB", 1},       {"DashMinerC", 1},       {"DashMinerD", 1},
        {"DogeMinerA", 1},       {"DogeMinerB", 1},       {"DogeMinerC", 1},       {"DogeMinerD", 1},
    };
    b.primeMix = {"CoinStandard", "CoinStandard", "DogeCoin",     "CoinStandard",
                  "BlackCoin",    "LiteCoin",     "CoinStandard", "Dash"};
    b.primePrizes = {"Amethyst", "Type A Black"};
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
    b.prizes = {
        {"Amethyst", 4},          {"Garnet", 4},
        {"Emerald", 4},           {"Sapphire", 4},
        {"Type A Black", 2},      {"Type A Blue", 2},
        {"Type A Red", 2},        {"Type A Yellow", 2},
        {"BitcoinMinerA", 0.5f},  {"BitcoinMinerB", 0.5f},
        {"BitcoinMinerC", 0.5f},  {"BitcoinMinerD", 0.5f},
        {"BlackcoinStakerA", 1},  {"BlackcoinStakerB", 1},
        {"BlackcoinStakerC", 1},  {"BlackcoinStakerD", 1},
        {"LitecoinMinerA", 0.5f}, {"LitecoinMinerB", 0.5f},
        {"LitecoinMinerC", 0.5f}, {"LitecoinMinerD", 0.5f},
        {"EthereumMinerA", 0.5f}, {"EthereumMinerB", 0.5f},
        {"EthereumMinerC", 0.5f}, {"EthereumMinerD", 0.5f},
        {"DashMinerA", 0.5f},     {"DashMinerB", 0.5f},
        {"DashMinerC", 0.5f},     {"DashMinerD", 0.5f},
        {"DogeMinerA", 1},        {"DogeMinerB", 1},
        {"DogeMinerC", 1},        {"DogeMinerD", 1},
    };
    b.primeMix = {"CoinStandard", "DogeCoin", "CoinStandard", "BlackCoin", "DogeCoin", "CoinStandard"};
    b.primePrizes = {"Emerald", "Type A Red"};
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
    b.prizes = {
        {"Amethyst", 1},          {"Garnet", 1},
        {"Emerald", 1},           {"Sapphire", 1},
        {"Type A Black", 1},      {"Type A Blue", 1},
        {"Type A Red", 1},        {"Type A Yellow", 1},
        {"BitcoinMinerA", 2},     {"BitcoinMinerB", 2},
        {"BitcoinMinerC", 2},     {"BitcoinMinerD", 2},
        {"BlackcoinStakerA", 1},  {"BlackcoinStakerB", 1},
        {"BlackcoinStakerC", 1},  {"BlackcoinStakerD", 1},
        {"LitecoinMinerA", 1.5f}, {"LitecoinMinerB", 1.5f},
        {"LitecoinMinerC", 1.5f}, {"LitecoinMinerD", 1.5f},
        {"EthereumMinerA", 2},    {"EthereumMinerB", 2},
        {"EthereumMinerC", 2},    {"EthereumMinerD", 2},
        {"DashMinerA", 1.5f},     {"DashMinerB", 1.5f},
        {"DashMinerC", 1.5f},     {"DashMinerD", 1.5f},
        {"DogeMinerA", 1},        {"DogeMinerB", 1},
        {"DogeMinerC", 1},        {"DogeMinerD", 1},
    };
    b.primeMix = {"CoinStandard", "Ethereum", "LiteCoin", "CoinStandard", "Dash", "BlackCoin"};
    b.primePrizes = {"EthereumMinerA", "Sapphire"};
    return b;
}

}  // namespace

const std::vector<int>& experienceTable() {
    static const std::vector<int> table = {0,    100,  250,  500,  800,  1200, 1700,
                                           2300, 3000, 4000, 5500, 7500, 10000};
    return table;
}

const std::vector<BoardRecipe>& boardRecipes() {
    static const std::vector<BoardRecipe> recipes = {boardOne(), boardTwo(), boardThree()};
    return recipes;
}

const BoardRecipe* boardRecipe(int scene) {
    for (const BoardRecipe& b : boardRecipes())
        if (b.scene == scene) return &b;
    return nullptr;
}

}  // namespace cp
