/*
 * Writes a session to a text file step by step and drives an engine through such a file again.
 * InputRecorder appends lines in the order things happen, loadReplay turns them into a list of
 * steps, and ReplayCursor applies steps until it meets a frame and hands back that frame's time.
 * SessionTape ties these to a run: prepare comes first, as it settles the seed and scene and loads
 * the replay that playHeadless and attachWindow use, and finishWindow comes last. A hash of the
 * scene's state tells whether a replay ended where its recording did.
 */
#include "app/replay.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "app/headless.hpp"
#include "app/state_hash.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"
#include "render/window.hpp"

namespace cp {

namespace {

// Hexadecimal notation keeps a float exactly, so a replay gets the very same times and positions;
// 0.5 can come out as 0x1p-1. Widening to double loses nothing, and readFloat narrows back to the
// same value.
std::string hexFloat(float v) {
    char text[48];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
    return text;
}

// strtod reads hexadecimal and decimal forms alike, and the word counts only when it is used up to
// its last character. nan and inf pass here; loadReplay's range check keeps them out of frame
// times.
std::optional<float> readFloat(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return std::nullopt;
    return static_cast<float>(v);
}

}  // namespace

// Empties any file already at `path`. Seed and scene are written ahead of the steps, and
// loadReplay refuses a file that lacks either.
Status InputRecorder::open(const std::filesystem::path& path, std::uint64_t seed, int scene) {
    out_.open(path, std::ios::out | std::ios::trunc);
    if (!out_) return Status::failure("cannot write the recording " + path.string());
    out_ << kReplayHeader << "\nseed " << seed << "\nscene " << scene << "\n";
    return Status::ok();
}

// Replaces any onSceneOpened handler set before, and the new one holds `this`, so the recorder
// must live as long as the engine may call it. A scene already open is watched at once, since its
// opening has passed.
void InputRecorder::attach(Engine& engine) {
    engine.onSceneOpened = [this](Scene& scene) {
        // A new button can get the address of a freed one and would be skipped as already watched
        // if the set were kept.
        watched_.clear();  // the old scene's buttons are gone
        watch(scene);
    };
    if (Scene* scene = engine.scene()) watch(*scene);
}

// Wraps each button's onClick so that a press is written and then passed on. The old handler is
// moved into the lambda before the new one is assigned, so none is lost.
void InputRecorder::watch(Scene& scene) {
    for (Button* button : scene.findComponents<Button>()) {
        // This runs every frame; without the check a button would be wrapped again each time and
        // one press would write several lines.
        if (!watched_.insert(button).second) continue;
        // Written when the press goes through, by the name a replay presses it by.
        button->onClick = [this, button, inner = std::move(button->onClick)] {
            out_ << "press " << button->gameObject().name() << "\n";
            if (inner) inner();
        };
    }
}

void InputRecorder::pump(float dt) {
    out_ << "pump " << hexFloat(dt) << "\n";
}

// A frame line holds pressed, down, x, y and dt. Both flags are needed: a click that goes down and
// up within one frame is 1 0, while a held pointer is 0 1.
void InputRecorder::frame(Engine& engine, float dt) {
    // Controls made during play (a panel built later) are watched from the frame they appear.
    if (Scene* scene = engine.scene()) watch(*scene);
    // The size is written only when it changes, ahead of the frame line, so a replay resizes
    // before running that frame.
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
    ++frames_;
}

// A recording cut short has no end line; it still loads, but its replay has no hash to compare
// with.
void InputRecorder::finish(const std::string& stateHash) {
    out_ << "end " << stateHash << "\n";
    out_.flush();
}

std::uint64_t Replay::frames() const {
    std::uint64_t n = 0;
    for (const ReplayStep& step : steps) n += step.kind == ReplayStep::Kind::Frame ? 1 : 0;
    return n;
}

// Stops at the first bad line and gives its number. The end, seed and scene branches read their
// value inside the condition, so a value that cannot be read falls through to the last branch and
// is reported as an unknown step.
Result<Replay> loadReplay(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return Result<Replay>::failure("cannot read the replay " + path.string());
    Replay replay;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        return Result<Replay>::failure(path.string() + ":" + std::to_string(number) + ": " + what);
    };
    // Flags are needed because 0 is a valid seed and a valid scene, so the values cannot show
    // whether their lines were there.
    bool seenSeed = false, seenScene = false;
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            if (line != kReplayHeader) return fail("not a coinpusher replay (first line \"" + line + "\")");
            continue;
        }
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "press") {
            ReplayStep step;
            step.kind = ReplayStep::Kind::Press;
            // The name is the rest of the line after "press " and not the next word, so a name
            // with spaces stays whole.
            step.name = line.substr(6);
            if (step.name.empty()) return fail("a press without a control name");
            replay.steps.push_back(std::move(step));
        } else if (kind == "screen") {
            ReplayStep step;
            step.kind = ReplayStep::Kind::Screen;
            if (!(words >> step.width >> step.height) || step.width < 1 || step.height < 1 ||
                step.width > 65536 || step.height > 65536)
                return fail("\"screen\" takes a width and a height in pixels");
            replay.steps.push_back(step);
        } else if (kind == "end" && (words >> replay.endHash)) {
        } else if (kind == "seed" && (words >> replay.seed)) {
            seenSeed = true;
        } else if (kind == "scene" && (words >> replay.scene)) {
            seenScene = true;
        } else if (kind == "pump" || kind == "frame") {
            ReplayStep step;
            std::vector<std::string> fields;
            // All words are collected before counting, so too many values are refused as well as
            // too few.
            for (std::string w; words >> w;) fields.push_back(w);
            const std::size_t expected = kind == "pump" ? 1 : 5;
            if (fields.size() != expected)
                return fail("\"" + kind + "\" takes " + std::to_string(expected) + " values");
            std::vector<float> values;
            for (const std::string& f : fields) {
                auto v = readFloat(f);
                if (!v) return fail("not a number: \"" + f + "\"");
                values.push_back(*v);
            }
            if (kind == "pump") {
                step.kind = ReplayStep::Kind::Pump;
                step.dt = values[0];
            } else {
                // Any non-zero number sets a flag. The kind is not assigned here: a frame step
                // keeps the one ReplayStep starts with.
                step.pressed = values[0] != 0;
                step.down = values[1] != 0;
                step.x = values[2];
                step.y = values[3];
                step.dt = values[4];
            }
            // Written as a negated range so that nan, which fails every such comparison, is
            // refused too. 0 is accepted and 10 is not.
            if (!(step.dt >= 0 && step.dt < 10)) return fail("a frame time outside 0..10 s");
            replay.steps.push_back(step);
        } else {
            return fail("unknown step \"" + line + "\"");
        }
    }
    if (!seenSeed || !seenScene) return fail("the seed or the scene line is missing");
    return replay;
}

