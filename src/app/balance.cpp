/*
 * Plays many seeds of a board headless and turns them into statistics, CSV tables and pictures.
 * The command has two sides: the parent starts one child of this same program per seed, and the
 * child plays the game, samples it every frame and prints a JSON report, which the parent reads
 * back from a file. Each report is flattened into a row of figures that feeds the summary, tables,
 * plots and printed text. The JSON key names tie these stages together, so a renamed key must
 * change in its producer and its readers alike. A failed seed is listed and the others go on,
 * while an interrupt drops the board being played.
 */
#include "app/balance.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/cli.hpp"
#include "app/headless.hpp"
#include "app/runtime.hpp"
#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "inventory/prizes.hpp"
#include "persistence/save_manager.hpp"
#include "pieces/collector.hpp"
#include "platform/physics.hpp"
#include "platform/result.hpp"
#include "scenes/board.hpp"
#include "scenes/board_recipes.hpp"
#include "settings/panels.hpp"

extern char** environ;

namespace cp {

namespace fs = std::filesystem;
using nlohmann::json;

// --- the player models and the jam detector ---------------------------------------------------------

namespace {

// Packs generation and index into one map key, for example generation 2 and index 5 into
// 0x200000005. With the generation in it, an object that reuses an index under a new generation
// does not inherit the time recorded for the earlier one.
std::uint64_t key(ObjectId id) {
    return (std::uint64_t{id.generation} << 32) | id.index;
}

}  // namespace

// Looks for two kinds of jam: too many pieces on the board, or one piece that stays high above the
// pusher for kHighSeconds. Height is sampled only when this is called, so a piece counts as
// staying high if every call in between found it high.
void JamDetector::observe(const Scene& scene, double now) {
    const GameManagerScript* hub = contract::onHub<GameManagerScript>(scene);
    if (!hub) return;
    const std::vector<GameObject*> pieces = hub->FindAllCoinsAndPrizesOnTheGround();
    const int count = static_cast<int>(pieces.size());
    mostPieces_ = std::max(mostPieces_, count);
    // Keeps the first fault only, so the report tells where the trouble began. Later calls still
    // update the piece maximum and the clocks.
    auto jam = [&](const std::string& what) {
        if (!fault_.empty()) return;
        std::ostringstream text;
        text << "jam at " << std::fixed << std::setprecision(0) << now << " s: " << what;
        fault_ = text.str();
    };
    if (count > kMaxPieces)
        jam(std::to_string(count) + " pieces on the board (more than " + std::to_string(kMaxPieces) + ")");
    // Without a pusher, or with one that has no collider, heights are measured from y = 0.
    float top = 0;
    if (hub->pusher)
        if (const Collider* c = hub->pusher->getComponent<Collider>()) top = c->bounds().max.y;
    const float high = top + kHeightAbovePusher;
    // The clocks are rebuilt from the pieces that are high right now. One that sank or vanished is
    // not carried over, so it starts anew if it rises again, and the map cannot fill up with old
    // pieces.
    std::map<std::uint64_t, double> still;
    for (const GameObject* piece : pieces) {
        if (piece->position().y <= high) continue;
        auto seen = highSince_.find(key(piece->id()));
        // A piece first seen high at 40 s keeps 40 as its start, so at 55 s it has stayed 15 s.
        const double since = seen == highSince_.end() ? now : seen->second;
        still[key(piece->id())] = since;
        if (now - since >= kHighSeconds) {
            std::ostringstream what;
            const Vec3 at = piece->position();
            what << "a " << piece->tag() << " stayed " << std::fixed << std::setprecision(1) << at.y - top
                 << " units above the pusher for " << std::setprecision(0) << now - since << " s, at x "
                 << std::setprecision(2) << at.x << " z " << at.z;
            jam(what.str());
        }
    }
    highSince_ = std::move(still);
}

// The next visit follows the schedule and not the time of the call, so a late frame does not push
// later visits back; after a long gap each call makes up one visit. The 1e-9 lets a clock that
// lands a rounding error short still count as on time.
void Shopper::observe(Inventory& inventory, double now) {
    if (now + 1e-9 < nextVisit_) return;
    nextVisit_ += kVisitSeconds;
    visit(inventory, now);
}

// Sells before it buys, so the purchases see the balance the sales leave, then buys the cheapest
// affordable upgrade until none is left.
void Shopper::visit(Inventory& inventory, double now) {
    for (std::size_t s = 0; s < kCollectionSetCount; ++s)
        while (inventory.sellSet(static_cast<CollectionSet>(s))) ++setsSold_;
    for (;;) {
        const Inventory::UpgradeOffer* best = nullptr;
        // Offers are fetched anew for each purchase, since the last one may have changed them.
        // best points into this vector and is valid for this pass only. The strict comparison lets
        // the earlier of two equal prices win.
        const std::vector<Inventory::UpgradeOffer> offers = inventory.upgradeOffers();
        for (const Inventory::UpgradeOffer& offer : offers)
            if (!offer.maxedOut && inventory.bitcoins >= static_cast<float>(offer.price) &&
                (!best || offer.price < best->price))
                best = &offer;
        if (!best) break;
        const float before = inventory.bitcoins;
        (inventory.*(best->buy))();
        // A purchase the shop refused would loop for ever.
        if (!(inventory.bitcoins < before)) break;
        ++upgradesBought_;
        // All offers are looked at, but only the first sighting is stored, so a later purchase
        // does not overwrite the time at which an upgrade was first found maxed out.
        for (const Inventory::UpgradeOffer& after : inventory.upgradeOffers())
            if (after.maxedOut && !maxedAt_.count(after.name)) maxedAt_[after.name] = now;
    }
}

// Works as a small state machine driven once per frame: note the current board, wait until the
// level opens the next one, ask for the change, and on the target board take a snapshot of what
// the player has. Arrival and error are both final; after either, calls do nothing.
void Approach::observe(Scene& scene, double now) {
    if (arrived() || !error_.empty()) return;
    const int here = scene.buildIndex();
    const GameManagerScript* hub = contract::onHub<GameManagerScript>(scene);
    if (!hub) return;
    // A board is added only when it differs from the last one, so thousands of frames on board 1
    // followed by a move to board 2 give the trail 1, 2.
    if (boards_.empty() || boards_.back() != here) boards_.push_back(here);
    if (here == target_) {
        // The board has arrived once it has loaded what the player brought.
        const auto* save = hub->getComponent<SaveManagerScript>();
        // A hub without a save manager has nothing to wait for and counts as arrived at once.
        // While loading goes on, nothing is recorded and the next frame asks again.
        if (save && !save->loaded()) return;
        arrivedAt_ = now;
        wallet_ = hub->playerActualCoins;
        level_ = hub->playerLevel;
        xp_ = hub->playerXP;
        if (const Inventory* inventory = Inventory::find(scene)) {
            bitcoins_ = inventory->bitcoins;
            upgrades_ = inventory->MaxDrops + inventory->TimeToRegenerate + inventory->WallTime +
                        inventory->XPperCoin + inventory->CoinsInCoinshower;
        }
        return;
    }
    // The next board in scene order, as soon as the level opens it.
    const BoardRecipe* next = nullptr;
    // The first match wins, so this relies on boardRecipes() listing its scenes in ascending
    // order. From scene 1 with target 3, scene 2 is taken if it has a recipe; scenes beyond the
    // target are not considered.
    for (const BoardRecipe& board : boardRecipes())
        if (board.scene > here && board.scene <= target_) {
            next = &board;
            break;
        }
    if (!next) {
        error_ = "scene " + std::to_string(target_) + " cannot be reached from scene " + std::to_string(here);
        return;
    }
    // Not an error: play goes on and the level is checked again on the next frame.
    if (hub->playerLevel < next->completedLevel) return;
    // A refused change and a missing entry both set the error, which makes playOneSeed() end the
    // run instead of playing on to the time limit.
    for (ChangeLevel* change : scene.findComponents<ChangeLevel>())
        if (change->level == next->scene) {
            if (!change->change())
                error_ = "the change to scene " + std::to_string(next->scene) + " was refused at " +
                         std::to_string(static_cast<int>(now)) + " s";
            return;
        }
    error_ = "scene " + std::to_string(here) + " has no level-select entry for scene " +
             std::to_string(next->scene);
}

json Approach::arrival() const {
    return {{"seconds", arrivedAt()}, {"wallet", wallet_},     {"level", level_},  {"xp", xp_},
            {"bitcoins", bitcoins_},  {"upgrades", upgrades_}, {"boards", boards_}};
}

// dt is the game time since the previous call and is added whole to the low and empty totals, so
// the caller has to pass the time that really went by.
void PlayerWatch::observe(const Scene& scene, double now, float dt) {
    const GameManagerScript* hub = contract::onHub<GameManagerScript>(scene);
    if (!hub) return;
    if (hub->playerActualCoins < kLowWallet) lowSeconds_ += dt;
    const bool empty = hub->playerActualCoins <= 0;
    if (empty) emptySeconds_ += dt;
    // Counts the moments the wallet runs dry, not the frames: balances of 3, 0, 0, 5, 0 make two
    // times.
    if (empty && !wasEmpty_) ++emptyTimes_;
    wasEmpty_ = empty;
    // A period is the difference between running totals. If coins spent go from 100 to 300 and
    // coins credited from 80 to 250, it returns 170 / 200 = 0.85. A period without spending is
    // recorded as 0 and not skipped, because writePlotData() works out the time of a period from
    // its position in the list.
    if (now + 1e-9 >= nextPeriod_) {
        nextPeriod_ += kPeriodSeconds;
        const BoardCounters c = countBoard(scene);
        const long long spent = static_cast<long long>(c.dropped) * TapHereScript::kDropCost;
        const long long periodSpent = spent - lastSpent_;
        periodReturns_.push_back(periodSpent > 0 ? static_cast<double>(c.credited - lastCredited_) /
                                                       static_cast<double>(periodSpent)
                                                 : 0.0);
        lastSpent_ = spent;
        lastCredited_ = c.credited;
    }
    // The jam check walks over every piece, so it runs only on the first frame after each half
    // second: with dt 0.02, time 1.01 leaves 0.01 and passes, while 1.03 leaves 0.03 and does not.
    if (std::fmod(now, 0.5) < dt) jams_.observe(scene, now);
}

// Shares are taken over the time since start_, so a watch begun on arrival describes the measured
// stretch only. Ratios fall back to 0 when nothing was spent or no time has passed. A period still
// running at the end is not in period_returns.
nlohmann::json PlayerWatch::report(const Scene& scene, double now) const {
    const BoardCounters c = countBoard(scene);
    const long long spent = static_cast<long long>(c.dropped) * TapHereScript::kDropCost;
    nlohmann::json j;
    j["coins_spent"] = spent;
    j["return_on_spent"] = spent > 0 ? static_cast<double>(c.credited) / static_cast<double>(spent) : 0.0;
    const double watched = now - start_;
    j["low_wallet_seconds"] = lowSeconds_;
    j["low_wallet_share"] = watched > 0 ? lowSeconds_ / watched : 0.0;
    j["empty_wallet"] = {{"seconds", emptySeconds_}, {"times", emptyTimes_}};
    j["period_returns"] = periodReturns_;
    j["jam"] = jams_.fault();
    j["most_pieces"] = jams_.mostPieces();
    return j;
}

// Accepts exactly the names playerName() writes, because the parent passes such a name to its
// child. The word both is no model; runBalanceCommand() handles it before calling this.
std::optional<PlayerModel> parsePlayerModel(const std::string& text) {
    if (text == "idle") return PlayerModel::Idle;
    if (text == "shopper") return PlayerModel::Shopper;
    return std::nullopt;
}

namespace {

constexpr int kUsageError = 2;

const char* playerName(PlayerModel p) {
    return p == PlayerModel::Shopper ? "shopper" : "idle";
}

// The names must match what runBalanceCommand() accepts for --start, since spawnSeed() hands them
// to the child.
const char* startName(StartModel s) {
    return s == StartModel::Arrival ? "arrival" : "fresh";
}

/// The child side of the tool: plays one seed in this process and prints its report as JSON.
int playOneSeed(const BalanceOptions& o, std::uint64_t seed, const std::string& dataDir, std::ostream& out,
                std::ostream& err) {
    RuntimeOptions ro;
    ro.dataDir = dataDir;
    ro.seed = seed;
    ro.quietLog = true;
    Result<std::unique_ptr<GameRuntime>> created = GameRuntime::create(ro);
    if (!created) {
        err << "coinpusher balance: " << created.message() << "\n";
        return 1;
    }
    std::unique_ptr<GameRuntime> runtime = std::move(created).value();
    Engine& engine = runtime->engine();
    // A later board is measured as a player comes to it: from the first board, board after board.
    const int first = boardRecipes().front().scene;
    // Only an arrival start on a board other than the first has boards to play through. The first
    // board is opened directly and measured from the beginning.
    const bool approach = o.start == StartModel::Arrival && o.scene != first;
    HeadlessOptions h;
    // The limit leaves room for the longest approach plus the full measurement. When arrival comes
    // sooner, perFrame ends the run itself after o.seconds on the target board.
    h.seconds = o.seconds + (approach ? kMaxApproachSeconds : 0);
    h.scene = o.scene;
    h.autoplay = true;
    h.tapsPerSecond = o.tapsPerSecond;
    h.autoplaySeed = seed;
    // Autoplay closes the first play's information panel, which holds the game until then.
    engine.openScene(approach ? first : o.scene);
    Shopper shopper;
    Approach way(o.scene);
    // Stays empty until measuring starts, at once for a direct start or else on arrival, so the
    // way there leaves no trace in the low-wallet and period figures.
    std::optional<PlayerWatch> watch;
    if (!approach) watch.emplace();
    double last = engine.time().time;
    // The order within a frame matters. The approach goes first, so the watch exists from the
    // frame of arrival on; the watch goes last, so it sees the board as the shopper left it. The
    // shopper is active on the way too, not only on the target board.
    const auto perFrame = [&](float dt) {
        runtime->pumpClients(dt);
        Scene* scene = engine.scene();
        if (!scene) return;
        const double now = engine.time().time;
        // Taken from the engine clock, so it is 0 when game time stood still, and the watch skips
        // such frames. Frames without a scene leave last alone, so the next step covers the gap.
        const auto step = static_cast<float>(now - last);
        last = now;
        if (approach && !way.arrived()) {
            way.observe(*scene, now);
            if (!way.error().empty()) engine.services().app().quit();
            if (way.arrived()) watch.emplace(now);
        }
        if (o.player == PlayerModel::Shopper)
            if (Inventory* inventory = Inventory::find(*scene)) shopper.observe(*inventory, now);
        if (watch && step > 0) watch->observe(*scene, now, step);
        if (approach && way.arrived() && now - way.arrivedAt() >= o.seconds - 1e-9)
            engine.services().app().quit();
    };
    HeadlessResult result = runHeadless(engine, h, perFrame);
    // Ending without an arrival is a failure and gives no report. The reason goes to stderr, where
    // the parent's collect() picks up the last line of it.
    if (approach && !way.arrived()) {
        err << "coinpusher balance: seed " << seed << " never reached scene " << o.scene << ": "
            << (way.error().empty() ? "not opened within " +
                                          std::to_string(static_cast<int>(kMaxApproachSeconds)) + " s of play"
                                    : way.error())
            << "\n";
        return 1;
    }
    json j = makeReport(engine, result);
    json player =
        engine.scene() && watch ? watch->report(*engine.scene(), engine.time().time) : json::object();
    if (approach) {
        // The report covers the whole run, so its times are moved to count from arrival. The
        // empty-wallet figures are replaced by those of the watch, which only began there.
        shiftReportToArrival(j, way.arrivedAt());
        j["empty_wallet"] = player["empty_wallet"];
        j["arrival"] = way.arrival();
    }
    // seedFigures() reads the empty-wallet figures from the top level of the report, so the copy
    // in the player section is dropped.
    player.erase("empty_wallet");
    player["model"] = playerName(o.player);
    player["sets_sold"] = shopper.setsSold();
    player["upgrades_bought"] = shopper.upgradesBought();
    json maxed = json::object();
    // An upgrade maxed out on the way counts as maxed at 0: with arrival at 1200 s, one maxed at
    // 900 s gives 0 and one at 1500 s gives 300.
    for (const auto& [name, at] : shopper.maxedAt())
        maxed[name] = std::max(0.0, at - (approach ? way.arrivedAt() : 0.0));
    player["maxed_at"] = maxed;
    if (Scene* scene = engine.scene())
        if (auto* hub = contract::onHub<GameManagerScript>(*scene)) {
            // The size of the cap table is used as the highest level; seedFigures() looks up when
            // that level was reached.
            player["top_level"] = static_cast<int>(hub->levelCapTab.size());
            player["level_up_coins"] = hub->levelUpCoinsPaid;
        }
    if (Scene* scene = engine.scene()) {
        int combos = 0;
        for (auto* collector : scene->findComponents<CoinCollectorScript>()) combos += collector->combos();
        player["combos"] = combos;
    }
    j["player"] = player;
    // One line of JSON and nothing else may go to out, because collect() parses the whole file as
    // a single value.
    out << j.dump() << "\n";
    return 0;
}

/// Sets sold, and sets held complete that could be sold now (each set as often as all four allow).
int setsCompleted(const json& inventory) {
    // The scarcest prize decides: holding 2, 3, 1 and 4 makes one complete set, and with
    // CollectionsSold at 2 the result would be 3. A prize missing from the inventory counts as 0.
    if (!inventory.is_object()) return 0;
    int sets = inventory.value("CollectionsSold", 0);
    for (std::size_t s = 0; s < kCollectionSetCount; ++s) {
        int held = std::numeric_limits<int>::max();
        for (std::size_t i : prizesOf(static_cast<CollectionSet>(s)))
            held = std::min(held, inventory.value(std::string(kPrizes[i].key), 0));
        sets += std::max(held, 0);
    }
    return sets;
}

// --- running the seeds ----------------------------------------------------------------------------

volatile std::sig_atomic_t interrupted = 0;

// Only sets a flag, since very little is allowed inside a signal handler. The loop in runSeeds()
// sees it on its next turn and does the stopping.
extern "C" void onInterrupt(int) {
    interrupted = 1;
}

// The state of one seed in the parent. A pid above 0 is a child that still has to be waited for;
// collect() puts it back to -1. Once done is set, an empty error means report holds a board
// report, and otherwise report is null.
struct SeedRun {
    std::uint64_t seed = 0;
    pid_t pid = -1;
    fs::path dataDir, reportFile, errorFile;
    bool done = false;
    int status = -1;
    std::string error;
    json report;
};

// Gives an empty string if the file cannot be opened or has only empty lines, so callers can leave
// the reason out.
std::string lastLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

/// Starts one seed as a headless run of this same program, in its own fresh data directory.
Status spawnSeed(SeedRun& run, const BalanceOptions& o) {
    std::error_code ec;
    fs::create_directories(run.dataDir, ec);
    if (ec) return Status::failure("cannot create " + run.dataDir.string() + ": " + ec.message());
    auto number = [](auto v) {
        std::ostringstream s;
        s << v;
        return s.str();
    };
    // The seed plays in a child of this same program, which runs the player model beside the game.
    std::vector<std::string> args = {"coinpusher",        "balance",
                                     "--play-seed",       number(run.seed),
                                     "--play-dir",        run.dataDir.string(),
                                     "--scene",           number(o.scene),
                                     "--seconds",         number(o.seconds),
                                     "--taps-per-second", number(o.tapsPerSecond),
                                     "--player",          playerName(o.player),
                                     "--start",           startName(o.start)};
    // posix_spawn() wants a null-terminated array of mutable pointers. They point into args, which
    // therefore has to stay alive and unchanged until the call is over.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets no input, and its report and its messages go to separate files. Children
    // running side by side thus never mix their output or disturb the progress line.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, run.reportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, run.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // /proc/self/exe names the running program itself, so the child is the same program whatever
    // PATH or the working directory say. Success here means only that the child was started; how
    // it ends is learned later through collect().
    int rc = posix_spawn(&run.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Status::failure(std::string("cannot start a seed: ") + std::strerror(rc));
    return Status::ok();
}

// Turns a wait status into the outcome of a seed. A child ended by a signal gets 128 plus the
// signal number, as in a shell, so signal 9 reads as 137.
void collect(SeedRun& run, int waitStatus) {
    run.done = true;
    run.pid = -1;
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    if (run.status != 0) {
        std::string why = lastLine(run.errorFile);
        run.error = "exit status " + std::to_string(run.status) + (why.empty() ? "" : ": " + why);
        return;
    }
    std::ifstream in(run.reportFile);
    // Without exceptions, broken text gives a discarded value. Such a report, or one without
    // return_ratio, is reset to null, so writeTimelines() and writePlotData(), which only ask
    // whether there is a timeline, pass over it.
    run.report = json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (run.report.is_discarded() || !run.report.contains("return_ratio")) {
        run.error = "its report is not a board report";
        run.report = json();
    }
}

// Rounds to the nearest second and has no hour part: 125.6 gives 2:06 and 3700 gives 61:40.
std::string clockText(double seconds) {
    int s = static_cast<int>(seconds + 0.5);
    std::ostringstream out;
    out << s / 60 << ":" << std::setw(2) << std::setfill('0') << s % 60;
    return out.str();
}

// A status line rewritten in place on stderr. Each text starts with a carriage return and ends by
// clearing the rest of the line, so a shorter one leaves no remains. If stderr is not a terminal
// nothing is printed, which keeps control codes out of logs.
class Progress {
  public:
    explicit Progress(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
    void show(std::size_t done, std::size_t running, double elapsed) {
        if (!shown_) return;
        std::ostringstream line;
        line << "\rbalance: " << done << "/" << total_ << " seeds done, " << running << " running, "
             << clockText(elapsed) << " elapsed";
        // Scales the mean time per finished seed to the seeds left: 5 of 20 done after 100 s gives
        // 100 / 5 * 15 = 300 s. With none done there is nothing to divide by.
        if (done > 0 && done < total_)
            line << ", about "
                 << clockText(elapsed / static_cast<double>(done) * static_cast<double>(total_ - done))
                 << " left";
        line << "\033[K";
        std::cerr << line.str() << std::flush;
    }
    void end() {
        if (shown_) std::cerr << "\r\033[K" << std::flush;
    }

  private:
    std::size_t total_;
    bool shown_;
};

/// Runs every seed, at most `jobs` at once. False when interrupted.
bool runSeeds(std::vector<SeedRun>& runs, const BalanceOptions& o, std::ostream& err) {
    struct sigaction action {
    }, oldInt{}, oldTerm{};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Cleared before the handlers go in; clearing it afterwards could wipe out a signal that had
    // just arrived.
    interrupted = 0;
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    Progress progress(runs.size());
    const auto started = std::chrono::steady_clock::now();
    std::size_t next = 0, done = 0, running = 0;
    while (done < runs.size() && !interrupted) {
        // Fills the free slots. A seed that cannot be started is finished at once with its error
        // and takes no slot, so done still reaches runs.size() and the outer loop ends.
        while (running < static_cast<std::size_t>(o.jobs) && next < runs.size()) {
            SeedRun& run = runs[next++];
            if (Status spawned = spawnSeed(run, o)) {
                ++running;
            } else {
                run.done = true;
                run.error = spawned.message();
                ++done;
            }
        }
        for (SeedRun& run : runs) {
            if (run.pid <= 0) continue;
            int status = 0;
            // WNOHANG makes this a poll, so a slow seed does not hold up the collection of the
            // others. Asking for each known pid leaves any other child of the process alone.
            if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
                collect(run, status);
                --running;
                ++done;
            }
        }
        progress.show(done, running,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (done < runs.size()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    progress.end();
    // All children are signalled first and waited for afterwards, so they shut down side by side.
    // The waiting has to come before balanceSet() deletes the directory they write in.
    if (interrupted) {
        for (SeedRun& run : runs)
            if (run.pid > 0) kill(run.pid, SIGTERM);
        for (SeedRun& run : runs)
            if (run.pid > 0) waitpid(run.pid, nullptr, 0);
        err << "coinpusher balance: interrupted; nothing was written\n";
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return !interrupted;
}

// --- writing ----------------------------------------------------------------------------------------

const char* const kTimelineColumns[] = {"seconds",
                                        "wallet",
                                        "xp",
                                        "level",
                                        "bitcoins",
                                        "coins_dropped",
                                        "coins_collected",
                                        "wallet_credited",
                                        "pieces_lost",
                                        "prizes_collected",
                                        "pieces_on_board"};

// The names in kTimelineColumns serve both as header and as keys into each row, so the two cannot
// drift apart; a key missing from a row is written as 0. Seeds without a timeline, failed ones
// included, are skipped.
void writeTimelines(const fs::path& file, const std::vector<SeedRun>& runs) {
    std::ofstream out(file);
    out << "seed";
    for (const char* c : kTimelineColumns) out << "," << c;
    out << ",effects\n";
    for (const SeedRun& run : runs) {
        if (!run.report.contains("timeline")) continue;
        for (const json& row : run.report["timeline"]) {
            out << run.seed;
            for (const char* c : kTimelineColumns) out << "," << row.value(c, json(0)).dump();
            // Effects as name=count pairs separated by spaces, so the column needs no quoting.
            out << ",";
            bool first = true;
            // This copy needs a name: items() only refers to the object, and a temporary would be
            // gone before the loop body runs.
            const json effects = row.value("effects", json::object());
            for (auto& [name, count] : effects.items()) {
                out << (first ? "" : " ") << name << "=" << count.dump();
                first = false;
            }
            out << "\n";
        }
    }
}

// Writes one line for each seed that gave a report. The columns are keys made by seedFigures(),
// and a missing or null figure leaves its cell empty, which tells something that never happened
// apart from a real 0.
void writeSeedTable(const fs::path& file, const std::vector<json>& figures) {
    const char* columns[] = {"seed",
                             "return_ratio",
                             "wallet",
                             "level",
                             "bitcoins",
                             "prizes_collected",
                             "sets_completed",
                             "empty_wallet_seconds",
                             "empty_wallet_times",
                             "first_upgrade_affordable",
                             "return_on_spent",
                             "low_wallet_share",
                             "period_return_min",
                             "period_return_max",
                             "upgrades_bought",
                             "sets_sold",
                             "first_upgrade_maxed",
                             "top_level_seconds",
                             "pieces_escaped",
                             "most_pieces",
                             "speed",
                             "arrival_seconds",
                             "arrival_wallet",
                             "arrival_level",
                             "arrival_bitcoins",
                             "arrival_upgrades",
                             "jam"};
    std::ofstream out(file);
    for (std::size_t i = 0; i < std::size(columns); ++i) out << (i ? "," : "") << columns[i];
    out << "\n";
    for (const json& f : figures) {
        for (std::size_t i = 0; i < std::size(columns); ++i) {
            const json& v = f.contains(columns[i]) ? f[columns[i]] : json();
            // dump() puts text in quotes, so the commas inside a jam message stay within their
            // cell; numbers come out bare.
            out << (i ? "," : "") << (v.is_null() ? "" : v.dump());
        }
        out << "\n";
    }
}

// Needs at least one value, since with none the even branch would index before the start. 3, 9, 4
// gives 4, and 3, 9, 4, 6 gives (4 + 6) / 2 = 5. The argument is a copy, so the caller's order is
// kept.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// The data files the pictures are drawn from, and the gnuplot script that draws them.
void writePlotData(const fs::path& dir, const std::vector<SeedRun>& runs, const std::vector<json>& figures,
                   const BalanceOptions& o) {
    // Each group of data files below is written in a block of its own, which closes and so flushes
    // its streams at the end. gnuplot reads the files later from another process.
    fs::create_directories(dir / "plots");
    bool anyLevel = false, anyPeriod = false;
    int maxLevel = 1;
    {
        // One block per seed (gnuplot's index), minutes against the wallet.
        std::ofstream out(dir / "plots" / "wallet.dat");
        std::ofstream med(dir / "plots" / "wallet_median.dat");
        std::vector<std::vector<std::pair<double, double>>> series;
        for (const SeedRun& run : runs) {
            if (!run.report.contains("timeline")) continue;
            out << "# seed " << run.seed << "\n";
            std::vector<std::pair<double, double>> s;
            for (const json& row : run.report["timeline"])
                s.emplace_back(row.value("seconds", 0.0) / 60.0, row.value("wallet", 0));
            for (auto [t, w] : s) out << t << " " << w << "\n";
            // Two blank lines end a gnuplot data block, so the curve of one seed is not joined to
            // that of the next.
            out << "\n\n";
            series.push_back(std::move(s));
        }
        // The median curve matches seeds by row number and stops at the shortest timeline: 100, 98
        // and 100 rows give 98 points. Without any series there are no rows, so median() is not
        // called with an empty list.
        std::size_t rows = series.empty() ? 0 : series[0].size();
        for (const auto& s : series) rows = std::min(rows, s.size());
        for (std::size_t i = 0; i < rows; ++i) {
            std::vector<double> t, w;
            for (const auto& s : series) {
                t.push_back(s[i].first);
                w.push_back(s[i].second);
            }
            med << median(t) << " " << median(w) << "\n";
        }
    }
    {
        std::ofstream out(dir / "plots" / "return_ratio.dat");
        // Despite its name the file holds return_on_spent and not return_ratio. The mean line in
        // the same picture is worked out from that figure too, so the two must change together.
        for (const json& f : figures) out << f["seed"].dump() << " " << f["return_on_spent"].dump() << "\n";
    }
    {
        // One block per seed: the middle of each half hour in minutes against its return.
        std::ofstream out(dir / "plots" / "period_returns.dat");
        for (const json& f : figures) {
            out << "# seed " << f["seed"].dump() << "\n";
            int i = 0;
            for (const json& r : f.value("period_returns", json::array())) {
                anyPeriod = true;
                // Each period is placed at its middle: with periods of 1800 s the points fall at
                // minutes 15, 45 and 75.
                out << (i++ * PlayerWatch::kPeriodSeconds + PlayerWatch::kPeriodSeconds / 2) / 60.0 << " "
                    << r.dump() << "\n";
            }
            out << "\n\n";
        }
    }
    {
        std::ofstream out(dir / "plots" / "levels.dat");
        std::ofstream med(dir / "plots" / "levels_median.dat");
        // Keyed by number so that the medians come out in level order; as text, 10 would sort
        // before 2.
        std::map<int, std::vector<double>> byLevel;
        for (const json& f : figures)
            for (auto& [level, seconds] : f["level_seconds"].items()) {
                anyLevel = anyLevel || std::stoi(level) >= 2;
                maxLevel = std::max(maxLevel, std::stoi(level));
                int l = std::stoi(level);
                if (l < 2) continue;
                out << l << " " << seconds.get<double>() / 60.0 << " " << f["seed"].dump() << "\n";
                byLevel[l].push_back(seconds.get<double>() / 60.0);
            }
        // Every seed counts: one that never got there is later than any that did, so the median is
        // drawn only while at least half the seeds reached the level.
        for (auto& [level, minutes] : byLevel) {
            std::sort(minutes.begin(), minutes.end());
            const std::size_t n = figures.size();
            const double inf = std::numeric_limits<double>::infinity();
            // Places beyond the seeds that got there read as infinity. With 5 seeds of which 3
            // arrived, the median is at(2), a real time. With 4 seeds of which 2 arrived, it is
            // the mean of at(1) and infinity, so no point is written; a third arrival would give
            // one.
            auto at = [&](std::size_t i) { return i < minutes.size() ? minutes[i] : inf; };
            const double m = n % 2 ? at(n / 2) : (at(n / 2 - 1) + at(n / 2)) / 2;
            if (std::isfinite(m)) med << level << " " << m << " " << minutes.size() << "/" << n << "\n";
        }
    }

    std::ostringstream title;
    title << "scene " << o.scene << ", seeds " << o.firstSeed << "-" << o.lastSeed << ", " << o.seconds
          << " s at " << o.tapsPerSecond << " taps/s";
    const std::string t = title.str();
    std::string levelsBody = "set title 'Time to reach each level (" + t +
                             "; median over every seed bold, beside it how many got there)'\n"
                             "set xlabel 'level'\nset ylabel 'minutes'\nset yrange [0:*]\nset xtics 1\n";
    // With 7 as the highest level the axis runs from 1.5 to 7.5. If no seed got past level 1, an
    // empty graph with a label is plotted, so the picture still exists and the later replot has
    // something to repeat.
    if (anyLevel)
        levelsBody += "set xrange [1.5:" + std::to_string(maxLevel) +
                      ".5]\n"
                      "plot 'plots/levels.dat' using 1:2 with points pt 7 ps 0.8 lc rgb '#7a9cc6', "
                      "'plots/levels_median.dat' using 1:2 with linespoints lw 4 pt 7 lc rgb '#10305a', "
                      "'plots/levels_median.dat' using 1:2:3 with labels left offset 1.5,0.8\n";
    else
        levelsBody +=
            "set label 1 'no seed reached level 2' at graph 0.5, graph 0.5 center\n"
            "plot [1.5:5.5] [0:10] NaN\n";
    double meanRatio = 0;
    for (const json& f : figures)
        meanRatio += f["return_on_spent"].get<double>() / static_cast<double>(figures.size());
    // The range [*<0.6:1.2<*] lets the axis grow with the data but keeps at least 0.6 to 1.2 in
    // view, and with it the aim band and the red lines. bin() gives the middle of a 0.02-wide bin:
    // 0.889 / 0.02 floors to 44, which makes 0.89. Each seed adds 1.0 to its bin, so a bar is as
    // high as the number of seeds in it.
    std::ostringstream ratioBody;
    ratioBody
        << "set title 'Return ratio per seed (" << t << ")'\n"
        << "set xlabel 'coins credited / coins spent (every seed within the red lines)'\nset ylabel 'seeds'\n"
        << "set xrange [*<0.6:1.2<*]\nset yrange [0:*]\nset ytics 1\nset boxwidth 0.02\n"
        << "set style fill solid 0.7\n"
        << "set object 1 rect from 0.85, graph 0 to 0.92, graph 1 fc rgb '#cdeccd' fs solid 0.6 noborder "
           "behind\n"
        << "set style textbox opaque noborder\n"
        << "set label 1 'aim 0.85-0.92' at 0.885, graph 0.96 center front boxed\n"
        << "set arrow 1 from 1.0, graph 0 to 1.0, graph 1 nohead lc rgb '#c03030' lw 2\n"
        << "set arrow 3 from 0.75, graph 0 to 0.75, graph 1 nohead lc rgb '#c03030' lw 2\n"
        << "set arrow 2 from " << meanRatio << ", graph 0 to " << meanRatio
        << ", graph 1 nohead front lc rgb '#202020' lw 2 dt 2\n"
        << "set label 2 sprintf('mean %.3f', " << meanRatio << ") at " << meanRatio
        << ", graph 0.90 left offset 0.5,0 front boxed\n"
        << "bin(x) = 0.02 * floor(x / 0.02) + 0.01\n"
        << "plot 'plots/return_ratio.dat' using (bin($2)):(1.0) smooth frequency with boxes lc rgb "
           "'#3060a0'\n";
    // All pictures are drawn in one gnuplot session, where settings outlive a plot. Without these
    // lines the band, arrows and labels would show up again in the levels picture that follows.
    const std::string ratioAfter =
        "unset object 1\nunset label 1\nunset label 2\nunset arrow 1\nunset arrow 2\nunset arrow 3\n"
        "set ytics autofreq\n";
    std::ofstream gp(dir / "balance.gp");
    gp << "# Draws the balance pictures from plots/*.dat; run it from this directory: gnuplot balance.gp\n"
       << "set datafile commentschars '#'\n"
       << "set grid\nset key off\n";
    // name gives the output files, body sets up and plots the picture, and after takes back
    // settings the next picture must not inherit.
    struct Picture {
        const char* name;
        std::string body;
        std::string after;
    };
    const Picture pictures[] = {
        {"wallet",
         "set title 'Wallet over time (" + t +
             "; median bold)'\n"
             "set xlabel 'minutes'\nset ylabel 'coins in the wallet'\nset xrange [0:*]\nset yrange [0:*]\n"
             "plot 'plots/wallet.dat' using 1:2 with lines lc rgb '#9db4d0' lw 1, "
             "'plots/wallet_median.dat' using 1:2 with lines lc rgb '#10305a' lw 4, " +
             std::to_string(kLowWallet) + " with lines lc rgb '#c03030' lw 2 dt 2\n",
         ""},
        {"period_returns",
         "set title 'Return on coins spent in each half hour (" + t +
             "; one line a seed, aim between the red lines)'\n"
             "set xlabel 'minutes'\nset ylabel 'coins credited / coins spent'\nset xrange [0:*]\n"
             "set yrange [0.5:1.5]\n" +
             (anyPeriod
                  ? "plot 'plots/period_returns.dat' using 1:2 with linespoints lc rgb '#3060a0' pt 7 "
                    "ps 0.6, 0.8 with lines lc rgb '#c03030' lw 2, 1.0 with lines lc rgb '#c03030' lw 2\n"
                  : "set label 1 'the run is shorter than a half hour' at graph 0.5, graph 0.5 center\n"
                    "plot [0:30] NaN\n"),
         "unset label 1\nset yrange [*:*]\n"},
        {"return_ratio", ratioBody.str(), ratioAfter},
        {"levels", levelsBody, "unset label 1\nset xtics autofreq\n"},
    };
    // Each picture is plotted as PNG and then repeated by replot as SVG. The bare set output
    // closes the SVG file before the settings are taken back.
    for (const Picture& p : pictures) {
        gp << "set terminal pngcairo size 1200,700 font ',11'\nset output '" << p.name << ".png'\n"
           << p.body << "set terminal svg size 1200,700 dynamic font ',11'\nset output '" << p.name
           << ".svg'\nreplot\nset output\n"
           << p.after;
    }
}

// Returns the first match from left to right. Without PATH there is no result, and empty entries
// are passed over, so they do not stand for the current directory here.
std::optional<fs::path> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream dirs(path);
    std::string d;
    while (std::getline(dirs, d, ':')) {
        if (d.empty()) continue;
        fs::path candidate = fs::path(d) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

/// Runs gnuplot on the script in `dir`.
Status drawPictures(const fs::path& gnuplot, const fs::path& out) {
    // The child changes into the directory before it opens the log, so a relative path would be
    // looked up from inside it.
    std::error_code ec;
    const fs::path dir = fs::absolute(out, ec);
    if (ec) return Status::failure("cannot find " + out.string() + ": " + ec.message());
    fs::path log = dir / "plots" / "gnuplot.log";
    std::string program = gnuplot.string();
    std::string script = "balance.gp";
    char* argv[] = {program.data(), script.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions are carried out in the order they are added. After this one, gnuplot finds
    // balance.gp, and the plots/ paths inside it, relative to the output directory.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the opening of stdout, because it copies that descriptor. Both streams then
    // share one log, where lastLine() finds the reason for a failure.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Status::failure(std::string("cannot start gnuplot: ") + std::strerror(rc));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string why = lastLine(log);
        return Status::failure("gnuplot failed" + (why.empty() ? std::string() : ": " + why));
    }
    return Status::ok();
}

// spread() leaves the median and its companions out when it had no values, so a missing median
// stands for no data at all.
std::string figureText(const json& s, int precision) {
    if (!s.contains("median")) return "none";
    std::ostringstream out;
    out << std::fixed << std::setprecision(precision) << "min " << s["min"].get<double>() << "  median "
        << s["median"].get<double>() << "  max " << s["max"].get<double>() << "  mean "
        << s["mean"].get<double>();
    return out.str();
}

// The summary is const, and operator[] on a const object must only be given keys that exist. Each
// statistic printed here therefore has to be in the list in summarizeSeeds(), which makes an entry
// even if no seed had a value.
void printSummary(std::ostream& out, const json& summary, std::size_t seeds) {
    const json& st = summary["stats"];
    out << "return on coins spent " << figureText(st["return_on_spent"], 3) << "\n"
        << "half-hour return low  " << figureText(st["period_return_min"], 3) << "\n"
        << "half-hour return high " << figureText(st["period_return_max"], 3) << "\n"
        << "wallet at the end    " << figureText(st["wallet"], 0) << "\n"
        << "under 10 coins share " << figureText(st["low_wallet_share"], 3) << "\n"
        << "empty wallet share   " << figureText(st["empty_wallet_share"], 3) << "\n"
        << "empty wallet times   " << figureText(st["empty_wallet_times"], 0) << "\n"
        << "level reached        " << figureText(st["level"], 1) << "\n"
        << "currency             " << figureText(st["bitcoins"], 2) << "\n"
        << "prizes               " << figureText(st["prizes_collected"], 1) << "\n"
        << "sets completed       " << figureText(st["sets_completed"], 1) << "\n"
        << "sets sold            " << figureText(st["sets_sold"], 1) << "\n"
        << "upgrades bought      " << figureText(st["upgrades_bought"], 1) << "\n"
        << "most pieces on board " << figureText(st["most_pieces"], 0) << "\n"
        << "game speed (x real)  " << figureText(st["speed"], 0) << "\n"
        << "pieces escaped       " << figureText(st["pieces_escaped"], 0) << "\n";
    // n counts the seeds that have this figure, so 12/20 means that 8 seeds never got there and
    // are not part of the min, median, max and mean beside it.
    const json& maxed = st["first_upgrade_maxed"];
    out << "first maxed (s)      " << figureText(maxed, 0) << "  (" << maxed.value("n", 0) << "/" << seeds
        << " seeds)\n";
    const json& top = st["top_level_seconds"];
    out << "top level at (s)     " << figureText(top, 0) << "  (" << top.value("n", 0) << "/" << seeds
        << " seeds)\n";
    int jams = 0;
    for (const json& f : summary["runs"])
        if (!f.value("jam", std::string()).empty()) {
            ++jams;
            out << "FAULT seed " << f["seed"].dump() << ": " << f["jam"].get<std::string>() << "\n";
        }
    out << "jams                 " << jams << " of " << seeds << " seeds\n";
    // Shown only when seeds came through earlier boards, as other reports have no arrival section
    // and leave n at 0.
    if (st["arrival_seconds"].value("n", 0) > 0)
        out << "arrived after (s)    " << figureText(st["arrival_seconds"], 0) << "\n"
            << "wallet on arrival    " << figureText(st["arrival_wallet"], 0) << "\n"
            << "level on arrival     " << figureText(st["arrival_level"], 1) << "\n"
            << "currency on arrival  " << figureText(st["arrival_bitcoins"], 1) << "\n"
            << "upgrades on arrival  " << figureText(st["arrival_upgrades"], 1) << "\n";
    const json& afford = st["first_upgrade_affordable"];
    out << "first upgrade (s)    " << figureText(afford, 0) << "  (" << afford.value("n", 0) << "/" << seeds
        << " seeds)\n";
    for (auto& [level, s] : st["level_seconds"].items())
        if (level != "1")
            out << "level " << std::setw(2) << level << " at (s)     " << figureText(s, 0) << "  ("
                << s.value("n", 0) << "/" << seeds << " seeds)\n";
}

// Status 2 sets a wrong command line apart from a run that failed, which gives 1.
int usage(std::ostream& err, const std::string& what) {
    err << "coinpusher balance: " << what << " (see coinpusher balance --help)\n";
    return kUsageError;
}

}  // namespace

// Accepts A-B or a single number: 1-20 gives (1, 20) and 7 gives (7, 7). The text is split at the
// first dash, so 1-2-3 fails on the part 2-3, and 5- fails on an empty second part.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parseSeedRange(const std::string& text) {
    auto number = [](const std::string& s) -> std::optional<std::uint64_t> {
        // Eighteen digits fit into 64 bits, so stoull() cannot overflow and throw. Allowing digits
        // only also keeps out the signs and leading spaces that stoull() would accept.
        if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), ::isdigit)) return std::nullopt;
        return std::stoull(s);
    };
    auto dash = text.find('-');
    auto a = number(text.substr(0, dash));
    auto b = dash == std::string::npos ? a : number(text.substr(dash + 1));
    if (!a || !b || *a > *b) return std::nullopt;
    return std::make_pair(*a, *b);
}

// An empty list gives n = 0 and nothing else, which readers such as figureText() have to test for.
// The values 1, 2 and 6 give min 1, median 2, max 6 and mean 3.
json spread(std::vector<double> values) {
    json s = {{"n", values.size()}};
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values) sum += v;
    s["min"] = values.front();
    s["median"] = median(values);
    s["max"] = values.back();
    s["mean"] = sum / static_cast<double>(values.size());
    return s;
}

// Moves the time axis of a report so that 0 is the arrival. With arrival at 1200 s, a run of 1800
// s becomes one of 600 s. It may be applied only once, as a second call would subtract the arrival
// again.
void shiftReportToArrival(json& report, double arrivedAt) {
    report["approach_seconds"] = arrivedAt;
    report["game_seconds"] = report.value("game_seconds", 0.0) - arrivedAt;
    const auto later = [&](double t) { return std::max(0.0, t - arrivedAt); };
    if (report.contains("timeline")) {
        json rows = json::array();
        // Rows from before the arrival are dropped and not clamped, as they describe the way
        // there. With arrival at 1200 s, a row at 1500 s is kept as 300 s. Each row is a copy, so
        // the array being read is not changed.
        for (json row : report["timeline"]) {
            const double t = row.value("seconds", 0.0);
            if (t < arrivedAt) continue;
            row["seconds"] = t - arrivedAt;
            rows.push_back(std::move(row));
        }
        report["timeline"] = std::move(rows);
    }
    json& milestones = report["milestones"];
    if (!milestones.is_object()) milestones = json::object();
    // Levels the player brought count as reached on arrival; the others from then on.
    json levels = json::object();
    // Copied under a name, because items() needs an object that lives as long as the loop.
    const json reached = milestones.value("level_seconds", json::object());
    for (auto& [level, seconds] : reached.items()) levels[level] = later(seconds.get<double>());
    milestones["level_seconds"] = levels;
    if (milestones.contains("first_upgrade_affordable") && milestones["first_upgrade_affordable"].is_number())
        milestones["first_upgrade_affordable"] = later(milestones["first_upgrade_affordable"].get<double>());
}

// Flattens a nested report into the row shared by the tables, plots and statistics. Most missing
// parts get a default of 0 or an empty value, while figures for events that may never happen stay
// null or absent, so that they can be told from 0.
json seedFigures(std::uint64_t seed, const json& r) {
    json f;
    f["seed"] = seed;
    const double seconds = r.value("game_seconds", 0.0);
    f["game_seconds"] = seconds;
    for (const char* key :
         {"return_ratio", "coins_dropped", "wallet_credited", "coins_collected", "pieces_lost",
          "prizes_collected", "wallet", "xp", "level", "bitcoins", "wall_seconds"})
        f[key] = r.value(key, json(0));
    json empty = r.value("empty_wallet", json::object());
    f["empty_wallet_seconds"] = empty.value("seconds", 0.0);
    f["empty_wallet_times"] = empty.value("times", 0);
    f["empty_wallet_share"] = seconds > 0 ? empty.value("seconds", 0.0) / seconds : 0.0;
    json milestones = r.value("milestones", json::object());
    f["level_seconds"] = milestones.value("level_seconds", json::object());
    f["first_upgrade_affordable"] = milestones.value("first_upgrade_affordable", json());
    f["sets_completed"] = setsCompleted(r.value("inventory", json()));
    f["pieces_escaped"] = r.value("pieces_escaped", 0);
    const double wall = r.value("wall_seconds", 0.0);
    // The wall time covers the boards on the way too.
    const double approach = r.value("approach_seconds", 0.0);
    // 600 s measured after an approach of 1200 s, played in 3 s of wall time, is a speed of 600.
    // Leaving the approach out would give 200.
    f["speed"] = wall > 0 ? (seconds + approach) / wall : 0.0;
    if (r.contains("arrival")) {
        const json& a = r["arrival"];
        f["arrival_seconds"] = a.value("seconds", 0.0);
        f["arrival_wallet"] = a.value("wallet", 0);
        f["arrival_level"] = a.value("level", 0);
        f["arrival_bitcoins"] = a.value("bitcoins", 0.0);
        f["arrival_upgrades"] = a.value("upgrades", 0);
    }
    const json player = r.value("player", json::object());
    // Without a player section, the board's own return_ratio and coins_dropped stand in.
    f["return_on_spent"] = player.value("return_on_spent", r.value("return_ratio", 0.0));
    f["coins_spent"] = player.value("coins_spent", r.value("coins_dropped", 0));
    f["low_wallet_share"] = player.value("low_wallet_share", 0.0);
    f["jam"] = player.value("jam", std::string());
    f["jams"] = f["jam"].get<std::string>().empty() ? 0 : 1;
    f["most_pieces"] = player.value("most_pieces", 0);
    f["sets_sold"] = player.value("sets_sold", 0);
    f["upgrades_bought"] = player.value("upgrades_bought", 0);
    const json periods = player.value("period_returns", json::array());
    f["period_returns"] = periods;
    // A run too short to complete a period gets neither key, so its table cells stay empty and it
    // does not count in those two statistics.
    if (!periods.empty()) {
        double lo = periods[0].get<double>(), hi = lo;
        for (const json& p : periods) {
            lo = std::min(lo, p.get<double>());
            hi = std::max(hi, p.get<double>());
        }
        f["period_return_min"] = lo;
        f["period_return_max"] = hi;
    }
    const json maxed = player.value("maxed_at", json::object());
    f["maxed_at"] = maxed;
    std::optional<double> firstMaxed;
    // value_or() lets the first upgrade compete with itself, so no artificial start value is
    // needed. If none was maxed out, the figure becomes null below.
    for (auto& [name, at] : maxed.items())
        firstMaxed = std::min(firstMaxed.value_or(at.get<double>()), at.get<double>());
    f["first_upgrade_maxed"] = firstMaxed ? json(*firstMaxed) : json();
    const int top = player.value("top_level", 0);
    f["top_level"] = top;
    // Levels are text keys in the JSON. If the cap table has 10 entries, the time under 10 is
    // taken, and a seed that never reached it gets null.
    const std::string topKey = std::to_string(top);
    f["top_level_seconds"] =
        top > 0 && f["level_seconds"].contains(topKey) ? f["level_seconds"][topKey] : json();
    return f;
}

// Gathers each figure over all seeds into one spread. Only numbers are taken, so a seed with a
// null or missing figure lowers n and does not pull the values towards 0.
json summarizeSeeds(const std::vector<json>& figures) {
    json stats;
    for (const char* key : {"return_ratio",
                            "return_on_spent",
                            "wallet",
                            "empty_wallet_seconds",
                            "empty_wallet_share",
                            "low_wallet_share",
                            "empty_wallet_times",
                            "level",
                            "bitcoins",
                            "prizes_collected",
                            "sets_completed",
                            "sets_sold",
                            "upgrades_bought",
                            "coins_dropped",
                            "coins_spent",
                            "pieces_lost",
                            "pieces_escaped",
                            "jams",
                            "most_pieces",
                            "speed",
                            "period_return_min",
                            "period_return_max",
                            "first_upgrade_affordable",
                            "first_upgrade_maxed",
                            "top_level_seconds",
                            "arrival_seconds",
                            "arrival_wallet",
                            "arrival_level",
                            "arrival_bitcoins",
                            "arrival_upgrades"}) {
        std::vector<double> values;
        for (const json& f : figures)
            if (f.contains(key) && f[key].is_number()) values.push_back(f[key].get<double>());
        stats[key] = spread(values);
    }
    // The level keys have to be numbers in text form, as stoi() throws on other text. A spread
    // covers only the seeds that reached the level, unlike the median in writePlotData(), which
    // counts the others as later.
    std::map<int, std::vector<double>> byLevel;
    for (const json& f : figures) {
        if (!f.contains("level_seconds")) continue;
        for (auto& [level, seconds] : f["level_seconds"].items())
            byLevel[std::stoi(level)].push_back(seconds.get<double>());
    }
    json levels = json::object();
    for (auto& [level, seconds] : byLevel) levels[std::to_string(level)] = spread(seconds);
    stats["level_seconds"] = levels;
    return stats;
}

namespace {

/// Plays one board with one player model over the seeds of `o` and writes its summary into `o.out`.
int balanceSet(const BalanceOptions& o, std::ostream& out, std::ostream& err) {
    // The result is 0 when every seed gave a report, 1 when a seed failed or a directory could not
    // be used, and 130 after an interrupt.
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec || !fs::is_directory(o.out)) {
        err << "coinpusher balance: cannot write to " << o.out.string() << ": "
            << (ec ? ec.message() : "not a directory") << "\n";
        return 1;
    }
    // Every seed plays a first game in a data directory of its own, never the player's: in a
    // directory made for this run, under --data-dir when given, and removed at the end.
    const fs::path parent = o.dataDir ? fs::path(*o.dataDir) : fs::temp_directory_path(ec);
    if (o.dataDir) fs::create_directories(parent, ec);
    // mkdtemp() replaces the six X in place and creates the directory, so commands running at the
    // same time get different ones. ec is tested first, so nothing is created if the parent
    // directory could not be found or made.
    std::string pattern = (parent / "coinpusher-balance-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
        err << "coinpusher balance: cannot make a directory for the seeds in " << parent.string() << "\n";
        return 1;
    }
    const fs::path work = pattern;
    if (o.verbose) err << "[info] the seeds play in " << work.string() << "\n";
    std::vector<SeedRun> runs;
    for (std::uint64_t s = o.firstSeed;; ++s) {
        SeedRun run;
        run.seed = s;
        run.dataDir = work / ("seed-" + std::to_string(s));
        run.reportFile = work / ("seed-" + std::to_string(s) + ".json");
        run.errorFile = work / ("seed-" + std::to_string(s) + ".log");
        runs.push_back(std::move(run));
        if (s == o.lastSeed) break;
    }
    const bool finished = runSeeds(runs, o, err);
    // 130 is the usual exit status after Ctrl-C. runBalanceCommand() looks for it to leave the
    // remaining boards out.
    if (!finished) {
        fs::remove_all(work, ec);
        return 130;
    }

