// The long reliability runs, kept out of the unit suite.
//
//   bench_reliability kill [--runs N] [--seconds S] [--program PATH] [--dir DIR]
//     Runs the real program (--verbose, autoplay, each try on its own seed) N times on one data
//     directory and kills every try with SIGKILL at a random moment inside its session of S seconds
//     of game time; a try that finished first is run again with a kill time inside the time it took.
//     The program logs each save before and after its store transaction; after every kill the data
//     directory is read as the next start would read it, and its wallet, experience and currency are
//     held against the last whole save the try logged (or, with the save in flight at the kill, that
//     one). Counts: torn (the board file the store names is missing, or its experience is not the
//     stored lifetime's), lost (an older save than the last whole one, or none), invented (values no
//     save wrote). Prints one summary line.
//
//   bench_reliability soak [--seconds S] [--board N] [--seed N] [--dir DIR]
//     Plays S seconds of game time in this process on the real disk and store, with autoplay, every
//     board effect, sales and purchases scripted, and checks after every save that a load would
//     give back the same board, wallet and inventory. A piece that leaves the machine is a fault,
//     printed with where it last was inside and how fast it went. Prints the save times and one
//     summary line.
//
//   bench_reliability restore [--shape normal|spot|cluster] [--pieces N] [--board N] [--dir DIR]
//     Starts a returning player's board from a snapshot of N coins, laid out over the board as a
//     long game leaves them or all on one spot, and prints how long the first frame and the first
//     game second took and the peak resident memory.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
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
#include <unordered_map>
#include <vector>

#include "app/headless.hpp"
#include "app/runtime.hpp"
#include "app/state_hash.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "persistence/game_data.hpp"
#include "persistence/save_manager.hpp"
#include "persistence/vector_text.hpp"
#include "platform/files.hpp"
#include "platform/gui.hpp"
#include "platform/log.hpp"
#include "platform/null_services.hpp"
#include "platform/physics.hpp"
#include "platform/prefs_sqlite.hpp"
#include "platform/scene.hpp"
#include "scenes/board.hpp"
#include "scenes/board_recipes.hpp"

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

// One save as the program logged it (with --verbose) and as the data directory holds it.
struct Save {
    std::string digest;
    long long wallet = 0, xp = 0;
    std::string currency;  // shortest text of the float, as the program prints it
    bool operator==(const Save&) const = default;
};

std::string describe(const Save& s) {
    return s.digest.empty() ? std::string("no save")
                            : "wallet " + std::to_string(s.wallet) + ", experience " + std::to_string(s.xp) +
                                  ", currency " + s.currency;
}

