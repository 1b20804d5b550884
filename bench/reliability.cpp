// The long reliability runs, kept out of the unit suite.
//
//   bench_reliability kill [--runs N] [--seconds S] [--program PATH] [--dir DIR]
//     Runs the real program N times on one data directory (each run a session of S seconds of game
//     time with autoplay, on its own seed) and kills it with SIGKILL at a random moment of its
//     expected wall time. After every kill it reads the data directory as the next start would and
//     counts: torn (the board file the store names is missing, or the pair a load takes does not
//     hold together: its board's experience differs from the lifetime experience stored with the
//     inventory), lost (the lifetime experience went down: a whole save was lost), invented (a
//     stored value no save writes: non-finite or negative currency, or more experience on the
//     board than was ever gained). Prints one summary line.
//
//   bench_reliability soak [--seconds S] [--dir DIR]
//     Plays S seconds of game time in this process on the real disk and store, with autoplay, every
//     board effect, sales and purchases scripted, and checks after every save that a load would
//     give back the same board, wallet and inventory. Prints the save times and one summary line.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/headless.hpp"
#include "app/runtime.hpp"
#include "app/state_hash.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "persistence/game_data.hpp"
#include "persistence/save_manager.hpp"
#include "platform/files.hpp"
#include "platform/gui.hpp"
#include "platform/log.hpp"
#include "platform/null_services.hpp"
#include "platform/prefs_sqlite.hpp"
#include "platform/scene.hpp"

namespace fs = std::filesystem;
using namespace cp;

namespace {

std::optional<std::string> option(int argc, char** argv, const std::string& name) {
    for (int i = 2; i + 1 < argc; ++i)
        if (argv[i] == name) return std::string(argv[i + 1]);
    return std::nullopt;
}

std::vector<std::uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Verdict {
    bool torn = false, invented = false;
    bool saved = false;  // any whole save on disk yet
    long long lifetimeXp = 0;
    std::string why;
};

// Reads the data directory as a start would: the board file the store's digest names, else the
// newest readable one.
Verdict inspect(const fs::path& dir) {
    Verdict v;
    // Quiet: the kill runs read the store hundreds of times.
    NullLog log;
    auto opened = SqlitePreferenceStore::open(dir / SqlitePreferenceStore::kFileName, log);
    if (!opened) {
        v.torn = true;
        v.why = "store unreadable: " + opened.message();
        return v;
    }
    PreferenceStore& prefs = **opened;
    if (!prefs.hasKey("firstPlay")) return v;  // no whole save yet: a first play comes
    v.saved = true;
    const fs::path main = dir / "gameSave.dat";
    const fs::path backup = backupPathOf(main);
    const std::string paired = prefs.getString(SaveManagerScript::kDigestKey);
    std::optional<GameData> board;
    for (const fs::path& file : {main, backup}) {
        if (!fs::exists(file)) continue;
        const auto bytes = readBytes(file);
        if (SaveManagerScript::digestOf(bytes) != paired) continue;
        auto read = readGameData(bytes);
        if (read) board = std::move(read).value();
        break;
    }
    if (!board) {
        v.torn = true;
        v.why = "no board file carries the stored digest " + paired;
        return v;
    }
    const float currency = prefs.getFloat("Bitcoins");
    v.lifetimeXp = prefs.getInt("XPcollected");
    if (!std::isfinite(currency) || currency < 0) {
        v.invented = true;
        v.why = "currency " + std::to_string(currency);
    } else if (board->xp > v.lifetimeXp) {
        v.invented = true;
        v.why = "board experience " + std::to_string(board->xp) + " above the lifetime " +
                std::to_string(v.lifetimeXp);
    } else if (board->xp != v.lifetimeXp) {
        v.torn = true;
        v.why = "board experience " + std::to_string(board->xp) + " with a lifetime of " +
                std::to_string(v.lifetimeXp);
    }
    return v;
}

int killRuns(int argc, char** argv) {
    const int runs = std::stoi(option(argc, argv, "--runs").value_or("100"));
    const std::string seconds = option(argc, argv, "--seconds").value_or("130");
    const std::string program = option(argc, argv, "--program").value_or("build/release/coinpusher");
    const fs::path dir = option(argc, argv, "--dir").value_or("/tmp/cp-reliability-kill");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937_64 random(12345);

    // How long one whole session takes here, to kill within it.
    const auto started = std::chrono::steady_clock::now();
    const std::string timing = program + " --headless --autoplay --seconds " + seconds +
                               " --seed 1 --data-dir " + (dir / "timing").string() + " >/dev/null 2>&1";
    if (std::system(timing.c_str()) != 0) {
        std::fprintf(stderr, "reliability: %s does not run\n", program.c_str());
        return 1;
    }
    const double sessionMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    fs::remove_all(dir / "timing");

    int torn = 0, lost = 0, invented = 0, killed = 0, finished = 0;
    long long lifetimeBefore = 0;
    const fs::path data = dir / "data";
    for (int i = 0; i < runs; ++i) {
        const auto killAfter = std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, static_cast<long long>(sessionMs * 1100))(random));
        const std::string seed = std::to_string(i + 2);
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(program.c_str(), program.c_str(), "--headless", "--autoplay", "--seconds",
                    seconds.c_str(), "--seed", seed.c_str(), "--data-dir", data.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(killAfter);
        const bool wasKilled = ::kill(child, SIGKILL) == 0;
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status))
            ++killed;
        else
            ++finished;
        (void)wasKilled;

        const Verdict v = inspect(data);
        if (v.torn) ++torn;
        if (v.invented) ++invented;
        if (v.saved && v.lifetimeXp < lifetimeBefore) {
            ++lost;
            std::fprintf(stderr, "run %d: lifetime experience %lld after %lld\n", i, v.lifetimeXp,
                         lifetimeBefore);
        }
        if (v.torn || v.invented) std::fprintf(stderr, "run %d: %s\n", i, v.why.c_str());
        if (v.saved && !v.torn) lifetimeBefore = std::max(lifetimeBefore, v.lifetimeXp);
    }
    std::printf(
        "reliability kill: tries %d (killed %d, finished first %d), session %.0f ms, torn %d, lost %d, "
        "invented %d\n",
        runs, killed, finished, sessionMs, torn, lost, invented);
    return torn + lost + invented == 0 ? 0 : 1;
}

