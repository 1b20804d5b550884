#include "app/headless.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/state_hash.hpp"
#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "persistence/regen_manager.hpp"
#include "pieces/blasts.hpp"
#include "pieces/collector.hpp"
#include "platform/camera.hpp"
#include "platform/gui.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "scenes/board.hpp"

namespace cp {

std::optional<PressAt> parsePress(const std::string& text) {
    auto at = text.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 >= text.size()) return std::nullopt;
    double seconds = 0;
    const char* first = text.data() + at + 1;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, seconds);
    if (ec != std::errc() || ptr != last || !(seconds >= 0)) return std::nullopt;
    return PressAt{text.substr(0, at), seconds};
}

// --- autoplay ---------------------------------------------------------------------------------------

void Autoplay::beforeFrame(Engine& engine, float dt) {
    Scene* scene = engine.scene();
    if (!scene) return;
    // A player reads the first-play panel and closes it before playing.
    if (checkedScene_ != scene && scene->stats().frames > 0) {
        if (GameObject* info = scene->findByName("InfoPanel"); info && info->activeInHierarchy())
            pressButton(*scene, "CloseInfoButton");
        if (scene->findWithTag("GameController")) checkedScene_ = scene;
    }
    budget_ += static_cast<double>(tapsPerSecond_) * dt;
    if (budget_ < 1.0) return;
    budget_ -= 1.0;

    GameObject* zone = scene->findWithTag("TapZone");
    GameObject* hubObject = scene->findWithTag("GameController");
    Camera* camera = Camera::main(*scene);
    if (!zone || !hubObject || !camera) return;
    auto* hub = hubObject->getComponent<GameManagerScript>();
    auto* collider = zone->getComponent<Collider>();
    // With no coins a player waits for the regeneration rather than tapping.
    if (!hub || !collider || hub->playerActualCoins <= 0) return;

    // A random point on the face of the zone that looks at the camera.
    Bounds b = collider->bounds();
    Random& random = own_ ? *own_ : *engine.services().random;
    Vec3 toCamera = camera->gameObject().position() - b.center();
    Vec3 point{toCamera.x > 0 ? b.max.x : b.min.x, random.range(b.min.y + 0.1f, b.max.y - 0.1f),
               random.range(b.min.z + 0.3f, b.max.z - 0.3f)};
    Vec3 pixel = camera->worldToScreenPoint(point, engine.screen());
    engine.input().pressPointer({pixel.x, pixel.y});
    ++presses_;
}

// --- the run ----------------------------------------------------------------------------------------

HeadlessResult runHeadless(Engine& engine, const HeadlessOptions& options,
                           const std::function<void(float)>& perFrame) {
    HeadlessResult result;
    if (!engine.scene()) engine.openScene(options.scene);
    Autoplay autoplay(options.tapsPerSecond, options.autoplaySeed);
    std::vector<std::pair<PressAt, bool>> pending;
    for (const PressAt& p : options.presses) pending.emplace_back(p, false);
    std::vector<bool> done(pending.size(), false);

    auto started = std::chrono::steady_clock::now();
    const double startGame = engine.time().unscaledTime;
    const std::uint64_t startFrames = engine.time().frameCount;
    // Run by real frame time: a frozen first play still ends when its seconds are up.
    while (engine.time().unscaledTime - startGame < options.seconds - 1e-9) {
        double now = engine.time().unscaledTime - startGame;
        if (Scene* scene = engine.scene())
            for (std::size_t i = 0; i < pending.size(); ++i)
                if (!done[i] && now >= pending[i].first.seconds) {
                    pending[i].second = pressButton(*scene, pending[i].first.name);
                    done[i] = true;
                }
        if (options.autoplay) autoplay.beforeFrame(engine, options.frameTime);
        engine.frame(options.frameTime);
        if (perFrame) perFrame(options.frameTime);
        if (engine.services().app && engine.services().app->quitRequested()) break;
    }
    // The end of a run is a save moment, as the end of a session on a phone.
    engine.applicationPause(true);

    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.gameSeconds = engine.time().time;
    result.frames = engine.time().frameCount - startFrames;
    if (Scene* scene = engine.scene()) result.physicsSteps = scene->stats().physicsSteps;
    result.autoplayPresses = autoplay.presses();
    result.pressed = pending;
    return result;
}

// --- the report ---------------------------------------------------------------------------------------