    std::vector<json> figures;
    json failed = json::array();
    for (SeedRun& run : runs) {
        if (run.error.empty()) {
            figures.push_back(seedFigures(run.seed, run.report));
        } else {
            failed.push_back({{"seed", run.seed}, {"error", run.error}});
            err << "coinpusher balance: seed " << run.seed << " failed: " << run.error << "\n";
        }
    }
    // The directory can go already: the reports with their timelines are in memory, and collect()
    // has taken the reasons for failures out of the logs.
    fs::remove_all(work, ec);

    json summary = {{"scene", o.scene},
                    {"seeds", {o.firstSeed, o.lastSeed}},
                    {"player", playerName(o.player)},
                    {"start", startName(o.start)},
                    {"seconds", o.seconds},
                    {"taps_per_second", o.tapsPerSecond},
                    {"jobs", o.jobs},
                    {"runs", figures},
                    {"failed", failed},
                    {"stats", summarizeSeeds(figures)}};
    {
        std::ofstream file(o.out / "summary.json");
        file << summary.dump(2) << "\n";
    }
    // Both tables are written even if every seed failed, and then hold only their header. Plot
    // data needs at least one row of figures.
    writeTimelines(o.out / "timelines.csv", runs);
    writeSeedTable(o.out / "seeds.csv", figures);
    if (!figures.empty()) writePlotData(o.out, runs, figures, o);

