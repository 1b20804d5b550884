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
//   check <frames> <state hash>   the state after that many frames (every second), so that a
//                             replay that parts from the session can say where
//   end <state hash>          the state the session ended on
//   file <name> <hex bytes>   a file of the data directory as the session began (after the seed
//                             and scene lines); only the store and the snapshot files are taken
// A replay plays in a data directory of its own, filled with the recording's files, unless
// --data-dir names one; so it starts where the session started and never touches the player's save.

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
/// The files of the data directory a recording carries, so that its replay starts from them.
inline constexpr const char* kReplayDataFiles[] = {"prefs.sqlite3", "prefs.sqlite3-wal", "gameSave.dat",
                                                   "gameSave.dat.bak"};
/// A file a recording carries: its name (one of kReplayDataFiles) and its bytes.
struct ReplayFile {
    std::string name;
    std::string bytes;
};
/// The data directory's files of kReplayDataFiles that exist, read before the game opens them.
std::vector<ReplayFile> readReplayDataFiles(const std::filesystem::path& dataDir);
/// Writes the files into `dataDir`; a failure names the file.
Status writeReplayDataFiles(const std::vector<ReplayFile>& files, const std::filesystem::path& dataDir);

/// Frames between two recorded state checks.
inline constexpr std::uint64_t kReplayCheckEvery = 60;
/// Exit status of a replay that did not reach the recorded state.
inline constexpr int kReplayDiffers = 4;

/// Writes a window session's inputs as they happen.
class InputRecorder {
  public:
    /// Opens `path` for writing, with the data directory's files as the session begins.
    Status open(const std::filesystem::path& path, std::uint64_t seed, int scene,
                const std::vector<ReplayFile>& startingFiles);
    /// Watches the engine's scenes from now on, so that every control pressed is written.
    void attach(Engine& engine);
    /// At the start of each frame, before the online clients are pumped.
    void pump(Engine& engine, float dt);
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
    enum class Kind { Screen, Press, Pump, Frame, Check } kind = Kind::Frame;
    /// A press's control, or a check's state hash.
    std::string name;
    /// The frames played before a check.
    std::uint64_t frame = 0;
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
    /// The data directory's files as the session began; none in recordings made before they were kept.
    std::vector<ReplayFile> startingFiles;
    std::uint64_t frames() const;
    /// Seconds of play the frames add up to.
    double seconds() const;
};

/// Reads a replay file, checking its seed and scene as the command line checks --seed and --scene;
/// a failure names the line, and quotes the file's words with their control bytes escaped.
Result<Replay> loadReplay(const std::filesystem::path& path, int sceneCount);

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
    /// The first recorded check the replay did not reach, by its frame.
    std::optional<std::uint64_t> firstDifference() const { return firstDifference_; }

  private:
    const Replay& replay_;
    std::size_t at_ = 0;
    int missedPresses_ = 0;
    std::optional<std::uint64_t> firstDifference_;
    std::uint64_t frames_ = 0;
};

struct WindowOptions;
struct HeadlessResult;

/// How a replay came out against its recording.
struct ReplayVerdict {
    int scene = 0;
    std::uint64_t frames = 0;
    double seconds = 0;
    /// Whether the recording holds an end state to compare with (a session cut short has none).
    bool compared = false;
    bool matches = false;
    /// The frame from which the replay is known to differ: the first check it missed, else the end.
    std::uint64_t differsAt = 0;
};

/// What --record and --replay ask of one run of the program.
class SessionTape {
  public:
    /// Checks the options and reads the replay before anything starts; a replay sets the seed and
    /// the scene, a recording picks a seed when none is given. A failure is a usage error.
    Status prepare(const std::optional<std::string>& record, const std::optional<std::string>& replay,
                   bool headless, std::optional<std::uint64_t>& seed, int& scene, int sceneCount);
    bool replaying() const { return replay_.has_value(); }
    bool recording() const { return recordPath_.has_value(); }
    /// For a recording: the data directory's files as the session begins.
    void setStartingFiles(std::vector<ReplayFile> files) { startingFiles_ = std::move(files); }
    /// For a replay: the files the recording began with.
    const std::vector<ReplayFile>& recordedStartingFiles() const;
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
    /// The state hash a window replay reached at its end; empty when it was closed before.
    const std::string& reachedHash() const { return endHash_; }
    /// After a replay, headless or in the window, ending on `stateHash`: how it compares.
    std::optional<ReplayVerdict> verdict(const std::string& stateHash) const;
    /// "Replayed FILE: scene 1 (Board1), 1,200 frames (20.0 s); matches the recording."
    static std::string describe(const ReplayVerdict& verdict, const std::string& file,
                                const std::string& sceneName);

  private:
    std::optional<std::string> recordPath_;
    std::vector<ReplayFile> startingFiles_;
    std::optional<Replay> replay_;
    std::uint64_t seed_ = 0;
    int scene_ = 0;
    std::unique_ptr<InputRecorder> recorder_;
    std::unique_ptr<ReplayCursor> cursor_;
    std::string endHash_;
};

}  // namespace cp
