#pragma once
// `coinpusher balance`: plays many seeds of one board headless, each in its own process of this
// program (the physics layer's contact callback is process-wide, so worlds never share a process),
// and writes what a designer balances with: a JSON summary with per-seed figures and their spread,
// the timelines as CSV, and pictures drawn by gnuplot.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/scene.hpp"

namespace cp {

struct GlobalOptions;
class Inventory;

/// How the seeds play besides tapping: `idle` never opens the shop; `shopper` visits it every minute.
enum class PlayerModel { Idle, Shopper };

/// Where a seed starts: `fresh` is a first game of the measured board itself; `arrival` is a first
/// game of the first board, moving on to each later board as soon as the level opens it, so the
/// measured board starts with the wallet, level and inventory a player brings (the first board
/// starts fresh either way).
enum class StartModel { Fresh, Arrival };

struct BalanceOptions {
    int scene = 1;
    std::uint64_t firstSeed = 1;
    std::uint64_t lastSeed = 20;
    double seconds = 3 * 3600;
    float tapsPerSecond = 1.0f;
    int jobs = 4;
    PlayerModel player = PlayerModel::Idle;
    StartModel start = StartModel::Arrival;
    std::filesystem::path out = "balance-out";
    /// Where the seeds' data directories are made (a directory of the run's own in it); else the
    /// system's temporary directory.
    std::optional<std::string> dataDir;
    bool verbose = false;
};

/// The longest run the tool plays per seed: three hours of game time.
inline constexpr double kMaxBalanceSeconds = 3 * 3600;

/// The longest a seed may take, on the boards before it, to open the measured board.
inline constexpr double kMaxApproachSeconds = 3 * 3600;

/// A wallet below this many coins rations the player: the tool reports the share of time under it.
inline constexpr int kLowWallet = 10;

/// Watches a board for the two ways it jams: more pieces on it than a machine holds, or a piece that
/// stays high above the pusher (on a pile of others) for a minute. The first jam is a fault.
class JamDetector {
  public:
    static constexpr int kMaxPieces = 200;
    static constexpr double kHighSeconds = 60;
    /// How far above the pusher's top a piece counts as piled up.
    static constexpr float kHeightAbovePusher = 1.5f;

    /// After a frame, at game time `now`: looks at every coin and prize of the scene's hub.
    void observe(const Scene& scene, double now);
    /// The first jam, in words with its time; empty while none was seen.
    const std::string& fault() const { return fault_; }
    int mostPieces() const { return mostPieces_; }

  private:
    /// Each high piece, by its id, with the time it was first seen high.
    std::map<std::uint64_t, double> highSince_;
    std::string fault_;
    int mostPieces_ = 0;
};

/// The shopping player: every `kVisitSeconds` of game time sells every set it can, as often as it
/// can, then buys the cheapest upgrade that is not at its maximum while the currency covers it.
class Shopper {
  public:
    static constexpr double kVisitSeconds = 60;

    /// Called after a frame at game time `now`; visits the shop when a visit is due.
    void observe(Inventory& inventory, double now);
    /// One visit: sells, then buys.
    void visit(Inventory& inventory, double now);
    int setsSold() const { return setsSold_; }
    int upgradesBought() const { return upgradesBought_; }
    /// Game time at which each upgrade with a maximum first reached it, by its report name.
    const std::map<std::string, double>& maxedAt() const { return maxedAt_; }

  private:
    double nextVisit_ = kVisitSeconds;
    int setsSold_ = 0;
    int upgradesBought_ = 0;
    std::map<std::string, double> maxedAt_;
};

/// Leads a seed from the board it plays to `target`, through the level-select entries as a player
/// would: whenever the level opens the next board in scene order, it changes to that board.
class Approach {
  public:
    explicit Approach(int target) : target_(target) {}
    /// After a frame, at game time `now`.
    void observe(Scene& scene, double now);
    /// True from the first frame the target board is open.
    bool arrived() const { return arrivedAt_.has_value(); }
    /// Game time of the arrival.
    double arrivedAt() const { return arrivedAt_.value_or(0); }
    /// What the player brought: wallet, level, experience, currency, upgrades bought, boards played.
    nlohmann::json arrival() const;
    /// Why the approach cannot go on (a board change refused); empty while it can.
    const std::string& error() const { return error_; }

  private:
    int target_;
    std::optional<double> arrivedAt_;
    int wallet_ = 0, level_ = 0, xp_ = 0, upgrades_ = 0;
    float bitcoins_ = 0;
    std::vector<int> boards_;
    std::string error_;
};

/// Game-time figures of one seed that only a model-aware run sees: the share under kLowWallet, the
/// return on coins spent in each half hour, and the jam detector's verdict.
class PlayerWatch {
  public:
    static constexpr double kPeriodSeconds = 1800;
    /// Watches from game time `start` on (the arrival on the measured board).
    explicit PlayerWatch(double start = 0) : start_(start), nextPeriod_(start + kPeriodSeconds) {}
    /// After a frame of `dt` game seconds.
    void observe(const Scene& scene, double now, float dt);
    /// Closes the last, partial period.
    nlohmann::json report(const Scene& scene, double now) const;
    JamDetector& jams() { return jams_; }

  private:
    double start_ = 0;
    double lowSeconds_ = 0, emptySeconds_ = 0;
    int emptyTimes_ = 0;
    bool wasEmpty_ = false;
    double nextPeriod_ = kPeriodSeconds;
    long long lastCredited_ = 0, lastSpent_ = 0;
    std::vector<double> periodReturns_;
    JamDetector jams_;
};

/// Parses A-B (or a single seed A); nullopt when malformed or A > B.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parseSeedRange(const std::string& text);

/// min, median, max and mean of the values, with their count; an empty list gives only the count.
nlohmann::json spread(std::vector<double> values);

/// The figures of one seed, taken from its headless report.
nlohmann::json seedFigures(std::uint64_t seed, const nlohmann::json& report);

/// The summary over the seeds' figures: the spread of every figure and of the time to each level.
nlohmann::json summarizeSeeds(const std::vector<nlohmann::json>& figures);

/// Parses "idle" or "shopper".
std::optional<PlayerModel> parsePlayerModel(const std::string& text);

/// Moves a seed's report to the measured board: times count from `arrivedAt`, what happened before
/// it (timeline rows, levels reached on earlier boards) is left out, and the approach is noted.
void shiftReportToArrival(nlohmann::json& report, double arrivedAt);

/// Runs `coinpusher balance ARGS`: usage errors give one line and status 2, a seed that failed
/// status 1 (after writing what the others gave), else 0. The options of every command may come
/// before `balance` (in `globals`) or among ARGS; the seeds' data directories go under --data-dir
/// when one is given, and --seed, which the seeds replace, is refused.
int runBalanceCommand(const std::vector<std::string>& args, const GlobalOptions& globals, std::ostream& out,
                      std::ostream& err);

}  // namespace cp
