/*
 * Describes a single board as a BoardSpec and hands it out read-only. boardOne() fills the spec,
 * boardSpecs() runs it once on first use and keeps the resulting list, and boardSpec() looks a
 * scene number up in that list. Nothing changes the list once it is built, so references and
 * pointers into it stay valid for the rest of the program.
 */
#include "scenes/board_specs.hpp"

// The numbers of every board, one table each. Balancing edits these and nothing else; every board
// lists every value, so a reader never has to look elsewhere for a default.

namespace cp {

namespace {

/// Each table lists every piece kind of the catalogue, in the catalogue's order. Tags absent from a
/// board's table would make its snapshots unreadable on the other boards.
BoardSpec boardOne() {
    BoardSpec b;
    b.scene = 1;
    b.name = "Board1";
    b.title = "Classic";
    b.completedLevel = 0;

    // L, H and P are references, so what is assigned through them ends up in b; copies would be
    // lost at the return.
    BoardLayout& L = b.layout;
    L.groundBackX = -9.0f;
    L.groundFrontX = 6.0f;
    L.halfWidth = 3.0f;
    L.pusherStartX = -5.5f;
    L.pusherMaxX = -3.0f;
    L.pusherLength = 5.0f;
    L.pusherHeight = 1.0f;
    L.railFrontX = 4.0f;
    L.pegs = {};
    L.obstacles = {};
    L.tapZoneCenter = {-1.5f, 3.1f, 0.0f};
    // The z size is twice the half width of 3.0 less 0.2 at each side, so it has to follow a
    // change of halfWidth.
    L.tapZoneSize = {0.3f, 2.4f, 5.6f};
    L.cameraPosition = {14.0f, 4.4f, 0.0f};
    L.cameraTarget = {-3.0f, -1.2f, 0.0f};
    L.cameraFov = 62.0f;
    L.killDepth = -30.0f;
    L.groundColor = {0.13f, 0.30f, 0.45f, 1};
    L.railColor = {0.55f, 0.45f, 0.25f, 1};
    L.pegColor = {0.85f, 0.85f, 0.90f, 1};

    HubTuning& H = b.hub;
    H.groundFriction = 0.05f;
    H.groundBounciness = 0.0f;
    H.spawnHeightFromGround = 2.0f;
    H.pusherSpeed = 1.0f;
    H.wallMoveHeight = 4.0f;
    H.wallSpeed = 1.0f;
    H.wallDuration = 5.0f;
    H.tapActionRegenTime = 1.0f;
    H.tapActionLimit = 4;
    H.regenOfflineSpeed = 60;
    H.regenOfflineMaxCoin = 50;
    H.regenOnlineSpeed = 30;
    H.regenOnlineMaxCoin = 20;
    H.startingCoin = 100;
    H.jokerCoinNumber = 4;
    H.bigCoinPower = 400.0f;
    H.bigCoinRadius = 4.0f;
    H.multiplXpDuration = 10.0f;
    H.multiplValueDuration = 10.0f;
    H.expanderMultiplicator = 2.0f;
    H.showerCoinNumber = 10;
    H.showerCoinDelay = 0.2f;

    ShopPrices& P = b.prices;
    P.moreDrops = 5;
    P.quickerDrops = 6;
    P.moreWallTime = 8;
    P.moreXpPerCoin = 8;
    P.moreCoinsInShower = 10;
    P.bomb = 10;

    // Only the ratio of a weight to the sum counts. The sum is 78.4, which gives CoinStandard
    // about 51 percent and a CoinShower at 0.8 about 1 percent.
    b.coins = {
        {"CoinStandard", 40}, {"DogeCoin", 12},       {"BlackCoin", 8},       {"LiteCoin", 6},
        {"Dash", 4},          {"Ethereum", 3},        {"CoinWall", 0.8f},     {"CoinPrize", 1.5f},
        {"CoinJoker", 0.5f},  {"CoinBigToken", 0.5f}, {"CoinDoubleXp", 0.6f}, {"CoinDoubleValue", 0.4f},
        {"CoinShower", 0.8f}, {"CoinExpand", 0.3f},   {"BigCoin", 0},
    };
    // Of a sum of 44, the gems take 12, the Type A pieces 8 and the machine parts 24, so more than
    // half of the prizes drawn are parts.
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

}  // namespace

// Built on the first call and shared by all callers afterwards. The entries must stay in rising
// order, so that each level needs more than the one before.
const std::vector<int>& experienceTable() {
    static const std::vector<int> table = {0,    100,  250,  500,  800,  1200, 1700,
                                           2300, 3000, 4000, 5500, 7500, 10000};
    return table;
}

const std::vector<BoardSpec>& boardSpecs() {
    static const std::vector<BoardSpec> specs = {boardOne()};
    return specs;
}

// Gives the board for scene 1 and nullptr for any other number, so the result has to be checked
// before use.
const BoardSpec* boardSpec(int scene) {
    for (const BoardSpec& b : boardSpecs())
        if (b.scene == scene) return &b;
    return nullptr;
}

}  // namespace cp
