/*
 * Turns a window session into a text file of steps and plays such a file back through the same
 * engine calls. InputRecorder writes presses, pumps, pointer states and frame times as they
 * happen; loadReplay checks them line by line into a Replay; ReplayCursor applies the steps up to
 * one frame at a time. SessionTape joins these to a run: prepare comes first, then attachWindow
 * and finishWindow, or playHeadless, and verdict last. File order is play order throughout, so a
 * step written late would also be replayed late.
 */
#include "app/replay.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "app/headless.hpp"
#include "app/numbers.hpp"
#include "app/state_hash.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"
#include "render/window.hpp"

namespace cp {

namespace {

// Every float converts to double exactly and %a writes the double's bits exactly, so readFloat
// gets the same float back; 0.5, for example, becomes 0x1p-1. A rounded decimal could change a
// frame time and let the replay drift.
std::string hexFloat(float v) {
    char text[48];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
    return text;
}

// The whole word must be consumed, so "1.5x" is refused. strtod also takes words such as "nan", so
// ranges are left to the caller.
std::optional<float> readFloat(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return std::nullopt;
    return static_cast<float>(v);
}

}  // namespace

// Files come back in the order of kReplayDataFiles, which is also the order they are written to
// the recording.
std::vector<ReplayFile> readReplayDataFiles(const std::filesystem::path& dataDir) {
    std::vector<ReplayFile> files;
    for (const char* name : kReplayDataFiles) {
        std::ifstream in(dataDir / name, std::ios::binary);
        if (!in) continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // An empty file counts as absent: its line would have a name but no hex field, and
        // loadReplay asks for two fields.
        if (!bytes.str().empty()) files.push_back({name, bytes.str()});
    }
    return files;
}

// Stops at the first failure, leaving the files already written in place. An open that failed
// makes the write do nothing and leaves the stream failed, so one test covers both.
Status writeReplayDataFiles(const std::vector<ReplayFile>& files, const std::filesystem::path& dataDir) {
    for (const ReplayFile& f : files) {
        std::ofstream out(dataDir / f.name, std::ios::binary | std::ios::trunc);
        out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
        if (!out) return Status::failure("cannot write " + (dataDir / f.name).string() + " for the replay");
    }
    return Status::ok();
}

Status InputRecorder::open(const std::filesystem::path& path, std::uint64_t seed, int scene,
                           const std::vector<ReplayFile>& startingFiles) {
    out_.open(path, std::ios::out | std::ios::trunc);
    if (!out_) return Status::failure("cannot write the recording " + path.string());
    // The header has to be the first line, and the file lines go here because loadReplay refuses
    // them once a step has been read.
    out_ << kReplayHeader << "\nseed " << seed << "\nscene " << scene << "\n";
    static const char* digits = "0123456789abcdef";
    for (const ReplayFile& f : startingFiles) {
        out_ << "file " << f.name << " ";
        // Two lowercase digits a byte, high half first, so the byte 63 is written as 3f. The
        // loader does not accept uppercase digits.
        for (unsigned char c : f.bytes) out_ << digits[c >> 4] << digits[c & 15];
        out_ << "\n";
    }
    return Status::ok();
}

// The engine keeps a callback that points at this recorder, so the recorder must live as long as
// scenes can open. The assignment replaces a handler set earlier. A scene already open gets no
// callback, hence the direct call at the end.
void InputRecorder::attach(Engine& engine) {
    engine.onSceneOpened = [this](Scene& scene) {
        // A new button may be given the address of a destroyed one; with the old pointers kept, it
        // would pass for watched and its presses would go unwritten.
        watched_.clear();  // the old scene's buttons are gone
        watch(scene);
    };
    if (Scene* scene = engine.scene()) watch(*scene);
}

void InputRecorder::watch(Scene& scene) {
    for (Button* button : scene.findComponents<Button>()) {
        // A button is wrapped once. Since frame calls this again and again, a second wrapping
        // would write each press twice.
        if (!watched_.insert(button).second) continue;
        // Written when the press goes through, by the name a replay presses it by.
        button->onClick = [this, button, inner = std::move(button->onClick)] {
            // Written before the button's own action runs, so the press stands in the file ahead
            // of whatever that action leads to.
            out_ << "press " << button->gameObject().name() << "\n";
            if (inner) inner();
        };
    }
}

// The check goes before the pump line because it describes the state after frames_ whole frames,
// with nothing of the next one applied. With a check every 60 frames, the first is written at the
// start of the 61st, as "check 60".
void InputRecorder::pump(Engine& engine, float dt) {
    // Now and then the state so far, so that a replay that parts from the session says where.
    if (frames_ > 0 && frames_ % kReplayCheckEvery == 0 && engine.scene())
        out_ << "check " << frames_ << " " << stateHashText(*engine.scene()) << "\n";
    out_ << "pump " << hexFloat(dt) << "\n";
}

void InputRecorder::frame(Engine& engine, float dt) {
    // Controls made during play (a panel built later) are watched from the frame they appear.
    if (Scene* scene = engine.scene()) watch(*scene);
    // The stored size starts at 0 by 0, so the first frame writes a screen line for a real size;
    // later ones appear only on a change. The line precedes the frame so that the cursor sets the
    // size before it places the pointer.
    if (engine.screen().width != width_ || engine.screen().height != height_) {
        width_ = engine.screen().width;
        height_ = engine.screen().height;
        out_ << "screen " << width_ << " " << height_ << "\n";
    }
    const Input& input = engine.input();
    out_ << "frame " << (input.pointerPressed() ? 1 : 0) << " " << (input.pointerDown() ? 1 : 0) << " "
         << hexFloat(input.pointerPosition().x) << " " << hexFloat(input.pointerPosition().y) << " "
         << hexFloat(dt) << "\n";
    // A kill must leave every frame so far on disk.
    out_.flush();
    // Counted after the frame line is out, so the number in a check equals the frame lines above
    // it, which loadReplay verifies.
    ++frames_;
}

void InputRecorder::finish(const std::string& stateHash) {
    out_ << "end " << stateHash << "\n";
    out_.flush();
}

// Pump steps are left out because each carries the time of the frame that follows it; adding them
// would count that time twice.
double Replay::seconds() const {
    double total = 0;
    for (const ReplayStep& step : steps) total += step.kind == ReplayStep::Kind::Frame ? step.dt : 0.0;
    return total;
}

std::uint64_t Replay::frames() const {
    std::uint64_t n = 0;
    for (const ReplayStep& step : steps) n += step.kind == ReplayStep::Kind::Frame ? 1 : 0;
    return n;
}

// Reads the whole file before anything is played, and the first bad line ends the load. Blank
// lines are skipped but still counted, so the line number in a message fits the file as an editor
// shows it.
Result<Replay> loadReplay(const std::filesystem::path& path, int sceneCount) {
    std::ifstream in(path);
    if (!in) {
        std::error_code ec;
        return Result<Replay>::failure(
            "--replay: " +
            std::string(std::filesystem::exists(path, ec) ? "cannot read " : "there is no file ") +
            quotedForTerminal(path.string()));
    }
    Replay replay;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        return Result<Replay>::failure(quotedForTerminal(path.string()) + " line " + std::to_string(number) +
                                       ": " + what);
    };
    bool seenSeed = false, seenScene = false;
    std::uint64_t framesSoFar = 0;
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            if (line != kReplayHeader)
                return fail("not a coinpusher replay: it starts with " + quotedForTerminal(line, 40) +
                            ", not " + quotedForTerminal(kReplayHeader));
            continue;
        }
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::vector<std::string> fields;
        for (std::string w; words >> w;) fields.push_back(w);
        // Gives nullopt when the count is right and a ready failure otherwise, so that a caller
        // can return it directly.
        auto needs = [&](std::size_t count, const char* what) -> std::optional<Result<Replay>> {
            if (fields.size() == count) return std::nullopt;
            return fail(quotedForTerminal(kind) + " takes " + what + ", got " + quotedForTerminal(line, 40));
        };
        if (kind == "press") {
            ReplayStep step;
            step.kind = ReplayStep::Kind::Press;
            // The name is the rest of the line after the six characters of "press ", not the split
            // fields, so that a name with spaces stays whole: "press Play Button" gives "Play
            // Button".
            step.name = line.size() > 6 ? line.substr(6) : std::string();
            if (step.name.empty()) return fail("a press without a control name");
            replay.steps.push_back(std::move(step));
        } else if (kind == "screen") {
            if (auto bad = needs(2, "a width and a height in pixels")) return *bad;
            ReplayStep step;
            step.kind = ReplayStep::Kind::Screen;
            auto w = parseWholeNumber<int>(fields[0]), h = parseWholeNumber<int>(fields[1]);
            if (!w || !h || *w < 1 || *h < 1 || *w > 65536 || *h > 65536)
                return fail("\"screen\" takes a width and a height from 1 to 65536 pixels, got " +
                            quotedForTerminal(line, 40));
            step.width = *w;
            step.height = *h;
            replay.steps.push_back(step);
        } else if (kind == "end") {
            if (auto bad = needs(1, "a state hash")) return *bad;
            replay.endHash = fields[0];
        } else if (kind == "check") {
            if (auto bad = needs(2, "a frame number and a state hash")) return *bad;
            auto frame = parseWholeNumber<std::uint64_t>(fields[0]);
            // The number must match the frame lines read so far. A file with frames removed or
            // moved is therefore refused here instead of being reported as a difference in play.
            if (!frame || *frame != framesSoFar)
                return fail("\"check\" names frame " + quotedForTerminal(fields[0]) + " after frame " +
                            std::to_string(framesSoFar));
            ReplayStep step;
            step.kind = ReplayStep::Kind::Check;
            step.frame = *frame;
            step.name = fields[1];
            replay.steps.push_back(std::move(step));
        } else if (kind == "file") {
            if (auto bad = needs(2, "a file name and its bytes in hexadecimal")) return *bad;
            const auto known = std::find_if(std::begin(kReplayDataFiles), std::end(kReplayDataFiles),
                                            [&](const char* name) { return fields[0] == name; });
            // The name becomes a path in the data directory: only the game's own file names go.
            if (known == std::end(kReplayDataFiles))
                return fail("\"file\" names " + quotedForTerminal(fields[0], 40) +
                            ", which is not a file of the data directory");
            if (!replay.steps.empty()) return fail("\"file\" lines come before the first step");
            const std::string& hex = fields[1];
            auto nibble = [](char c) {
                // Gives 0 to 15 for a digit and -1 for other characters, which the loop below
                // turns into a failure.
                return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            };
            if (hex.size() % 2 != 0)
                return fail("\"file\" " + fields[0] + " has an odd number of hex digits");
            ReplayFile file{fields[0], {}};
            file.bytes.reserve(hex.size() / 2);
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
                if (hi < 0 || lo < 0)
                    return fail("\"file\" " + fields[0] + " holds a character that is not a hex digit");
                // The reverse of the recorder's split: "3f" gives 3 * 16 + 15 = 63.
                file.bytes.push_back(static_cast<char>(hi * 16 + lo));
            }
            for (const ReplayFile& earlier : replay.startingFiles)
                if (earlier.name == file.name) return fail("\"file\" " + file.name + " is given twice");
            replay.startingFiles.push_back(std::move(file));
        } else if (kind == "seed") {
            if (auto bad = needs(1, "one number")) return *bad;
            auto seed = parseWholeNumber<std::uint64_t>(fields[0]);
            if (!seed) return fail(seedRefusal("seed", fields[0]));
            replay.seed = *seed;
            seenSeed = true;
        } else if (kind == "scene") {
            if (auto bad = needs(1, "one number")) return *bad;
            auto scene = parseWholeNumber<int>(fields[0]);
            if (!scene || *scene < 0 || *scene >= sceneCount)
                return fail(sceneRefusal("scene", sceneCount, fields[0]));
            replay.scene = *scene;
            seenScene = true;
        } else if (kind == "pump" || kind == "frame") {
            ReplayStep step;
            const std::size_t expected = kind == "pump" ? 1 : 5;
            if (fields.size() != expected)
                return fail("\"" + kind + "\" takes " + std::to_string(expected) + " values");
            std::vector<float> values;
            for (const std::string& f : fields) {
                auto v = readFloat(f);
                if (!v) return fail("not a number: " + quotedForTerminal(f, 40));
                values.push_back(*v);
            }
            if (kind == "pump") {
                step.kind = ReplayStep::Kind::Pump;
                step.dt = values[0];
            } else {
                step.pressed = values[0] != 0;
                step.down = values[1] != 0;
                step.x = values[2];
                step.y = values[3];
                step.dt = values[4];
                ++framesSoFar;
            }
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused as well.
            if (!(step.dt >= 0 && step.dt < 10)) return fail("a frame time outside 0..10 s");
            replay.steps.push_back(step);
        } else {
            return fail("unknown step " + quotedForTerminal(line, 40));
        }
    }
    // Tested after the loop because the two lines may come anywhere below the header. The flags
    // are needed since 0 is a valid seed and a valid scene.
    if (!seenSeed || !seenScene) return fail("the seed or the scene line is missing");
    return replay;
}

