/*
 * Turns the running totals of a board into rows of differences, and writes them into a report.
 * observe() looks up the current scene's hub through attach(), updates the empty-wallet time and
 * the milestones, then calls sample() when a span is full; finish() adds the closing row. The
 * totals kept from the last row are the baseline for the next one, and attach() clears them when
 * the scene changes. Times come from the engine's clock, so they run on across scenes.
 */
#include "app/timeline.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "pieces/blasts.hpp"
#include "pieces/collector.hpp"
#include "pieces/side_pits.hpp"

namespace cp {

BoardCounters countBoard(const Scene& scene) {
    BoardCounters c;
    for (auto* tap : scene.findComponents<TapHereScript>()) c.dropped += tap->coinsDropped();
    for (auto* collector : scene.findComponents<CoinCollectorScript>()) {
        c.collected += collector->coinsCollected();
        c.prizes += collector->prizesCollected();
        c.credited += collector->walletCredited();
    }
    for (auto* pit : scene.findComponents<CoinDestroyerScript>()) c.lost += pit->piecesLost();
    return c;
}

// Every call lists the same kinds in the same order, which lets sample() compare two lists by
// index. The names are string literals, so the pointers stay valid in stored lists.
std::vector<std::pair<const char*, int>> effectList(const EffectCounts& e) {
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

namespace {

// The values fill BoardCounters by position; the first four are all ints, so a swapped pair would
// compile and report wrong columns.
BoardCounters minus(const BoardCounters& a, const BoardCounters& b) {
    return {a.dropped - b.dropped, a.collected - b.collected, a.prizes - b.prizes, a.lost - b.lost,
            a.credited - b.credited};
}

}  // namespace

bool Timeline::attach(Engine& engine) {
    Scene* scene = engine.scene();
    if (!scene) return false;
    // A new scene (also one rebuilt at the same address, whose frame count starts again) begins
    // its counters at zero.
    if (scene != scene_ || scene->stats().frames < sceneFrames_) {
        // The cached hub and inventory belong to the scene before, so they are dropped before
        // anything reads them.
        scene_ = scene;
        hub_ = nullptr;
        inventory_ = nullptr;
        lastCounters_ = {};
        lastEffects_.clear();
    }
    // Stored after the comparison above: a count that falls from 900 to 2 is what reveals a
    // rebuilt scene.
    sceneFrames_ = scene->stats().frames;
    // Tried again on each call until the hub is found, then kept for the life of the scene.
    if (!hub_) {
        if (GameObject* controller = contract::hubObject(*scene)) {
            hub_ = controller->getComponent<GameManagerScript>();
            inventory_ = controller->getComponent<Inventory>();
            // Effects counted before the hub was found go into the baseline, not into the first
            // row.
            if (hub_) lastEffects_ = effectList(hub_->effects);
        }
    }
    // Before its first frame the hub has not loaded or dealt the wallet yet.
    return hub_ && hub_->started();
}

void Timeline::observe(Engine& engine) {
    const double now = engine.time().time;
    // The first call has no earlier time to measure from, so it adds nothing.
    const double dt = started_ ? now - lastTime_ : 0.0;
    started_ = true;
    lastTime_ = now;
    const bool onBoard = attach(engine);

    if (onBoard) {
        // A frame counts as empty when it began with an empty wallet.
        const bool empty = hub_->playerActualCoins <= 0;
        // `dt` is charged to the state the frame began in, so this runs before wasEmpty_ is
        // replaced. A wallet seen empty at 12.0 s and filled at 12.5 s adds 0.5 s and one time.
        if (wasEmpty_) emptySeconds_ += dt;
        if (empty && !wasEmpty_) ++emptyTimes_;
        wasEmpty_ = empty;
        // try_emplace keeps the first time stored. A jump from level 2 to 4 gives levels 3 and 4
        // the same time.
        for (int level = 1; level <= hub_->playerLevel; ++level) levelSeconds_.try_emplace(level, now);
        // When the shop's badge first lights: the same rule the shop uses.
        if (!firstAffordable_ && inventory_ && inventory_->upgradeAffordable()) firstAffordable_ = now;
    } else {
        // Time away from a board is not counted as empty, and coming back to an empty wallet
        // counts as a new time.
        wasEmpty_ = false;
    }
    // The small tolerance keeps rounding in the clock from delaying a row by a frame. A long step
    // can fill several spans: at 30.2 s with 20 s due, two rows are taken, both marked 30.2, and
    // the second shows no movement.
    while (now >= nextSample_ - 1e-9) {
        sample(engine, now);
        nextSample_ += kSpanSeconds;
    }
}

void Timeline::finish(Engine& engine) {
    const double now = engine.time().time;
    // A run that ends right on a sample already has its last row, while one shorter than a span
    // has none yet and gets it here.
    if (!rows_.empty() && rows_.back().seconds >= now - 1e-9) return;
    // The result is not needed, since sample() tests the hub itself.
    attach(engine);
    sample(engine, now);
}

void Timeline::sample(Engine& engine, double now) {
    TimelineRow row;
    row.seconds = now;
    Scene* scene = engine.scene();
    // Without a board the row still goes in, with its time and zeros, and the baselines stay as
    // they are.
    if (scene && hub_) {
        row.wallet = hub_->playerActualCoins;
        row.xp = hub_->playerXP;
        row.level = hub_->playerLevel;
        row.bitcoins = inventory_ ? inventory_->bitcoins : 0.0f;
        row.piecesOnBoard = static_cast<int>(hub_->FindAllCoinsAndPrizesOnTheGround().size());
        BoardCounters counters = countBoard(*scene);
        row.span = minus(counters, lastCounters_);
        // Moved on with every board row, so that nothing is counted in two spans.
        lastCounters_ = counters;
        auto effects = effectList(hub_->effects);
        for (std::size_t i = 0; i < effects.size(); ++i) {
            int before = i < lastEffects_.size() ? lastEffects_[i].second : 0;
            // Kinds that did not grow are left out of the map: bombs going from 3 to 5 store 2,
            // and jokers staying at 1 store nothing.
            if (effects[i].second > before) row.effects[effects[i].first] = effects[i].second - before;
        }
        lastEffects_ = std::move(effects);
    }
    rows_.push_back(std::move(row));
}

void addTimeline(nlohmann::json& report, const Timeline& timeline) {
    nlohmann::json rows = nlohmann::json::array();
    for (const TimelineRow& r : timeline.rows()) {
        rows.push_back({{"seconds", r.seconds},
                        {"wallet", r.wallet},
                        {"xp", r.xp},
                        {"level", r.level},
                        {"bitcoins", r.bitcoins},
                        {"coins_dropped", r.span.dropped},
                        {"coins_collected", r.span.collected},
                        {"wallet_credited", r.span.credited},
                        {"pieces_lost", r.span.lost},
                        {"prizes_collected", r.span.prizes},
                        {"pieces_on_board", r.piecesOnBoard},
                        {"effects", r.effects}});
    }
    report["timeline"] = std::move(rows);
    report["empty_wallet"] = {{"seconds", timeline.emptySeconds()}, {"times", timeline.emptyTimes()}};
    nlohmann::json levels = nlohmann::json::object();
    // JSON keys are text, so levels are sorted as text in the report: "10" comes before "2".
    for (auto [level, seconds] : timeline.levelSeconds()) levels[std::to_string(level)] = seconds;
    // Stays null when no upgrade became affordable, so the key is present either way.
    nlohmann::json affordable = nullptr;
    if (auto t = timeline.firstUpgradeAffordable()) affordable = *t;
    report["milestones"] = {{"level_seconds", levels}, {"first_upgrade_affordable", affordable}};
}

}  // namespace cp