namespace {

// Inventory fields by name, for the report.
#define CP_INVENTORY_INTS(X)                                                                                 \
    X(enableVibrate)                                                                                         \
    X(BuyMoreDropsPrice)                                                                                     \
    X(BuyMoreWalltimePrice)                                                                                  \
    X(BuyBombPrice)                                                                                          \
    X(BuyQuickerDropsPrice) X(BuyMoreCoinsInCoinshowerPrice) X(BuyMoreXpPerCoinPrice) X(MaxDrops)            \
        X(CoinsInCoinshower) X(TimeToRegenerate) X(XPperCoin) X(WallTime) X(TotalCoinsInShower)              \
            X(TotalXPperCoin) X(TotalWallTime) X(amethyst) X(garnet) X(emerald) X(sapphire) X(Type_A_Yellow) \
                X(Type_A_Blue) X(Type_A_Black) X(Type_A_Red) X(BitcoinMinerA) X(BitcoinMinerB)               \
                    X(BitcoinMinerC) X(BitcoinMinerD) X(BlackcoinStakerA) X(BlackcoinStakerB)                \
                        X(BlackcoinStakerC) X(BlackcoinStakerD) X(LitecoinMinerA) X(LitecoinMinerB)          \
                            X(LitecoinMinerC) X(LitecoinMinerD) X(EthereumMinerA) X(EthereumMinerB)          \
                                X(EthereumMinerC) X(EthereumMinerD) X(DashMinerA) X(DashMinerB)              \
                                    X(DashMinerC) X(DashMinerD) X(DogeMinerA) X(DogeMinerB) X(DogeMinerC)    \
                                        X(DogeMinerD) X(XPcollected) X(BitcoinsSpent) X(CollectionsSold)     \
                                            X(CoinsCollected) X(TimesBitcoinSpent) X(loggedIn)
#define CP_INVENTORY_FLOATS(X)                                                              \
    X(bitcoins)                                                                             \
    X(volume)                                                                               \
    X(blackCoinValue)                                                                       \
    X(liteCoinValue)                                                                        \
    X(ethereumValue) X(dashValue) X(dogeValue) X(totalBlackCoinValue) X(totalLiteCoinValue) \
        X(totalEthereumValue) X(totalDashValue) X(totalDogeValue)
#define CP_INVENTORY_BOOLS(X) X(MaxedOutShower) X(MaxedOutRegenerationTime) X(MaxedOutXP) X(MaxedOutWallTime)
#define CP_INVENTORY_LABELS(X)                                                                          \
    X(uiBitcoins)                                                                                       \
    X(uiBlackcoinValue)                                                                                 \
    X(uiLitecoinValue)                                                                                  \
    X(uiEthereumValue)                                                                                  \
    X(uiDashValue) X(uiDogeValue) X(uiCurrentMaxDrops) X(uiCurrentCoinsInShower)                        \
        X(uiCurrentTimeToRegenerate) X(uiCurrentXPperCoin) X(uiCurrentWallTime) X(uiBuyMoreDropsPrice)  \
            X(uiBuyMoreWalltimePrice) X(uiBuyBombPrice) X(uiBuyQuickerDropsPrice)                       \
                X(uiBuyMoreCoinsInCoinshowerPrice) X(uiBuyMoreXpPerCoinPrice) X(uiAmethyst) X(uiGarnet) \
                    X(uiEmerald) X(uiSapphire) X(uiType_A_Yellow) X(uiType_A_Blue) X(uiType_A_Black)    \
                        X(uiType_A_Red) X(uiBitcoinMinerA) X(uiBitcoinMinerB) X(uiBitcoinMinerC)        \
                            X(uiBitcoinMinerD) X(uiBlackcoinStakerA) X(uiBlackcoinStakerB)              \
                                X(uiBlackcoinStakerC) X(uiBlackcoinStakerD) X(uiLitecoinMinerA)         \
                                    X(uiLitecoinMinerB) X(uiLitecoinMinerC) X(uiLitecoinMinerD)         \
                                        X(uiEthereumMinerA) X(uiEthereumMinerB) X(uiEthereumMinerC)     \
                                            X(uiEthereumMinerD) X(uiDashMinerA) X(uiDashMinerB)         \
                                                X(uiDashMinerC) X(uiDashMinerD) X(uiDogeMinerA)         \
                                                    X(uiDogeMinerB) X(uiDogeMinerC) X(uiDogeMinerD)     \
                                                        X(uiXPcollected) X(uiBitcoinsSpent)             \
                                                            X(uiCollectionsSold) X(uiCoinsCollected)

nlohmann::json inventoryJson(const Inventory& inv) {
    nlohmann::json j;
#define CP_FIELD(name) j[#name] = inv.name;
    CP_INVENTORY_INTS(CP_FIELD)
    CP_INVENTORY_FLOATS(CP_FIELD)
    CP_INVENTORY_BOOLS(CP_FIELD)
#undef CP_FIELD
    return j;
}

nlohmann::json labelsJson(const GameManagerScript& hub, const Inventory* inv,
                          const RegenManagerScript* regen) {
    nlohmann::json j = nlohmann::json::object();
    auto put = [&](const char* name, const Label* label) {
        if (label) j[name] = label->text;
    };
    put("coinText", hub.coinText);
    put("playerLevelText", hub.playerLevelText);
    put("xpTotalToNextLevelText", hub.xpTotalToNextLevelText);
    put("xpCurrentToNextLevelText", hub.xpCurrentToNextLevelText);
    put("timerOnlineText", hub.timerOnlineText);
    if (regen) put("_timerOnlineText", regen->_timerOnlineText);
    if (inv) {
#define CP_LABEL(name) put(#name, inv->name);
        CP_INVENTORY_LABELS(CP_LABEL)
#undef CP_LABEL
    }
    return j;
}

nlohmann::json effectsJson(const EffectCounts& e) {
    return {{"walls_raised", e.wallsRaised},
            {"prizes_spawned", e.prizesSpawned},
            {"jokers", e.jokers},
            {"big_coins", e.bigCoins},
            {"bombs", e.bombs},
            {"explosions", e.explosions},
            {"value_doublings", e.valueDoublings},
            {"xp_doublings", e.xpDoublings},
            {"showers", e.showers},
            {"showers_dropped_while_running", e.showersDropped},
            {"special_showers", e.specialShowers},
            {"expansions", e.expansions}};
}

}  // namespace