// Applies steps until it meets a frame, then returns that frame's time; the caller must run the
// frame before calling again, since the steps after it, a check above all, expect its result.
// Steps behind the last frame are applied by the call that returns nullopt.
std::optional<float> ReplayCursor::next(Engine& engine, const std::function<void(float)>& pump) {
    for (; at_ < replay_.steps.size(); ++at_) {
        const ReplayStep& step = replay_.steps[at_];
        switch (step.kind) {
            case ReplayStep::Kind::Screen:
                engine.screen().width = step.width;
                engine.screen().height = step.height;
                break;
            case ReplayStep::Kind::Press:
                if (!engine.scene() || !pressButton(*engine.scene(), step.name)) ++missedPresses_;
                break;
            case ReplayStep::Kind::Pump:
                if (pump) pump(step.dt);
                break;
            case ReplayStep::Kind::Check:
                // Only the earliest mismatch is kept, and after it the state is no longer hashed.
                if (!firstDifference_ && engine.scene() && stateHashText(*engine.scene()) != step.name)
                    firstDifference_ = step.frame;
                break;
            case ReplayStep::Kind::Frame: {
                Input& input = engine.input();
                const Vec2 at{step.x, step.y};
                if (step.pressed)
                    input.pressPointer(at);
                else
                    input.movePointer(at);
                // Press and release are separate because both can fall in one frame: "frame 1 0"
                // presses the pointer at the point and releases it before the frame runs.
                if (!step.down) input.releasePointer();
                // The return skips the loop's own increment; without this one the next call would
                // give the same frame again.
                ++at_;
                ++frames_;
                return step.dt;
            }
        }
    }
    return std::nullopt;
}

