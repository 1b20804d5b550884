/*
 * Plays the game without a window for a set stretch of time, then describes the outcome as JSON
 * and as readable text. The run loop lets scheduled presses and the simulated player act before
 * each engine frame, and updates counters and the timeline after it. Those totals go into a result
 * that the report combines with the state of the engine as the run left it, so the report has to
 * be made before another scene is opened or more frames are run. The text summary reads nothing
 * but the JSON report.
 */
#include "app/headless.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/online_report.hpp"
#include "app/state_hash.hpp"
#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "persistence/regen_manager.hpp"
#include "pieces/blasts.hpp"
#include "pieces/collector.hpp"
#include "pieces/side_pits.hpp"
#include "platform/camera.hpp"
#include "platform/gui.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "scenes/board.hpp"

namespace cp {

namespace {

// Six significant digits without trailing zeros, since `std::fixed` is not set: 2.5 gives "2.5 s"
// and 12.3456789 gives "12.3457 s".
std::string formatSeconds(double seconds) {
    std::ostringstream out;
    out << std::setprecision(6) << seconds << " s";
    return out.str();
}

}  // namespace

std::optional<PressAt> parsePress(const std::string& text) {
    auto at = text.rfind('@');
    // Refuses a text with no '@', with no name before it or with nothing after it.
    if (at == std::string::npos || at == 0 || at + 1 >= text.size()) return std::nullopt;
    double seconds = 0;
    const char* first = text.data() + at + 1;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, seconds);
    // The number must use up the rest of the text, so "2s" is refused with `ptr` left at the 's'.
    // Writing `!(seconds >= 0)` instead of `seconds < 0` also refuses NaN, which `from_chars` can
    // parse.
    if (ec != std::errc() || ptr != last || !(seconds >= 0)) return std::nullopt;
    return PressAt{text.substr(0, at), seconds, text};
}

// --- presses -------------------------------------------------------------------------------------

PressOutcome pressControl(Scene& scene, std::string_view name) {
    // Several objects may share the name. The first button that accepts the press ends the search;
    // if none does, the answer describes the last button that refused, and it stays Missing when
    // no matching object carries a button.
    PressOutcome outcome = PressOutcome::Missing;
    for (GameObject* o : scene.objects()) {
        if (o->name() != name || o->pendingRemoval()) continue;
        auto* button = o->getComponent<Button>();
        if (!button) continue;
        if (button->press()) return PressOutcome::Pressed;
        // Hidden covers both a switched-off button component and an object inactive in the
        // hierarchy. Disabled is what remains: the button is there and active but still refused
        // the press.
        outcome = !button->enabled || !o->activeInHierarchy() ? PressOutcome::Hidden : PressOutcome::Disabled;
    }
    return outcome;
}

// Gives an empty string for a press that succeeded. NotReached returns early because such a press
// was never tried in a scene, so there is no scene number or name to quote.
std::string describeRefusal(const PressResult& r) {
    std::string scene = "scene " + std::to_string(r.scene) + " (" + r.sceneName + ")";
    std::string why;
    switch (r.outcome) {
        case PressOutcome::Pressed:
            return "";
        case PressOutcome::Missing:
            why = scene + " has no control of that name";
            break;
        case PressOutcome::Hidden:
            why = "the control is hidden in " + scene;
            break;
        case PressOutcome::Disabled:
            why = "the control does not take presses now in " + scene;
            break;
        case PressOutcome::NotReached:
            return "--press " + r.press.text + ": not pressed: the run ended before its time";
    }
    return "--press " + r.press.text + ": not pressed at " + formatSeconds(r.press.seconds) + ": " + why;
}

// `done_` and `results_` run in parallel, one entry per requested press in the order given.
// Results start as NotReached with scene -1, so a press whose time never comes already holds its
// final outcome.
PressSchedule::PressSchedule(const std::vector<PressAt>& presses,
                             std::function<void(const PressResult&)> onRefused)
    : done_(presses.size(), false), onRefused_(std::move(onRefused)) {
    for (const PressAt& p : presses) results_.push_back(PressResult{p, PressOutcome::NotReached, -1, ""});
}