// Applies steps up to and including the next frame and returns its time, which the caller must
// then run. For pump, press, frame, one call pumps, presses, sets the pointer and returns the
// frame's dt. Steps after the last frame are still applied before nullopt tells that the list is
// used up.
std::optional<float> ReplayCursor::next(Engine& engine, const std::function<void(float)>& pump) {
    for (; at_ < replay_.steps.size(); ++at_) {
        const ReplayStep& step = replay_.steps[at_];
        switch (step.kind) {
            case ReplayStep::Kind::Screen:
                engine.screen().width = step.width;
                engine.screen().height = step.height;
                break;
            case ReplayStep::Kind::Press:
                // A press that cannot be made is counted and the replay goes on, so the hash at
                // the end may differ.
                if (!engine.scene() || !pressButton(*engine.scene(), step.name)) ++missedPresses_;
                break;
            case ReplayStep::Kind::Pump:
                if (pump) pump(step.dt);
                break;
            case ReplayStep::Kind::Frame: {
                Input& input = engine.input();
                const Vec2 at{step.x, step.y};
                if (step.pressed)
                    input.pressPointer(at);
                else
                    input.movePointer(at);
                // Comes after the press, so that flags 1 0 give a press and a release in the same
                // frame.
                if (!step.down) input.releasePointer();
                // Returning skips the loop's own increment; without this one the next call would
                // give the same frame again.
                ++at_;
                ++frames_;
                return step.dt;
            }
        }
    }
    return std::nullopt;
}

// `seed`, `scene` and `sceneGiven` also carry results back. A replay overrides the scene and
// supplies the seed; a seed given by the user is accepted only when it equals the recorded one.
Status SessionTape::prepare(const std::optional<std::string>& record,
                            const std::optional<std::string>& replay, bool headless,
                            std::optional<std::uint64_t>& seed, int& scene, bool& sceneGiven) {
    if (record && replay) return Status::failure("--record and --replay go one at a time");
    if (record && headless)
        return Status::failure(
            "--record records the window; a headless run is already repeatable by its seed");
    if (replay) {
        Result<Replay> loaded = loadReplay(*replay);
        if (!loaded) return loaded.status();
        replay_ = std::move(loaded).value();
        if (seed && *seed != replay_->seed)
            return Status::failure("--seed " + std::to_string(*seed) + " differs from the replay's seed " +
                                   std::to_string(replay_->seed));
        seed = replay_->seed;
        scene = replay_->scene;
        sceneGiven = true;
    }
    if (record) {
        recordPath_ = *record;
        // The recording must name the seed it was played with, so one is drawn when none was given
        // and handed back to the caller.
        if (!seed) seed = std::random_device{}();
    }
    seed_ = seed.value_or(0);
    scene_ = scene;
    return Status::ok();
}