// The seed and scene are changed in place, so the caller starts the game on the values the tape
// holds. A replay overrides what was passed in; a recording keeps a given seed.
Status SessionTape::prepare(const std::optional<std::string>& record,
                            const std::optional<std::string>& replay, bool headless,
                            std::optional<std::uint64_t>& seed, int& scene, int sceneCount) {
    if (record && replay) return Status::failure("--record and --replay go one at a time");
    if (record && headless)
        return Status::failure(
            "--record records the window; a headless run is already repeatable by its seed");
    if (replay) {
        Result<Replay> loaded = loadReplay(*replay, sceneCount);
        if (!loaded) return loaded.status();
        replay_ = std::move(loaded).value();
        seed = replay_->seed;
        scene = replay_->scene;
    }
    if (record) {
        recordPath_ = *record;
        // The drawn seed is handed back through the reference and also kept in seed_, so the
        // session plays on the number that is written to the file.
        if (!seed) seed = std::random_device{}();
    }
    seed_ = seed.value_or(0);
    scene_ = scene;
    return Status::ok();
}

// Takes only the first recorded size; later changes are applied by the cursor when their turn
// comes.
void SessionTape::applyScreen(Engine& engine) const {
    if (!replay_) return;
    for (const ReplayStep& step : replay_->steps)
        if (step.kind == ReplayStep::Kind::Screen) {
            engine.screen().width = step.width;
            engine.screen().height = step.height;
            return;
        }
}