// Fires the presses that have come due, in the order they were given rather than by time; several
// can go in the same frame. The unscaled clock is used so that a press can still fall due while
// game time is frozen, as when it has to close a panel that pauses the game.
void PressSchedule::beforeFrame(Engine& engine) {
    const double now = engine.time().unscaledTime;
    for (std::size_t i = 0; i < results_.size(); ++i) {
        // The small tolerance absorbs rounding in summed frame times. Ten steps of 0.1 add up to
        // slightly less than 1 in doubles, which would otherwise delay a press set for second 1 by
        // a whole frame.
        if (done_[i] || now < results_[i].press.seconds - 1e-9) continue;
        // Set whatever the outcome, so a refused press is reported once and not tried again on
        // later frames.
        done_[i] = true;
        PressResult& r = results_[i];
        // Looked up anew for each press, so the result names the scene open at that moment. With
        // no scene open, the press counts as Missing in scene -1.
        Scene* scene = engine.scene();
        r.scene = scene ? scene->buildIndex() : -1;
        r.sceneName = scene ? scene->name() : "";
        r.outcome = scene ? pressControl(*scene, r.press.name) : PressOutcome::Missing;
        if (r.outcome != PressOutcome::Pressed && onRefused_) onRefused_(r);
    }
}

// Reports the presses that never came due. Their results need no change, and marking them done
// keeps a second call silent.
void PressSchedule::finish() {
    for (std::size_t i = 0; i < results_.size(); ++i) {
        if (done_[i]) continue;
        done_[i] = true;
        if (onRefused_) onRefused_(results_[i]);
    }
}

// --- autoplay ------------------------------------------------------------------------------------

void Autoplay::beforeFrame(Engine& engine, float dt) {
    Scene* scene = engine.scene();
    if (!scene) return;
    // A player reads the first-play panel and closes it before playing.
    if (checkedScene_ != scene && scene->stats().frames > 0) {
        // Tried on successive frames until the scene is marked as checked, and not before the
        // scene has run a frame.
        if (GameObject* info = scene->findByName("InfoPanel"); info && info->activeInHierarchy())
            pressButton(*scene, "CloseInfoButton");
        // A scene without a hub object is never marked, so the panel is looked for there on each
        // call.
        if (contract::hubObject(*scene)) checkedScene_ = scene;
    }
    // Saves up fractions of a tap across frames: at 2 taps per second and frames of 0.125 s, each
    // call adds 0.25, so a tap falls due on every fourth frame.
    budget_ += static_cast<double>(tapsPerSecond_) * dt;
    if (budget_ < 1.0) return;
    // Spent before the checks below, so a tap that cannot be made now is dropped. Otherwise the
    // wait for coins would pile up taps and release them as a burst. At most one tap is made per
    // call.
    budget_ -= 1.0;

    GameObject* zone = scene->findWithTag(contract::kTapZone);
    GameObject* hubObject = contract::hubObject(*scene);
    Camera* camera = Camera::main(*scene);
    if (!zone || !hubObject || !camera) return;
    auto* hub = hubObject->getComponent<GameManagerScript>();
    auto* collider = zone->getComponent<Collider>();
    // With no coins a player waits for the regeneration rather than tapping.
    if (!hub || !collider || hub->playerActualCoins <= 0) return;

    // A random point on the face of the zone that looks at the camera.
    Bounds b = collider->bounds();
    // With a generator of its own, autoplay leaves the engine's random sequence untouched. Without
    // one, each tap advances the sequence the engine's services share.
    Random& random = own_ ? *own_ : engine.services().random();
    Vec3 toCamera = camera->gameObject().position() - b.center();
    // The x side is the one facing the camera; y and z stay 0.1 and 0.3 inside the edges, so the
    // zone has to be more than 0.2 high and 0.6 deep. Braced initialization evaluates left to
    // right, which fixes the order of the two draws (y, then z) and keeps seeded runs repeatable.
    Vec3 point{toCamera.x > 0 ? b.max.x : b.min.x, random.range(b.min.y + 0.1f, b.max.y - 0.1f),
               random.range(b.min.z + 0.3f, b.max.z - 0.3f)};
    // The tap is sent as pointer input at a screen position, not as a direct call on the zone.
    // `presses_` therefore counts taps sent, not coins dropped.
    Vec3 pixel = camera->worldToScreenPoint(point, engine.screen());
    engine.input().pressPointer({pixel.x, pixel.y});
    ++presses_;
}