    out << "Balance of scene " << o.scene
        << (o.start == StartModel::Arrival && o.scene != boardRecipes().front().scene ? " as a player arrives"
                                                                                      : "")
        << ", " << playerName(o.player) << " player, " << figures.size() << " of " << runs.size()
        << " seeds, " << o.seconds << " s at " << o.tapsPerSecond << " taps/s:\n";
    printSummary(out, summary, figures.size());
    bool drawn = false;
    if (figures.empty()) {
        // Nothing to draw.
    } else if (auto gnuplot = findOnPath("gnuplot")) {
        // A failing or missing gnuplot costs only the pictures; the exit status depends on the
        // seeds alone. balance.gp is already written, so the pictures can still be drawn by hand.
        const Status pictures = drawPictures(*gnuplot, o.out);
        drawn = pictures.isOk();
        if (!pictures)
            err << "coinpusher balance: " << pictures.message() << "; the JSON and CSV are written\n";
    } else {
        err << "coinpusher balance: gnuplot is not installed, so no pictures were drawn; install it "
               "(apt-get install gnuplot-nox) and run 'gnuplot balance.gp' in "
            << o.out.string() << "\n";
    }
    out << "Wrote " << (o.out / "summary.json").string() << ", timelines.csv, seeds.csv"
        << (drawn ? " and the pictures (wallet, return_ratio, period_returns, levels; PNG and SVG)" : "")
        << ".\n";
    return failed.empty() ? 0 : 1;
}

}  // namespace

int runBalanceCommand(const std::vector<std::string>& args, const GlobalOptions& globals, std::ostream& out,
                      std::ostream& err) {
    BalanceOptions o;
    // hardware_concurrency() may return 0 when the number is not known. The clamp turns that into
    // 1, and 16 into 4.
    o.jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    std::string seeds = std::to_string(o.firstSeed) + "-" + std::to_string(o.lastSeed);
    std::string outDir = o.out.string();
    CLI::App app{
        "Plays seeds of a board headless in parallel and writes a balance summary, CSV and pictures.",
        "coinpusher balance"};
    std::string scene = "all";
    app.add_option("--scene", scene, "Board scene to balance, or all")->capture_default_str();
    app.add_option("--seeds", seeds, "Seeds to play, A-B")->capture_default_str();
    app.add_option("--seconds", o.seconds, "Seconds of game time per seed")->capture_default_str();
    app.add_option("--taps-per-second", o.tapsPerSecond, "Autoplay presses per second")
        ->capture_default_str();
    app.add_option("--jobs", o.jobs, "Seeds played at once")->capture_default_str();
    std::string player = "both";
    app.add_option("--player", player,
                   "Player model: idle (only taps) or shopper (every 60 s sells every set it can, then buys "
                   "the cheapest upgrade while affordable), or both")
        ->capture_default_str();
    std::string start = "arrival";
    app.add_option("--start", start,
                   "Where a seed starts: arrival (later boards as a player comes to them: from a first game "
                   "of board 1, changing board as each opens) or fresh (a first game of the board itself)")
        ->capture_default_str();
    // The child side: one seed in this process, its report on stdout.
    std::optional<std::uint64_t> playSeed;
    std::string playDir;
    // An empty group hides an option from the help. spawnSeed() passes these two, and --play-seed
    // switches the command to its child side.
    app.add_option("--play-seed", playSeed)->group("");
    app.add_option("--play-dir", playDir)->group("");
    app.add_option("--out", outDir, "Directory to write into")->capture_default_str();
    // The options of every command, here as before the command's name.
    std::optional<std::string> seedText;
    // Set before parsing, so values given ahead of the command's name hold unless the option is
    // repeated after it.
    o.dataDir = globals.dataDir;
    o.verbose = globals.verbose;
    app.add_option("--data-dir", o.dataDir, "Directory to hold the seeds' data directories while they play")
        ->type_name("DIR");
    app.add_option("--seed", seedText)->group("");  // taken only to be refused in words
    app.add_flag("--verbose", o.verbose, "Say where the seeds play");
    // Unknown words are collected instead of ending the parse, so that refuseUnknownWord() can
    // answer them with the known names at hand.
    app.allow_extras();
    app.footer(
        "The defaults are the whole measurement: every board, both players, 20 seeds of 3 hours, each\n"
        "board and player in DIR/boardN-PLAYER.\n"
        "Example:\n  coinpusher balance --scene 1 --player idle --seeds 1-20 --seconds 600 --jobs 4 --out "
        "balance-out");
    std::vector<std::string> names;
    for (const CLI::Option* opt : app.get_options())
        for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
    // CLI11 would read -seeds as -s and more, or -help as -h.
    for (const std::string& word : args) {
        if (word == "--") break;
        // Refuses a single dash before a word, such as -seeds. A lone -h is too short to match,
        // and a negative number passes because its second character is no letter.
        if (word.size() > 2 && word[0] == '-' && word[1] != '-' &&
            std::isalpha(static_cast<unsigned char>(word[1])))
            return usage(err, refuseUnknownWord(args, {word}, names));
    }
    // CLI11 takes the words of a vector from the back, so they have to be handed over in reverse.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return usage(err, explainParseError(e));
    }
    if (!app.remaining().empty()) return usage(err, refuseUnknownWord(args, app.remaining(), names));
    if (seedText || globals.seed)
        return usage(err,
                     "--seed has no meaning for balance, which plays one game for each seed of --seeds; did "
                     "you mean --seeds " +
                         (seedText ? *seedText : std::to_string(*globals.seed)) + "?");
    const int sceneCount = static_cast<int>(gameScenes().size());
    std::vector<int> scenes;
    if (scene == "all") {
        // Scene 0 is not a board: with 4 scenes, all means 1, 2 and 3.
        for (int s = 1; s < sceneCount; ++s) scenes.push_back(s);
    } else {
        int number = 0;
        const auto [end, ec] = std::from_chars(scene.data(), scene.data() + scene.size(), number);
        // from_chars() stops at the first character it cannot use, so the end is compared as well:
        // 2x reads as 2 but stops early and is refused. A number too large for int sets ec.
        if (ec != std::errc() || end != scene.data() + scene.size() || number < 1 || number >= sceneCount)
            return usage(err, "--scene must be a board scene, 1 to " + std::to_string(sceneCount - 1) +
                                  ", or all, got '" + scene + "'");
        scenes.push_back(number);
    }
    auto range = parseSeedRange(seeds);
    if (!range) return usage(err, "--seeds takes A-B with A <= B, got '" + seeds + "'");
    // A <= B is settled here, so the unsigned subtraction cannot wrap. 1-10000 differs by 9999 and
    // passes, while 1-10001 is refused.
    if (range->second - range->first >= 10000) return usage(err, "--seeds spans more than 10000 seeds");
    o.firstSeed = range->first;
    o.lastSeed = range->second;
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // check of the taps does the same.
    if (!(o.seconds > 0 && o.seconds <= kMaxBalanceSeconds))
        return usage(err, "--seconds must be above 0 and at most 10800 (3 hours)");
    if (!(o.tapsPerSecond >= 0.1f && o.tapsPerSecond <= 60.0f))
        return usage(err, "--taps-per-second must be between 0.1 and 60");
    if (o.jobs < 1 || o.jobs > 64) return usage(err, "--jobs must be between 1 and 64");
    std::vector<PlayerModel> players;
    if (player == "both")
        players = {PlayerModel::Idle, PlayerModel::Shopper};
    else if (auto model = parsePlayerModel(player))
        players = {*model};
    else
        return usage(err, "--player takes idle, shopper or both, got '" + player + "'");
    if (start == "arrival")
        o.start = StartModel::Arrival;
    else if (start == "fresh")
        o.start = StartModel::Fresh;
    else
        return usage(err, "--start takes arrival or fresh, got '" + start + "'");
    // The child goes through the same checks as the parent and returns before the output directory
    // comes into play, since its report goes to stdout.
    if (playSeed) {
        if (playDir.empty()) return usage(err, "--play-seed needs --play-dir");
        if (scenes.size() != 1 || players.size() != 1)
            return usage(err, "--play-seed needs one --scene and one --player");
        o.scene = scenes[0];
        o.player = players[0];
        return playOneSeed(o, *playSeed, playDir, out, err);
    }
    if (outDir.empty()) return usage(err, "--out needs a directory");
    // A single board and player write straight into --out. Several get a subdirectory each, such
    // as board2-shopper, because the file names inside are fixed and would overwrite each other.
    if (scenes.size() == 1 && players.size() == 1) {
        o.scene = scenes[0];
        o.player = players[0];
        o.out = outDir;
        return balanceSet(o, out, err);
    }
    int status = 0;
    for (int s : scenes)
        for (PlayerModel p : players) {
            // Each pair works on its own copy of the options. The pairs run one after another, so
            // --jobs limits the children of the whole command and not just of one pair.
            BalanceOptions one = o;
            one.scene = s;
            one.player = p;
            one.out = fs::path(outDir) / ("board" + std::to_string(s) + "-" + playerName(p));
            const int result = balanceSet(one, out, err);
            // An interrupt ends the whole command. A set with failed seeds does not: max() keeps
            // its status 1 while the next one is played.
            if (result == 130) return result;
            status = std::max(status, result);
            out << "\n";
        }
    return status;
}

}  // namespace cp