// Needs a replay loaded by prepare. The cursor is kept in a member because verdict asks it
// afterwards how far play got and which check failed first.
HeadlessResult SessionTape::playHeadless(Engine& engine, const std::function<void(float)>& pump) {
    HeadlessResult result;
    result.startScene = engine.scene() ? engine.scene()->buildIndex() : replay_->scene;
    const auto started = std::chrono::steady_clock::now();
    cursor_ = std::make_unique<ReplayCursor>(*replay_);
    ReplayCursor& cursor = *cursor_;
    const std::uint64_t startFrames = engine.time().frameCount;
    while (auto dt = cursor.next(engine, pump)) {
        engine.frame(*dt);
        result.runSeconds += *dt;
        // A quit ends the run after the current frame. If recorded frames remain, verdict sees
        // fewer played than recorded and reports no match.
        if (engine.services().app().quitRequested()) break;
    }
    if (cursor.missedPresses() > 0)
        engine.services().log().warning("Replay: " + std::to_string(cursor.missedPresses()) +
                                        " recorded presses found no control to press");
    engine.applicationPause(true);
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.gameSeconds = engine.time().time;
    // Counted from the frame number at the start, so frames the engine ran earlier are not
    // included.
    result.frames = engine.time().frameCount - startFrames;
    if (Scene* scene = engine.scene()) result.physicsSteps = scene->stats().physicsSteps;
    return result;
}