// --- the run -------------------------------------------------------------------------------------

HeadlessResult runHeadless(Engine& engine, const HeadlessOptions& options,
                           const std::function<void(float)>& perFrame) {
    HeadlessResult result;
    // A scene the caller has already opened is kept, and `options.scene` is then ignored.
    if (!engine.scene()) engine.openScene(options.scene);
    result.startScene = engine.scene() ? engine.scene()->buildIndex() : -1;
    Autoplay autoplay(options.tapsPerSecond, options.autoplaySeed);
    PressSchedule presses(options.presses, options.onPressRefused);

    auto started = std::chrono::steady_clock::now();
    // Start values are subtracted at the end, so run seconds and frames cover this call even if
    // the engine has run before.
    const double startTime = engine.time().unscaledTime;
    const std::uint64_t startFrames = engine.time().frameCount;
    // Physics steps are counted per scene; a scene change starts a new count.
    const Scene* counted = nullptr;
    std::uint64_t stepsOfEarlierScenes = 0, stepsOfThisScene = 0;
    // Run by real frame time: a frozen first play still ends when its seconds are up.
    while (engine.time().unscaledTime - startTime < options.seconds - 1e-9) {
        // Presses and taps come before `engine.frame`, so that the frame about to run can act on
        // them.
        presses.beforeFrame(engine);
        if (options.autoplay) autoplay.beforeFrame(engine, options.frameTime);
        // Judged after the presses and before the frame; the whole frame time is then charged to
        // the pause.
        if (engine.time().timeScale == 0) {
            result.pausedSeconds += options.frameTime;
            // Only while paused, so the lookup costs nothing in play.
            if (Scene* scene = engine.scene())
                if (GameObject* info = scene->findByName("InfoPanel"); info && info->activeInHierarchy())
                    result.pausedBehindInfoPanel += options.frameTime;
        }
        engine.frame(options.frameTime);
        if (Scene* scene = engine.scene()) {
            std::uint64_t steps = scene->stats().physicsSteps;
            // The second test catches a new scene allocated at the address of the old one, which
            // the pointer comparison would miss. If one scene ends at 300 steps and the next
            // reaches 5, the 300 move to the earlier total and the run reports 305.
            if (scene != counted || steps < stepsOfThisScene) {
                stepsOfEarlierScenes += stepsOfThisScene;
                counted = scene;
            }
            stepsOfThisScene = steps;
        }
        if (perFrame) perFrame(options.frameTime);
        result.timeline.observe(engine);
        // Checked last, so the frame in which quitting was requested is still counted, passed to
        // `perFrame` and observed by the timeline.
        if (engine.services().app().quitRequested()) break;
    }
    // Needed after either way out of the loop, and before the results are copied below. The
    // timeline is also closed before the engine is told to pause.
    presses.finish();
    result.timeline.finish(engine);
    // The end of a run is a save moment, as the end of a session on a phone.
    engine.applicationPause(true);

    // Real elapsed time, including the `perFrame` callbacks and the closing pause call.
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.runSeconds = engine.time().unscaledTime - startTime;
    result.gameSeconds = engine.time().time;
    result.frames = engine.time().frameCount - startFrames;
    result.physicsSteps = stepsOfEarlierScenes + stepsOfThisScene;
    result.autoplayPresses = autoplay.presses();
    result.presses = presses.results();
    return result;
}