std::string floatText(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// What a start would load from the data directory: the board file the store's digest names, its
// wallet and experience, and the store's currency and lifetime experience. `torn` when the two
// halves do not belong together.
struct OnDisk {
    Save save;  // empty digest: no whole save yet (a first play comes)
    long long lifetimeXp = 0;
    bool torn = false;
    std::string why;
};

OnDisk inspect(const fs::path& dir) {
    OnDisk d;
    // Quiet: the kill runs read the store a thousand times.
    NullLog log;
    auto opened = SqlitePreferenceStore::open(dir / SqlitePreferenceStore::kFileName, log);
    if (!opened) {
        d.torn = true;
        d.why = "store unreadable: " + opened.message();
        return d;
    }
    PreferenceStore& prefs = **opened;
    // The digest is stored with the first whole save, in the same transaction as everything else.
    if (!prefs.hasKey("firstPlay") || !prefs.hasKey(SaveManagerScript::kDigestKey)) return d;
    const std::string paired = prefs.getString(SaveManagerScript::kDigestKey);
    std::optional<GameData> board;
    const fs::path main = dir / "gameSave.dat";
    for (const fs::path& file : {main, backupPathOf(main)}) {
        if (!fs::exists(file)) continue;
        const auto bytes = readBytes(file);
        if (SaveManagerScript::digestOf(bytes) != paired) continue;
        if (auto read = readGameData(bytes)) board = std::move(read).value();
        break;
    }
    d.save.digest = paired;
    d.save.currency = floatText(prefs.getFloat("Bitcoins"));
    d.lifetimeXp = prefs.getInt("XPcollected");
    if (!board) {
        d.torn = true;
        d.why = "no board file carries the stored digest " + paired;
        return d;
    }
    d.save.wallet = board->coin;
    d.save.xp = board->xp;
    // One board played from the start: the board's experience is the lifetime's.
    if (board->xp != d.lifetimeXp) {
        d.torn = true;
        d.why = "board experience " + std::to_string(board->xp) + " with a lifetime of " +
                std::to_string(d.lifetimeXp);
    }
    return d;
}

// The saves a run logged, in order: "Storing save D (wallet W, experience X, currency C)" before its
// store transaction and "Stored save D" once it committed.
struct RunLog {
    std::vector<Save> saves;
    int lastStored = -1;  // index into saves
};

RunLog readRunLog(const fs::path& file) {
    RunLog out;
    std::ifstream in(file);
    std::string line;
    const std::string storing = "Storing save ", stored = "Stored save ";
    while (std::getline(in, line)) {
        if (auto at = line.find(storing); at != std::string::npos) {
            Save s;
            char digest[96] = {}, currency[48] = {};
            if (std::sscanf(line.c_str() + at + storing.size(),
                            "%95s (wallet %lld, experience %lld, currency %47[^)])", digest, &s.wallet, &s.xp,
                            currency) == 4) {
                s.digest = digest;
                s.currency = currency;
                out.saves.push_back(s);
            }
        } else if (auto done = line.find(stored); done != std::string::npos) {
            const std::string digest = line.substr(done + stored.size());
            if (!out.saves.empty() && out.saves.back().digest == digest)
                out.lastStored = static_cast<int>(out.saves.size()) - 1;
        }
    }
    return out;
}

int killRuns(int argc, char** argv) {
    const int runs = std::stoi(option(argc, argv, "--runs").value_or("100"));
    const std::string seconds = option(argc, argv, "--seconds").value_or("240");
    const std::string program = option(argc, argv, "--program").value_or("build/release/coinpusher");
    const fs::path dir = option(argc, argv, "--dir").value_or("/tmp/cp-reliability-kill");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937_64 random(12345);
    const fs::path data = dir / "data";
    const fs::path runLog = dir / "run.log";

    auto launch = [&](const std::string& seed) {
        const pid_t child = ::fork();
        if (child != 0) return child;
        const int null = ::open("/dev/null", O_WRONLY);
        const int log = ::open(runLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 1);
        ::dup2(log, 2);
        ::execl(program.c_str(), program.c_str(), "--headless", "--autoplay", "--verbose", "--seconds",
                seconds.c_str(), "--seed", seed.c_str(), "--data-dir", data.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    };
    using Clock = std::chrono::steady_clock;
    // How long a whole session takes here, resumed as every try but the first is: the second of two.
    double sessionMs = 0;
    for (int i = 0; i < 2; ++i) {
        const auto started = Clock::now();
        int status = 0;
        ::waitpid(launch("1"), &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "reliability: %s does not run\n", program.c_str());
            return 1;
        }
        sessionMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    }
    fs::remove_all(data);

    int torn = 0, lost = 0, invented = 0, retried = 0, savesSeen = 0;
    double killedAtMs = 0;
    Save before;  // the whole save on disk before this try
    for (int i = 0; i < runs; ++i) {
        const std::string seed = std::to_string(i + 2);
        // Every try ends in a kill inside its session: one that finished first is run again with a
        // kill time inside the time it took, and the estimate shrinks to it.
        pid_t child = 0;
        for (;;) {
            const auto killAfter = std::chrono::microseconds(std::uniform_int_distribution<long long>(
                0, static_cast<long long>(sessionMs * 1000))(random));
            const auto started = Clock::now();
            child = launch(seed);
            if (child < 0) return 1;
            std::this_thread::sleep_until(started + killAfter);
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
                killedAtMs += std::chrono::duration<double, std::milli>(killAfter).count();
                break;
            }
            ++retried;
            sessionMs = std::min(
                sessionMs, 0.9 * std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            // The finished run saved at its end: that is the whole save the retry starts from.
            if (const OnDisk d = inspect(data); !d.torn) before = d.save;
        }

        const RunLog logged = readRunLog(runLog);
        savesSeen += static_cast<int>(logged.saves.size());
        const OnDisk now = inspect(data);
        // The last whole save, and the one whose transaction may have committed just before the kill.
        const Save whole =
            logged.lastStored >= 0 ? logged.saves[static_cast<std::size_t>(logged.lastStored)] : before;
        const std::size_t next = static_cast<std::size_t>(logged.lastStored + 1);
        const Save* inFlight = next < logged.saves.size() ? &logged.saves[next] : nullptr;
        std::string verdict;
        if (now.torn) {
            ++torn;
            verdict = "torn: " + now.why;
        } else if (now.save == whole || (inFlight && now.save == *inFlight)) {
            // As it should be.
        } else if (now.save.digest == whole.digest || (inFlight && now.save.digest == inFlight->digest)) {
            ++invented;
            verdict =
                "invented: the store holds " + describe(now.save) + " with the board of " + describe(whole);
        } else {
            bool older = now.save == before;
            for (int k = 0; k < logged.lastStored && !older; ++k) older = now.save == logged.saves[k];
            if (older || now.save.digest.empty()) {
                ++lost;
                verdict = "lost: " + describe(now.save) + " on disk after the whole save " + describe(whole);
            } else {
                ++invented;
                verdict = "invented: " + describe(now.save) +
                          ", which no save wrote (last whole: " + describe(whole) + ")";
            }
        }
        if (!verdict.empty()) std::fprintf(stderr, "try %d: %s\n", i, verdict.c_str());
        if (!now.torn) before = now.save;
    }
    std::printf(
        "reliability kill: %d tries, every one killed (%d reruns of a session that finished first), mean "
        "kill at %.0f ms of a %.0f ms session, %d saves logged; lost %d, torn %d, invented %d\n",
        runs, retried, runs > 0 ? killedAtMs / runs : 0.0, sessionMs, savesSeen, lost, torn, invented);
    return torn + lost + invented == 0 ? 0 : 1;
}

// --- soak -------------------------------------------------------------------------------------------

/// Says how a piece got out of the cabinet: the first frame it is past the glass or below the pits,
/// with where it was and how fast it moved on the frame before.
struct EscapeWatch {
    const BoardLayout& layout;
    struct Seen {
        Vec3 at, speed;
        bool reported = false;
    };
    std::unordered_map<std::uint64_t, Seen> last;

    // Past a pane's inner face by more than a contact's give.
    bool outside(Vec3 p) const {
        const BoardLayout& L = layout;
        constexpr float give = 0.05f;
        return p.y < -4.3f - give || std::fabs(p.z) > L.halfWidth + 4.0f + give ||
               p.x < L.groundBackX - give || p.x > L.groundFrontX + 2.8f + give || p.y > 14.7f + give;
    }

    void look(Scene& scene, double now) {
        std::unordered_map<std::uint64_t, Seen> next;
        for (GameObject* o : scene.objects()) {
            auto* body = o->getComponent<Rigidbody>();
            if (!body || body->isKinematic() || o->pendingRemoval()) continue;
            const auto key = (std::uint64_t{o->id().generation} << 32) | o->id().index;
            const Vec3 p = o->position();
            const auto before = last.find(key);
            Seen seen{p, body->velocity(), before != last.end() && before->second.reported};
            if (outside(p) && !seen.reported && before != last.end()) {
                const Seen& b = before->second;
                std::fprintf(
                    stderr,
                    "soak: at %.1f s %s got out at (%.2f, %.2f, %.2f); a frame before at (%.2f, %.2f, "
                    "%.2f) moving (%.1f, %.1f, %.1f)\n",
                    now, o->tag().c_str(), static_cast<double>(p.x), static_cast<double>(p.y),
                    static_cast<double>(p.z), static_cast<double>(b.at.x), static_cast<double>(b.at.y),
                    static_cast<double>(b.at.z), static_cast<double>(b.speed.x),
                    static_cast<double>(b.speed.y), static_cast<double>(b.speed.z));
                seen.reported = true;
            }
            next.emplace(key, seen);
        }
        last = std::move(next);
    }
};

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
    const int board = std::stoi(option(argc, argv, "--board").value_or("1"));
    const std::uint64_t seed = std::stoull(option(argc, argv, "--seed").value_or("77"));
    const fs::path dir = option(argc, argv, "--dir").value_or("/tmp/cp-reliability-soak");
    const BoardRecipe* recipe = boardRecipe(board);
    if (!recipe) {
        std::fprintf(stderr, "soak: scene %d is not a board\n", board);
        return 1;
    }
    fs::remove_all(dir);
    RuntimeOptions options;
    options.dataDir = dir.string();
    options.seed = seed;
    options.quietLog = true;
    auto created = GameRuntime::create(options);
    if (!created) {
        std::fprintf(stderr, "soak: %s\n", created.message().c_str());
        return 1;
    }
    std::unique_ptr<GameRuntime> runtime = std::move(created).value();
    Engine& engine = runtime->engine();
    engine.openScene(board);
    Autoplay autoplay(2.0f, seed);
    EscapeWatch watch{recipe->layout, {}};
    constexpr float kFrame = 1.0f / 60.0f;
    const auto wallStart = std::chrono::steady_clock::now();
    std::vector<double> saveMs;
    int faults = 0, effects = 0, trades = 0, checks = 0, escaped = 0;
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
        watch.look(scene, now);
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
                reloaded.openScene(board);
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
    // A piece that left the machine through its walls is a fault of the machine.
    for (KillVolume* volume : engine.scene()->findComponents<KillVolume>()) escaped += volume->escaped();
    if (escaped > 0) {
        std::fprintf(stderr, "soak: %d pieces left the machine\n", escaped);
        faults += escaped;
    }
    engine.applicationPause(true);
    std::sort(saveMs.begin(), saveMs.end());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const auto& report = stateOf(*engine.scene());
    std::printf(
        "reliability soak: %.0f s of game time in %.0f s, %d effects, %d trades, %d save-and-load checks, "
        "at most %zu pieces (%zu taken by the board on a load's first frame), %d left the machine; saves "
        "median %.2f ms, max %.2f "
        "ms; end: wallet %d, currency %.2f, state_hash "
        "%s; "
        "faults %d\n",
        engine.time().unscaledTime, wall, effects, trades, checks, maxPieces, takenAtLoad, escaped,
        saveMs.empty() ? 0.0 : saveMs[saveMs.size() / 2], saveMs.empty() ? 0.0 : saveMs.back(), report.wallet,
        report.bitcoins, stateHashText(*engine.scene()).c_str(), faults);
    return faults == 0 ? 0 : 1;
}