Status SessionTape::attachWindow(Engine& engine, WindowOptions& options,
                                 const std::function<void(float)>& pump, const std::function<void()>& quit) {
    if (recordPath_) {
        recorder_ = std::make_unique<InputRecorder>();
        if (Status opened = recorder_->open(*recordPath_, seed_, scene_, startingFiles_); !opened)
            return opened;
        recorder_->attach(engine);
        // The earlier beforeFrame is moved inside and runs between the two recorder calls: a press
        // it makes is written after the pump line and before the frame line, where the replay
        // repeats it. The lambda holds a plain pointer to the recorder, so this tape must outlive
        // the window's callbacks.
        options.beforeFrame = [recorder = recorder_.get(), inner = std::move(options.beforeFrame)](Engine& e,
                                                                                                   float dt) {
            recorder->pump(e, dt);
            if (inner) inner(e, dt);
            recorder->frame(e, dt);
        };
    }
    if (replay_) {
        cursor_ = std::make_unique<ReplayCursor>(*replay_);
        for (const ReplayStep& step : replay_->steps)
            if (step.kind == ReplayStep::Kind::Screen) {
                options.width = step.width;
                options.height = step.height;
                break;
            }
        // The replay drives every input and frame time; the window only shows it.
        options.beforeFrame = nullptr;
        // The measured time passed in is ignored and the recorded one returned. At the end the
        // hash is taken once, before quit, so that a further call while the window is closing
        // cannot replace it with a later state.
        options.frameTime = [this, &engine, pump, quit](float) {
            if (auto dt = cursor_->next(engine, pump)) return *dt;
            if (endHash_.empty() && engine.scene()) endHash_ = stateHashText(*engine.scene());
            quit();
            return 0.0f;
        };
    }
    return Status::ok();
}

// A recording ends on the state at closing. A replay reports the hash saved when its steps ran
// out, so a window closed early prints "(not reached)".
std::string SessionTape::finishWindow(Engine& engine) {
    const std::string hash = engine.scene() ? stateHashText(*engine.scene()) : std::string();
    if (recorder_) {
        recorder_->finish(hash);
        return "Recorded " + std::to_string(recorder_->frames()) + " frames to " + *recordPath_ +
               ": state_hash " + hash + "\n";
    }
    if (!cursor_) return {};
    const std::string reached = endHash_.empty() ? std::string("(not reached)") : endHash_;
    return "Replayed " + std::to_string(cursor_->frames()) + " frames (" +
           std::to_string(cursor_->missedPresses()) + " presses missed): state_hash " + reached + "\n";
}

const std::vector<ReplayFile>& SessionTape::recordedStartingFiles() const {
    // A static empty list gives the returned reference something lasting to point at when there is
    // no replay.
    static const std::vector<ReplayFile> none;
    return replay_ ? replay_->startingFiles : none;
}

std::optional<ReplayVerdict> SessionTape::verdict(const std::string& stateHash) const {
    if (!replay_) return std::nullopt;
    ReplayVerdict v;
    v.scene = replay_->scene;
    v.frames = replay_->frames();
    v.seconds = replay_->seconds();
    const bool playedToTheEnd = cursor_ && cursor_->frames() == v.frames;
    // A failed check is enough to compare by, even when the recording has no end hash.
    v.compared = !replay_->endHash.empty() || (cursor_ && cursor_->firstDifference());
    // playedToTheEnd comes before the cursor is used, since it is false when there is no cursor.
    v.matches = v.compared && playedToTheEnd && !cursor_->firstDifference() && stateHash == replay_->endHash;
    // With 600 frames recorded, a first failed check at 120 gives 120, though the states may have
    // parted at any point after the check at 60. With no failed check, it is the number of frames
    // played: 250 if play stopped there, 600 if only the end hash differs.
    if (!v.matches)
        v.differsAt = cursor_ && cursor_->firstDifference() ? *cursor_->firstDifference()
                                                            : (cursor_ ? cursor_->frames() : 0);
    return v;
}

std::string SessionTape::describe(const ReplayVerdict& v, const std::string& file,
                                  const std::string& sceneName) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", v.seconds);
    std::string line = "Replayed " + quotedForTerminal(file) + ": scene " + std::to_string(v.scene) + " (" +
                       sceneName + "), " + std::to_string(v.frames) + " frames (" + seconds + " s); ";
    // Asked first because a verdict without a comparison also has matches false and would
    // otherwise read as a difference.
    if (!v.compared) return line + "the recording was cut short, so there is no end state to compare with.\n";
    if (v.matches) return line + "matches the recording.\n";
    return line + "differs from the recording at frame " + std::to_string(v.differsAt) + ".\n";
}

}  // namespace cp