nlohmann::json makeReport(Engine& engine, const HeadlessResult& result) {
    nlohmann::json report;
    Scene* scene = engine.scene();
    report["scene"] = scene ? scene->buildIndex() : -1;
    report["scene_name"] = scene ? scene->name() : "";
    report["game_seconds"] = result.gameSeconds;
    report["frames"] = result.frames;
    report["physics_steps"] = result.physicsSteps;
    report["wall_seconds"] = result.wallSeconds;
    if (!result.pressed.empty()) {
        nlohmann::json presses = nlohmann::json::array();
        for (auto& [p, ok] : result.pressed)
            presses.push_back({{"name", p.name}, {"at", p.seconds}, {"pressed", ok}});
        report["presses"] = presses;
    }
    if (!scene) return report;

    GameObject* hubObject = scene->findWithTag("GameController");
    auto* hub = hubObject ? hubObject->getComponent<GameManagerScript>() : nullptr;
    if (!hub) return report;
    auto* inv = hubObject->getComponent<Inventory>();
    auto* regen = hubObject->getComponent<RegenManagerScript>();

    int dropped = 0, collected = 0, prizes = 0, lost = 0, escaped = 0;
    long long credited = 0;
    for (auto* tap : scene->findComponents<TapHereScript>()) dropped += tap->coinsDropped();
    for (auto* c : scene->findComponents<CoinCollectorScript>()) {
        collected += c->coinsCollected();
        prizes += c->prizesCollected();
        credited += c->walletCredited();
    }
    for (auto* d : scene->findComponents<CoinDestroyerScript>()) lost += d->piecesLost();
    for (auto* k : scene->findComponents<KillVolume>()) escaped += k->escaped();

    report["autoplay_presses"] = result.autoplayPresses;
    report["coins_dropped"] = dropped;
    report["coins_collected"] = collected;
    report["prizes_collected"] = prizes;
    report["pieces_lost"] = lost;
    report["pieces_escaped"] = escaped;
    report["pieces_on_board"] = hub->FindAllCoinsAndPrizesOnTheGround().size();
    report["wallet_credited"] = credited;
    report["return_ratio"] = dropped > 0 ? static_cast<double>(credited) / dropped : 0.0;
    report["wallet"] = hub->playerActualCoins;
    report["xp"] = hub->playerXP;
    report["level"] = hub->playerLevel;
    report["bitcoins"] = inv ? inv->bitcoins : 0.0f;
    report["state_hash"] = stateHashText(*scene);
    if (inv) report["inventory"] = inventoryJson(*inv);
    report["labels"] = labelsJson(*hub, inv, regen);
    report["effects"] = effectsJson(hub->effects);
    auto physics = scene->physics().stats();
    report["physics"] = {{"bodies", physics.bodies},
                         {"awake_bodies", physics.awakeBodies},
                         {"contact_pairs", physics.contactPairs}};
    return report;
}

std::string summarize(const nlohmann::json& r) {
    std::ostringstream out;
    out << "Ran scene " << r.value("scene", -1) << " (" << r.value("scene_name", "") << ") for "
        << r.value("game_seconds", 0.0) << " s of game time: " << r.value("frames", 0) << " frames, "
        << r.value("physics_steps", 0) << " physics steps in " << r.value("wall_seconds", 0.0) << " s.\n";
    if (r.contains("coins_dropped")) {
        out << "Dropped " << r["coins_dropped"] << " coins; collected " << r["coins_collected"]
            << " coins and " << r["prizes_collected"] << " prizes; lost " << r["pieces_lost"] << "; escaped "
            << r["pieces_escaped"] << "; " << r["pieces_on_board"] << " pieces on the board.\n";
        out << "Wallet " << r["wallet"] << ", experience " << r["xp"] << ", level " << r["level"]
            << ", currency " << r["bitcoins"] << ", return ratio " << r["return_ratio"] << ".\n";
    }
    return out.str();
}

}  // namespace cp