// --- the report ----------------------------------------------------------------------------------

namespace {

/// What every report section reads: the run and the scene open at its end with its hub, if any.
struct ReportInput {
    Engine& engine;
    const HeadlessResult& result;
    // Filled in order by `makeReport`: a non-null `hub` implies a non-null `scene` and
    // `hubObject`. Sections that check just `hub` rely on this when they dereference the other
    // two.
    Scene* scene = nullptr;
    GameObject* hubObject = nullptr;
    GameManagerScript* hub = nullptr;
    Inventory* inventory = nullptr;
};

const char* outcomeName(PressOutcome outcome) {
    switch (outcome) {
        case PressOutcome::Pressed:
            return "pressed";
        case PressOutcome::Missing:
            return "missing";
        case PressOutcome::Hidden:
            return "hidden";
        case PressOutcome::Disabled:
            return "disabled";
        case PressOutcome::NotReached:
            return "not_reached";
    }
    return "";
}

void addRun(const ReportInput& in, nlohmann::json& report) {
    report["start_scene"] = in.result.startScene;
    const auto& list = in.engine.sceneList();
    // The index is checked against the scene list because it is -1 when no scene was open at the
    // start; the name is then empty.
    report["start_scene_name"] =
        in.result.startScene >= 0 && in.result.startScene < static_cast<int>(list.size())
            ? list[static_cast<std::size_t>(in.result.startScene)].name
            : "";
    report["scene"] = in.scene ? in.scene->buildIndex() : -1;
    report["scene_name"] = in.scene ? in.scene->name() : "";
    report["run_seconds"] = in.result.runSeconds;
    report["game_seconds"] = in.result.gameSeconds;
    report["frames"] = in.result.frames;
    report["physics_steps"] = in.result.physicsSteps;
    report["wall_seconds"] = in.result.wallSeconds;
    report["paused_seconds"] = in.result.pausedSeconds;
    report["paused_behind_info_panel_seconds"] = in.result.pausedBehindInfoPanel;
    GameObject* info = in.scene ? in.scene->findByName("InfoPanel") : nullptr;
    report["info_panel_open"] = info && info->activeInHierarchy();
}

void addPresses(const ReportInput& in, nlohmann::json& report) {
    // The key is left out altogether when no presses were requested.
    if (in.result.presses.empty()) return;
    nlohmann::json presses = nlohmann::json::array();
    for (const PressResult& p : in.result.presses) {
        nlohmann::json entry{{"name", p.press.name},
                             {"at", p.press.seconds},
                             {"pressed", p.outcome == PressOutcome::Pressed},
                             {"outcome", outcomeName(p.outcome)}};
        // A press that was never tried has no scene. One tried with no scene open still gets the
        // entry, as -1.
        if (p.outcome != PressOutcome::NotReached) entry["scene"] = p.scene;
        presses.push_back(entry);
    }
    report["presses"] = presses;
}

// Without a hub none of these keys are written, and `summarize` uses the absence of
// "coins_dropped" to leave out its table. The counters are read from the scene open at the end of
// the run.
void addBoard(const ReportInput& in, nlohmann::json& report) {
    if (!in.hub) return;
    Scene& scene = *in.scene;
    const BoardCounters c = countBoard(scene);
    int escaped = 0;
    for (auto* k : scene.findComponents<KillVolume>()) escaped += k->escaped();

    report["autoplay_presses"] = in.result.autoplayPresses;
    report["coins_dropped"] = c.dropped;
    report["coins_collected"] = c.collected;
    report["prizes_collected"] = c.prizes;
    report["pieces_lost"] = c.lost;
    report["pieces_escaped"] = escaped;
    report["pieces_on_board"] = in.hub->FindAllCoinsAndPrizesOnTheGround().size();
    report["wallet_credited"] = c.credited;
    // Coins credited per coin dropped: 40 credited for 50 dropped gives 0.8. It is 0 when nothing
    // was dropped, which avoids dividing by zero.
    report["return_ratio"] = c.dropped > 0 ? static_cast<double>(c.credited) / c.dropped : 0.0;
    report["wallet"] = in.hub->playerActualCoins;
    report["xp"] = in.hub->playerXP;
    report["level"] = in.hub->playerLevel;
    report["bitcoins"] = in.inventory ? in.inventory->bitcoins : 0.0f;
    report["state_hash"] = stateHashText(scene);
}

void addInventory(const ReportInput& in, nlohmann::json& report) {
    if (!in.inventory) return;
    // Created as an object, so an inventory with no stored values prints as {} and not as null.
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [key, value] : in.inventory->storedValues())
        std::visit([&, k = std::string(key)](auto v) { j[k] = v; }, value);
    report["inventory"] = j;
}