// --- restore ------------------------------------------------------------------------------------

// A board snapshot of `count` coins: laid out side by side and in layers over the board as a long
// game leaves them ("normal"), every one on the same spot ("spot"), or in a block just far enough
// apart not to count as one spot ("cluster").
GameData craftedBoard(const BoardLayout& L, const std::string& shape, int count) {
    GameData d;
    d.coin = 100;
    const float frontX = L.groundFrontX - 0.8f, backX = L.pusherMaxX + L.pusherLength / 2 + 0.6f;
    const float reach = L.halfWidth - 0.55f;
    for (int i = 0; i < count; ++i) {
        Vec3 at{(backX + frontX) / 2, 0.5f, 0};
        if (shape == "cluster") {
            // Just far enough apart not to count as on one spot: a 10 x 10 x 10 block 6 cm apart.
            at.x += 0.06f * static_cast<float>(i % 10);
            at.y += 0.06f * static_cast<float>(i / 10 % 10);
            at.z += 0.06f * static_cast<float>(i / 100 % 10);
        } else if (shape == "normal") {
            const int perRow = std::max(1, static_cast<int>((2 * reach) / 1.05f) + 1);
            const int rows = std::max(1, static_cast<int>((frontX - backX) / 1.05f) + 1);
            const int layer = i / (perRow * rows), inLayer = i % (perRow * rows);
            at = {backX + 1.05f * static_cast<float>(inLayer / perRow),
                  0.08f + 0.16f * static_cast<float>(layer),
                  -reach + 1.05f * static_cast<float>(inLayer % perRow)};
        }
        d.goCoinTag.push_back("CoinStandard");
        d.goCoinPos.push_back(vector3ToString(at));
        d.goCoinRot.push_back("0.000,0.000,0.000");
    }
    return d;
}

