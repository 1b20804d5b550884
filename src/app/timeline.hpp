#pragma once
// What a headless run looked like over time: a row every 10 s of game time (and one at the end)
// with the wallet, experience, currency and what moved on the board in that span, plus how long the
// wallet sat empty, when each level was reached and when the cheapest upgrade became affordable.
// The balancing tool reads these from the report; without them a run is only its end state.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine.hpp"
#include "platform/scene.hpp"

namespace cp {

struct EffectCounts;
class GameManagerScript;
class Inventory;

/// The board's running counters as the report counts them: every tap zone, collector and pit of
/// the scene.
struct BoardCounters {
    int dropped = 0;
    int collected = 0;
    int prizes = 0;
    int lost = 0;
    long long credited = 0;
};
BoardCounters countBoard(const Scene& scene);

/// Each effect kind by its report name, with its count.
std::vector<std::pair<const char*, int>> effectList(const EffectCounts& effects);

struct TimelineRow {
    double seconds = 0;
    int wallet = 0;
    int xp = 0;
    int level = 0;
    float bitcoins = 0;
    int piecesOnBoard = 0;
    /// Counted within the span that ends at `seconds`.
    BoardCounters span;
    /// Effects started within the span, by report name.
    std::map<std::string, int> effects;
};

class Timeline {
  public:
    static constexpr double kSpanSeconds = 10.0;

    /// Called after every frame; samples a row when a span of game time is full.
    void observe(Engine& engine);
    /// Called once after the run: a last row unless one was just taken.
    void finish(Engine& engine);

    const std::vector<TimelineRow>& rows() const { return rows_; }
    double emptySeconds() const { return emptySeconds_; }
    int emptyTimes() const { return emptyTimes_; }
    /// Game time at which each level was first reached.
    const std::map<int, double>& levelSeconds() const { return levelSeconds_; }
    /// Game time at which the currency first covered the cheapest upgrade.
    std::optional<double> firstUpgradeAffordable() const { return firstAffordable_; }

  private:
    /// Finds the hub of the scene now running; false on a scene without one (the splash).
    bool attach(Engine& engine);
    void sample(Engine& engine, double now);

    const Scene* scene_ = nullptr;
    std::uint64_t sceneFrames_ = 0;
    GameManagerScript* hub_ = nullptr;
    Inventory* inventory_ = nullptr;
    // Totals of the current scene at the last row, and the effect counts then.
    BoardCounters lastCounters_;
    std::vector<std::pair<const char*, int>> lastEffects_;
    std::vector<TimelineRow> rows_;
    double nextSample_ = kSpanSeconds;
    double lastTime_ = 0;
    bool started_ = false;
    bool wasEmpty_ = false;
    double emptySeconds_ = 0;
    int emptyTimes_ = 0;
    std::map<int, double> levelSeconds_;
    std::optional<double> firstAffordable_;
};

/// Adds `timeline`, `empty_wallet` and `milestones` to a report.
void addTimeline(nlohmann::json& report, const Timeline& timeline);

}  // namespace cp