// Takes only the first recorded size; later ones arrive through the cursor at their own frames.
// With no replay or no screen line the engine's size stays as it is.
void SessionTape::applyScreen(Engine& engine) const {
    if (!replay_) return;
    for (const ReplayStep& step : replay_->steps)
        if (step.kind == ReplayStep::Kind::Screen) {
            engine.screen().width = step.width;
            engine.screen().height = step.height;
            return;
        }
}

// Needs a replay loaded by prepare, since replay_ is used without a check. Frames follow one
// another without waiting, each with its recorded time.
HeadlessResult SessionTape::playHeadless(Engine& engine, const std::function<void(float)>& pump) {
    HeadlessResult result;
    const auto started = std::chrono::steady_clock::now();
    ReplayCursor cursor(*replay_);
    // The engine may have run frames already, so the result holds the difference.
    const std::uint64_t startFrames = engine.time().frameCount;
    while (auto dt = cursor.next(engine, pump)) {
        engine.frame(*dt);
        // Tested after the frame, so the frame that asks to quit is still run and counted.
        if (engine.services().app().quitRequested()) break;
    }
    if (cursor.missedPresses() > 0)
        engine.services().log().warning("Replay: " + std::to_string(cursor.missedPresses()) +
                                        " recorded presses found no control to press");
    engine.applicationPause(true);
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.gameSeconds = engine.time().time;
    result.frames = engine.time().frameCount - startFrames;
    if (Scene* scene = engine.scene()) result.physicsSteps = scene->stats().physicsSteps;
    return result;
}

// Recording wraps the caller's beforeFrame, while a replay drops it and takes over frameTime. The
// callbacks point into this object, so it must outlive the window's loop.
Status SessionTape::attachWindow(Engine& engine, WindowOptions& options,
                                 const std::function<void(float)>& pump, const std::function<void()>& quit) {
    if (recordPath_) {
        recorder_ = std::make_unique<InputRecorder>();
        if (Status opened = recorder_->open(*recordPath_, seed_, scene_); !opened) return opened;
        recorder_->attach(engine);
        options.beforeFrame = [recorder = recorder_.get(), inner = std::move(options.beforeFrame)](Engine& e,
                                                                                                   float dt) {
            // The order matches how the cursor plays steps back: presses made by the inner
            // callback land after the pump line and before their frame line.
            recorder->pump(dt);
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
        options.frameTime = [this, &engine, pump, quit](float) {
            if (auto dt = cursor_->next(engine, pump)) return *dt;
            // Taken once, when the last recorded frame has run, so a further call before the
            // window closes cannot change the result.
            if (endHash_.empty() && engine.scene()) endHash_ = stateHashText(*engine.scene());
            quit();
            return 0.0f;
        };
    }
    return Status::ok();
}

// A recording is hashed here, on the scene as it stands at closing. A replay reports the hash
// saved when its steps ran out, or "(not reached)" if the window closed earlier.
std::string SessionTape::finishWindow(Engine& engine) {
    const std::string hash = engine.scene() ? stateHashText(*engine.scene()) : std::string();
    if (recorder_) {
        recorder_->finish(hash);
        return "Recorded " + std::to_string(recorder_->frames()) + " frames to " + *recordPath_ +
               ": state_hash " + hash + "\n";
    }
    if (!cursor_) return {};
    const std::string reached = endHash_.empty() ? std::string("(not reached)") : endHash_;
    std::string line = "Replayed " + std::to_string(cursor_->frames()) + " frames (" +
                       std::to_string(cursor_->missedPresses()) + " presses missed): state_hash " + reached;
    if (!replay_->endHash.empty())
        line +=
            reached == replay_->endHash ? ", as recorded" : ", the recording ended on " + replay_->endHash;
    return line + "\n";
}

// nullopt means there is nothing to compare with, no replay or no end line, which callers must
// keep apart from false, a real difference.
std::optional<bool> SessionTape::reachedRecordedEnd(const std::string& stateHash) const {
    if (!replay_ || replay_->endHash.empty()) return std::nullopt;
    return stateHash == replay_->endHash;
}

}  // namespace cp
