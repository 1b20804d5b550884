#pragma once
// The game without a window: runs a scene for a number of seconds of game time on a fixed frame
// time, as fast as the machine allows, optionally pressing the tap zone as a player would, and
// reports what happened.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine.hpp"
#include "platform/scene.hpp"

namespace cp {

/// A control pressed by its object name at a moment of game time.
struct PressAt {
    std::string name;
    double seconds = 0;
};

/// Parses NAME@SECONDS; nullopt when malformed.
std::optional<PressAt> parsePress(const std::string& text);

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
    int scene = 1;
    bool autoplay = false;
    float tapsPerSecond = 2.0f;
    float frameTime = 1.0f / 60.0f;
    std::vector<PressAt> presses;
    std::uint64_t autoplaySeed = 1;
};

struct HeadlessResult {
    double gameSeconds = 0;
    std::uint64_t frames = 0;
    std::uint64_t physicsSteps = 0;
    double wallSeconds = 0;
    int autoplayPresses = 0;
    std::vector<std::pair<PressAt, bool>> pressed;
};

/// Runs the scene already open in `engine` (or opens `options.scene`) and saves at the end, as a
/// closing program does.
HeadlessResult runHeadless(Engine& engine, const HeadlessOptions& options,
                           const std::function<void(float)>& perFrame = {});

/// The report of a run: timings, and what the game adds (pieces, wallet, inventory, labels, effects).
nlohmann::json makeReport(Engine& engine, const HeadlessResult& result);
/// A short readable summary of the same.
std::string summarize(const nlohmann::json& report);

}  // namespace cp