void addLabels(const ReportInput& in, nlohmann::json& report) {
    if (!in.hub) return;
    nlohmann::json j = nlohmann::json::object();
    auto put = [&](std::string_view name, const Label* label) {
        // A label the scene does not have is left out, so a missing key differs from a label whose
        // text is empty.
        if (label) j[std::string(name)] = label->text;
    };
    put("coinText", in.hub->coinText);
    put("playerLevelText", in.hub->playerLevelText);
    put("xpTotalToNextLevelText", in.hub->xpTotalToNextLevelText);
    put("xpCurrentToNextLevelText", in.hub->xpCurrentToNextLevelText);
    put("timerOnlineText", in.hub->timerOnlineText);
    if (auto* regen = in.hubObject->getComponent<RegenManagerScript>())
        put("_timerOnlineText", regen->_timerOnlineText);
    if (in.inventory) {
        put("uiBitcoins", in.inventory->uiBitcoins);
        for (const auto& [key, label] : in.inventory->counterLabels()) put(key, label);
    }
    report["labels"] = j;
}

void addEffects(const ReportInput& in, nlohmann::json& report) {
    if (!in.hub) return;
    nlohmann::json effects = nlohmann::json::object();
    for (const auto& [name, count] : effectList(in.hub->effects)) effects[name] = count;
    report["effects"] = effects;
}

void addPhysics(const ReportInput& in, nlohmann::json& report) {
    if (!in.scene) return;
    auto physics = in.scene->physics().stats();
    report["physics"] = {{"bodies", physics.bodies},
                         {"awake_bodies", physics.awakeBodies},
                         {"contact_pairs", physics.contactPairs}};
}

}  // namespace

// Looks up the scene, hub object and components once, and the sections skip what turns out to be
// null. A run that ends with no scene, or in one without a hub, still gives a valid but shorter
// report.
nlohmann::json makeReport(Engine& engine, const HeadlessResult& result) {
    ReportInput in{engine, result};
    in.scene = engine.scene();
    if (in.scene) in.hubObject = contract::hubObject(*in.scene);
    if (in.hubObject) {
        in.hub = in.hubObject->getComponent<GameManagerScript>();
        in.inventory = in.hubObject->getComponent<Inventory>();
    }
    nlohmann::json report;
    // One line per section, in the order they print.
    addRun(in, report);
    addPresses(in, report);
    report["online"] = onlineReport(engine);
    addBoard(in, report);
    addInventory(in, report);
    addLabels(in, report);
    addEffects(in, report);
    addPhysics(in, report);
    addTimeline(report, result.timeline);
    return report;
}

// --- the summary ---------------------------------------------------------------------------------

namespace {

std::string fixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

/// Digits in groups of three: 12,345.
std::string grouped(long long value) {
    // Grouping works on the magnitude alone and the minus sign is added at the end, so the sign
    // never counts as a digit.
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the number of digits still to come is a multiple of three: for
        // 12345 that is at i = 2, with three left. The test on `i` prevents a leading comma in
        // 123.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return value < 0 ? "-" + out : out;
}

}  // namespace