int restoreRun(int argc, char** argv) {
    const std::string shape = option(argc, argv, "--shape").value_or("normal");
    const int count = std::stoi(option(argc, argv, "--pieces").value_or("1000"));
    const int board = std::stoi(option(argc, argv, "--board").value_or("1"));
    const fs::path dir = option(argc, argv, "--dir").value_or("/tmp/cp-reliability-restore");
    fs::remove_all(dir);
    RuntimeOptions options;
    options.dataDir = dir.string();
    options.seed = 5;
    options.quietLog = true;
    // A player who has played, in a child so that its memory is not counted here.
    if (const pid_t child = ::fork(); child == 0) {
        auto first = GameRuntime::create(options);
        if (!first) ::_exit(1);
        (*first)->engine().openScene(board);
        (*first)->engine().frame(1.0f / 60.0f);
        (*first)->engine().applicationPause(true);
        ::_exit(0);
    } else {
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    const BoardRecipe* recipe = boardRecipe(board);
    if (!recipe) return 1;
    const auto bytes = writeGameData(craftedBoard(recipe->layout, shape, count));
    std::ofstream(dir / "gameSave.dat", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::remove(dir / "gameSave.dat.bak");

    const auto t0 = std::chrono::steady_clock::now();
    auto created = GameRuntime::create(options);
    if (!created) return 1;
    Engine& engine = (*created)->engine();
    engine.openScene(board);
    engine.frame(1.0f / 60.0f);
    const double firstFrameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (int i = 1; i < 60; ++i) engine.frame(1.0f / 60.0f);
    const double secondMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    auto* hub = contract::hubObject(*engine.scene())->getComponent<GameManagerScript>();
    const std::size_t restored = hub->FindAllCoinsAndPrizesOnTheGround().size();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    engine.scene()->mutableTime().timeScale = 0;
    std::printf(
        "reliability restore: %s, %d coins in the file, %zu on the board; first frame %.0f ms, first game "
        "second %.0f ms, peak resident %.0f MB\n",
        shape.c_str(), count, restored, firstFrameMs, secondMs,
        static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "kill") return killRuns(argc, argv);
    if (mode == "soak") return soak(argc, argv);
    if (mode == "restore") return restoreRun(argc, argv);
    std::fprintf(stderr,
                 "usage: %s kill [--runs N] [--seconds S] [--program PATH] [--dir DIR]\n"
                 "       %s soak [--seconds S] [--board N] [--seed N] [--dir DIR]\n"
                 "       %s restore [--shape normal|spot|cluster] [--pieces N] [--board N] [--dir DIR]\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
