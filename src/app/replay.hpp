#pragma once
// A session's inputs as a file, and that file played back: every control pressed (by its object's
// name), the pointer as each frame saw it, and each frame's time, in the order the window met them.
// Played back from the same data directory state (a new one, or a copy of the player's) on the
// same seed, a session ends on the same state hash, headless or in the window: a player's bug
// report becomes a file.
//
// The file is text, one step a line, numbers as hexadecimal floats so they read back bit for bit:
//   coinpusher-replay 1
//   seed <n>
//   scene <n>
//   screen <w> <h>            the screen size from here on (pointer pixels and the camera follow it)
//   press <object name>       a control pressed before the next frame
//   pump <dt>                 the online clients pumped with the frame's time
//   frame <pressed> <down> <x> <y> <dt>   the pointer the frame sees, then the frame itself
//   end <state hash>          the state the session ended on

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/result.hpp"

namespace cp {

class Engine;
class Scene;
class Button;

inline constexpr const char* kReplayHeader = "coinpusher-replay 1";

/// Writes a window session's inputs as they happen.
class InputRecorder {
  public:
    /// Opens `path` for writing.
    Status open(const std::filesystem::path& path, std::uint64_t seed, int scene);
    /// Watches the engine's scenes from now on, so that every control pressed is written.
    void attach(Engine& engine);
    /// At the start of each frame, before the online clients are pumped.
    void pump(float dt);
    /// Just before the engine's frame: the pointer the frame will see, and its time.
    void frame(Engine& engine, float dt);
    /// Frames written so far.
    std::uint64_t frames() const { return frames_; }
    /// Ends the file with the state hash the session ended on, which a replay must reach.
    void finish(const std::string& stateHash);

  private:
    void watch(Scene& scene);

    std::ofstream out_;
    std::unordered_set<const Button*> watched_;
    int width_ = 0, height_ = 0;
    std::uint64_t frames_ = 0;
};

struct ReplayStep {
    enum class Kind { Screen, Press, Pump, Frame } kind = Kind::Frame;
    std::string name;
    int width = 0, height = 0;
    bool pressed = false, down = false;
    float x = 0, y = 0, dt = 0;
};

struct Replay {
    std::uint64_t seed = 0;
    int scene = 0;
    std::vector<ReplayStep> steps;
    /// The hash the recorded session ended on; empty when the recording was cut short.
    std::string endHash;
    std::uint64_t frames() const;
};

/// Reads a replay file; a failure names the line when it is not one.
Result<Replay> loadReplay(const std::filesystem::path& path);

/// Steps through a replay one frame at a time.
class ReplayCursor {
  public:
    explicit ReplayCursor(const Replay& replay) : replay_(replay) {}
    /// Applies the presses and the pump before the next frame and sets the pointer it sees; its frame
    /// time, or nullopt when the replay is over.
    std::optional<float> next(Engine& engine, const std::function<void(float)>& pump);
    /// Recorded presses that found no control to press (the replay went apart from the session).
    int missedPresses() const { return missedPresses_; }
    std::uint64_t frames() const { return frames_; }

  private:
    const Replay& replay_;
    std::size_t at_ = 0;
    int missedPresses_ = 0;
    std::uint64_t frames_ = 0;
};

struct WindowOptions;
struct HeadlessResult;

/// What --record and --replay ask of one run of the program.
class SessionTape {
  public:
    /// Checks the options and reads the replay before anything starts; a replay sets the seed and
    /// the scene, a recording picks a seed when none is given. A failure is a usage error.
    Status prepare(const std::optional<std::string>& record, const std::optional<std::string>& replay,
                   bool headless, std::optional<std::uint64_t>& seed, int& scene, bool& sceneGiven);
    bool replaying() const { return replay_.has_value(); }
    /// Gives a headless engine the recorded screen before the scene opens: the camera places
    /// itself by the screen, and the pointer's pixels mean what they meant in the window.
    void applyScreen(Engine& engine) const;
    /// Plays the whole replay headless and saves at its end as a closing program does.
    HeadlessResult playHeadless(Engine& engine, const std::function<void(float)>& pump);
    /// Records the window's session, or plays the replay in the window (then quits at its end).
    Status attachWindow(Engine& engine, WindowOptions& options, const std::function<void(float)>& pump,
                        const std::function<void()>& quit);
    /// After the window closed: ends the recording with its state hash, or gives the replay's end
    /// state; the line to print (empty when neither ran).
    std::string finishWindow(Engine& engine);
    /// After a headless replay: whether it reached the recorded end state, for the report.
    std::optional<bool> reachedRecordedEnd(const std::string& stateHash) const;

  private:
    std::optional<std::string> recordPath_;
    std::optional<Replay> replay_;
    std::uint64_t seed_ = 0;
    int scene_ = 0;
    std::unique_ptr<InputRecorder> recorder_;
    std::unique_ptr<ReplayCursor> cursor_;
    std::string endHash_;
};

}  // namespace cp