// `r` must be a JSON object, since `value` throws on other types. Keys that are absent fall back
// to the defaults given here.
std::string summarize(const nlohmann::json& r) {
    std::ostringstream out;
    const double seconds = r.value("run_seconds", 0.0);
    std::string ended =
        "scene " + std::to_string(r.value("scene", -1)) + " (" + r.value("scene_name", "") + ")";
    out << "Ran " << fixed(seconds, 1) << " s";
    if (r.value("start_scene", -1) != r.value("scene", -1))
        out << " from scene " << r.value("start_scene", -1) << " (" << r.value("start_scene_name", "")
            << "), ended on " << ended;
    else
        out << " on " << ended;
    out << ": " << grouped(r.value("frames", 0)) << " frames, " << grouped(r.value("physics_steps", 0))
        << " physics steps, " << fixed(r.value("game_seconds", 0.0), 1) << " s of game time, in "
        << fixed(r.value("wall_seconds", 0.0), 2) << " s on this machine.\n";

    const double behindPanel = r.value("paused_behind_info_panel_seconds", 0.0);
    const double paused = r.value("paused_seconds", 0.0);
    // Pauses under half a second go unmentioned. The panel takes precedence over the general
    // message: 0.3 s behind the panel within 2 s of pause prints just that game time stood still
    // for 2.0 s.
    if (behindPanel >= 0.5) {
        out << "The game sat paused behind the first-play panel for " << fixed(behindPanel, 1) << " s";
        // The advice on closing the panel is given just when it was still open at the time of the
        // report.
        if (r.value("info_panel_open", false))
            out << " (close it with --press CloseInfoButton@SECONDS, or play with --autoplay).\n";
        else
            out << ", until it was closed.\n";
    } else if (paused >= 0.5)
        out << "Game time stood still for " << fixed(paused, 1) << " s.\n";

    // `addBoard` writes this key when the final scene has a hub. Without it there are no board
    // figures, and the text ends here.
    if (!r.contains("coins_dropped")) return out.str();
    struct Row {
        std::string name, value, meaning;
    };
    // The `0LL` default also sets the type read, so counts are taken as 64-bit integers.
    auto count = [&](const char* key) { return grouped(r.value(key, 0LL)); };
    const std::vector<Row> rows{
        {"coins dropped", count("coins_dropped"), "coins that taps put on the board"},
        {"coins collected", count("coins_collected"), "fell over the front edge and paid out"},
        {"prizes collected", count("prizes_collected"), "prize pieces that fell over the front edge"},
        {"pieces lost", count("pieces_lost"), "fell off the sides into the pits"},
        {"pieces escaped", count("pieces_escaped"),
         "left the machine anywhere else; always 0 in a sound board"},
        {"pieces on the board", count("pieces_on_board"), ""},
        {"wallet", count("wallet") + " coins", ""},
        {"experience", count("xp") + " XP", "level " + std::to_string(r.value("level", 0))},
        {"currency", fixed(r.value("bitcoins", 0.0), 3) + " bitcoins", "the in-game currency the shop takes"},
        {"return ratio", fixed(r.value("return_ratio", 0.0), 2),
         "coins paid back per coin dropped (" + count("wallet_credited") + " credited)"},
    };
    // Column widths are measured over all rows before any is printed, so names line up on the left
    // and values on the right.
    std::size_t nameWidth = 0, valueWidth = 0;
    for (const Row& row : rows) {
        nameWidth = std::max(nameWidth, row.name.size());
        valueWidth = std::max(valueWidth, row.value.size());
    }
    for (const Row& row : rows) {
        // `setw` applies to the next item alone, while `left` and `right` persist, so both are set
        // again for each row.
        out << "  " << std::left << std::setw(static_cast<int>(nameWidth)) << row.name << "  " << std::right
            << std::setw(static_cast<int>(valueWidth)) << row.value;
        if (!row.meaning.empty()) out << "   " << row.meaning;
        out << '\n';
    }
    return out.str();
}

}  // namespace cp
