#pragma once
// The game without a window: runs a scene for a number of seconds of game time on a fixed frame
// time, as fast as the machine allows, optionally pressing the tap zone as a player would, and
// reports what happened.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/timeline.hpp"
#include "platform/engine.hpp"
#include "platform/scene.hpp"

namespace cp {

/// A control pressed by its object name at a moment, in seconds since the program started.
struct PressAt {
    std::string name;
    double seconds = 0;
    /// The words the user wrote, for messages.
    std::string text;
};

/// Parses NAME@SECONDS; nullopt when malformed.
std::optional<PressAt> parsePress(const std::string& text);

/// What a press of a control by name came to.
enum class PressOutcome {
    Pressed,
    /// The open scene has no control of that name (yet: the splash has none of the board's).
    Missing,
    /// The control's panel or the control itself is hidden.
    Hidden,
    /// The control is shown but does not take presses now.
    Disabled,
    /// The run ended before the press's time.
    NotReached,
};

/// Presses the button on the named object, as a player would, and says why when it could not.
PressOutcome pressControl(Scene& scene, std::string_view name);

struct PressResult {
    PressAt press;
    PressOutcome outcome = PressOutcome::NotReached;
    /// The scene open at the press's time.
    int scene = -1;
    std::string sceneName;
};

/// One line saying why a press did nothing: "--press NAME@T: not pressed at T s: ...".
std::string describeRefusal(const PressResult& result);

/// The --press list of a run, pressed as their times come (seconds since the program started).
/// Every refusal is handed to `onRefused` when it happens, in the window and headless alike.
class PressSchedule {
  public:
    PressSchedule(const std::vector<PressAt>& presses, std::function<void(const PressResult&)> onRefused);
    /// Before each frame: presses whatever is due.
    void beforeFrame(Engine& engine);
    /// At the end of the run: the presses whose time never came are refused as NotReached.
    void finish();
    const std::vector<PressResult>& results() const { return results_; }

  private:
    std::vector<PressResult> results_;
    std::vector<bool> done_;
    std::function<void(const PressResult&)> onRefused_;
};

/// Presses the tap zone at random points of its face, as a player would.
class Autoplay {
  public:
    /// Taps drawn from the game's shared generator.
    explicit Autoplay(float tapsPerSecond) : tapsPerSecond_(tapsPerSecond) {}
    /// Taps drawn from a generator of their own, so that the game's draws are the same whether a
    /// session was played by hand, by autoplay or by a replay of either (the program's autoplay).
    Autoplay(float tapsPerSecond, std::uint64_t seed)
        : tapsPerSecond_(tapsPerSecond), own_(std::in_place, seed) {}
    /// Called before each frame of `dt` seconds.
    void beforeFrame(Engine& engine, float dt);
    int presses() const { return presses_; }

  private:
    float tapsPerSecond_;
    std::optional<Random> own_;
    double budget_ = 0;
    int presses_ = 0;
    const Scene* checkedScene_ = nullptr;
};

struct HeadlessOptions {
    double seconds = 10;
    /// Opened when the engine has no scene yet; the splash, as the window starts.
    int scene = 0;
    bool autoplay = false;
    float tapsPerSecond = 2.0f;
    float frameTime = 1.0f / 60.0f;
    std::vector<PressAt> presses;
    std::uint64_t autoplaySeed = 1;
    /// Told of each press that did nothing, when it happens.
    std::function<void(const PressResult&)> onPressRefused;
};

struct HeadlessResult {
    /// Seconds the run lasted by the frame clock, and of game time (less while paused).
    double runSeconds = 0;
    double gameSeconds = 0;
    std::uint64_t frames = 0;
    std::uint64_t physicsSteps = 0;
    double wallSeconds = 0;
    int autoplayPresses = 0;
    /// The scene the run started on.
    int startScene = -1;
    /// Seconds of the run during which game time stood still, and of those, with the first-play
    /// information panel open.
    double pausedSeconds = 0;
    double pausedBehindInfoPanel = 0;
    std::vector<PressResult> presses;
    Timeline timeline;
};

/// Runs the scene already open in `engine` (or opens `options.scene`) and saves at the end, as a
/// closing program does.
HeadlessResult runHeadless(Engine& engine, const HeadlessOptions& options,
                           const std::function<void(float)>& perFrame = {});

/// The report of a run: timings, and what the game adds (pieces, wallet, inventory, labels, effects).
/// Sections are added one after the other in makeReport; each leaves itself out when the scene open
/// at the end has nothing for it.
nlohmann::json makeReport(Engine& engine, const HeadlessResult& result);
/// A short readable summary of the same: aligned, rounded, with units and a word on each figure.
std::string summarize(const nlohmann::json& report);

}  // namespace cp