// --- soak -------------------------------------------------------------------------------------------

struct BoardState {
    int wallet = 0, xp = 0;
    float bitcoins = 0;
    std::vector<std::pair<std::string, PrefValue>> inventory;
    std::size_t pieces = 0;
};

BoardState stateOf(Scene& scene) {
    GameObject* controller = contract::hubObject(scene);
    auto* hub = controller->getComponent<GameManagerScript>();
    auto* inv = controller->getComponent<Inventory>();
    BoardState s;
    s.wallet = hub->playerActualCoins;
    s.xp = hub->playerXP;
    s.bitcoins = inv->bitcoins;
    s.inventory = inv->storedValues();
    for (GameObject* piece : hub->FindAllCoinsAndPrizesOnTheGround())
        s.pieces += piece->pendingRemoval() ? 0 : 1;
    return s;
}

int soak(int argc, char** argv) {
    const double seconds = std::stod(option(argc, argv, "--seconds").value_or("600"));
    const fs::path dir = option(argc, argv, "--dir").value_or("/tmp/cp-reliability-soak");
    fs::remove_all(dir);
    RuntimeOptions options;
    options.dataDir = dir.string();
    options.seed = 77;
    options.quietLog = true;
    auto created = GameRuntime::create(options);
    if (!created) {
        std::fprintf(stderr, "soak: %s\n", created.message().c_str());
        return 1;
    }
    std::unique_ptr<GameRuntime> runtime = std::move(created).value();
    Engine& engine = runtime->engine();
    engine.openScene(1);
    Autoplay autoplay(2.0f, 77);
    constexpr float kFrame = 1.0f / 60.0f;
    const auto wallStart = std::chrono::steady_clock::now();
    std::vector<double> saveMs;
    int faults = 0, effects = 0, trades = 0, checks = 0;
    std::size_t takenAtLoad = 0;
    double nextEffect = 5, nextTrade = 20, nextCheck = 90;
    std::size_t maxPieces = 0;
    using Effect = void (GameManagerScript::*)();
    const Effect everyEffect[] = {&GameManagerScript::MoveWalls,         &GameManagerScript::SpawnOnePrize,
                                  &GameManagerScript::TransformXCoins,   &GameManagerScript::CreateTheBigCoin,
                                  &GameManagerScript::ReleaseTheBomb,    &GameManagerScript::DoublepXPTime,
                                  &GameManagerScript::DoublepValueTime,  &GameManagerScript::CoinShower,
                                  &GameManagerScript::SpecialCoinShower, &GameManagerScript::CoinExpander};
    using Trade = void (Inventory::*)();
    const Trade everyTrade[] = {
        &Inventory::SellGemStones,   &Inventory::SellTypeA,        &Inventory::SellBitcoinMiner,
        &Inventory::SellBlackStaker, &Inventory::BuyMoreDrops,     &Inventory::BuyQuickerDrops,
        &Inventory::BuyMoreWalltime, &Inventory::BuyMoreXpPerCoin, &Inventory::BuyMoreCoinsInCoinshower,
        &Inventory::BuyBomb};
    while (engine.time().unscaledTime < seconds) {
        autoplay.beforeFrame(engine, kFrame);
        runtime->pumpClients(kFrame);
        engine.frame(kFrame);
        Scene& scene = *engine.scene();
        GameObject* controller = contract::hubObject(scene);
        if (!controller) continue;
        auto* hub = controller->getComponent<GameManagerScript>();
        auto* inv = controller->getComponent<Inventory>();
        auto* saver = controller->getComponent<SaveManagerScript>();
        const double now = engine.time().unscaledTime;
        maxPieces = std::max(maxPieces, hub->FindAllCoinsAndPrizesOnTheGround().size());
        if (now >= nextEffect) {
            (hub->*everyEffect[effects % std::size(everyEffect)])();
            ++effects;
            nextEffect += 5;
        }
        if (now >= nextTrade) {
            // Sales and purchases as a player makes them once the pieces and the currency are there.
            (inv->*everyTrade[trades % std::size(everyTrade)])();
            ++trades;
            nextTrade += 20;
        }
        if (!std::isfinite(inv->bitcoins) || hub->playerActualCoins < 0) {
            std::fprintf(stderr, "soak: at %.0f s currency %f, wallet %d\n", now, inv->bitcoins,
                         hub->playerActualCoins);
            ++faults;
            break;
        }
        if (now >= nextCheck) {
            // A save, timed, then a second engine loads it as the next start would.
            const BoardState before = stateOf(scene);
            const auto t0 = std::chrono::steady_clock::now();
            if (!saver->SaveAllData()) ++faults;
            saveMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            auto second = GameRuntime::create(options);
            if (!second) {
                ++faults;
            } else {
                Engine& reloaded = (*second)->engine();
                reloaded.openScene(1);
                reloaded.frame(kFrame);
                const BoardState after = stateOf(*reloaded.scene());
                // The file holds every piece; the load's first frame may take a few of them (one resting on
                // the collector or in a pit goes at once), and offline regeneration may add to the wallet.
                const auto file = readGameData(readBytes(dir / "gameSave.dat"));
                const std::size_t saved = file ? file->goCoinTag.size() + file->goPrizeTag.size() : 0;
                takenAtLoad += before.pieces - std::min(before.pieces, after.pieces);
                const bool untouched = after.pieces == before.pieces;
                if (saved != before.pieces || after.xp < before.xp || after.wallet < before.wallet ||
                    after.pieces + 5 < before.pieces ||
                    (untouched &&
                     (after.bitcoins != before.bitcoins || after.inventory != before.inventory))) {
                    std::fprintf(stderr, "soak: at %.0f s the load differs (pieces %zu/%zu, wallet %d/%d)\n",
                                 now, after.pieces, before.pieces, after.wallet, before.wallet);
                    ++faults;
                }
                // The second start must not save over the first's progress when it ends.
                reloaded.scene()->mutableTime().timeScale = 0;
            }
            ++checks;
            nextCheck += 90;
        }
    }
    engine.applicationPause(true);
    std::sort(saveMs.begin(), saveMs.end());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const auto& report = stateOf(*engine.scene());
    std::printf(
        "reliability soak: %.0f s of game time in %.0f s, %d effects, %d trades, %d save-and-load checks, "
        "at most %zu pieces (%zu taken by the board on a load's first frame); saves median %.2f ms, max %.2f "
        "ms; end: wallet %d, currency %.2f, state_hash "
        "%s; "
        "faults %d\n",
        engine.time().unscaledTime, wall, effects, trades, checks, maxPieces, takenAtLoad,
        saveMs.empty() ? 0.0 : saveMs[saveMs.size() / 2], saveMs.empty() ? 0.0 : saveMs.back(), report.wallet,
        report.bitcoins, stateHashText(*engine.scene()).c_str(), faults);
    return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "kill") return killRuns(argc, argv);
    if (mode == "soak") return soak(argc, argv);
    std::fprintf(stderr,
                 "usage: %s kill [--runs N] [--seconds S] [--program PATH] [--dir DIR]\n"
                 "       %s soak [--seconds S] [--dir DIR]\n",
                 argv[0], argv[0]);
    return 2;
}
