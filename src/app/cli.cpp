#include "app/cli.hpp"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/balance.hpp"
#include "app/headless.hpp"
#include "app/prefs_tool.hpp"
#include "app/replay.hpp"
#include "app/runtime.hpp"
#include "app/save_inspect.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/prefs_sqlite.hpp"
#include "render/window.hpp"
#include "scenes/board.hpp"

namespace cp {

namespace {

constexpr int kUsageError = 2;

int usageError(const std::string& what) {
    std::cerr << "coinpusher: " << what << " (see coinpusher --help)\n";
    return kUsageError;
}

std::optional<std::pair<int, int>> parseSize(const std::string& text) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
        return std::nullopt;
    if (w < 160 || h < 160 || w > 16384 || h > 16384) return std::nullopt;
    return std::make_pair(w, h);
}

int runPrefsCommand(const std::vector<std::string>& args, const std::optional<std::string>& dataDir) {
    StderrLog log(false);
    DataDirectoryResult dir = resolveDataDirectory(dataDir, log);
    if (!dir) {
        std::cerr << "coinpusher: " << dir.error << "\n";
        return 1;
    }
    PrefsOpenResult store = SqlitePreferenceStore::open(dir.path / SqlitePreferenceStore::kFileName, log);
    if (!store) {
        std::cerr << "coinpusher: " << store.error << "\n";
        return 1;
    }
    return runPrefsTool(args, *store.store, std::cout, std::cerr);
}

int runSaveCommand(const std::vector<std::string>& args, const std::optional<std::string>& dataDir) {
    if (args.empty() || args[0] != "inspect" || args.size() > 2)
        return usageError("usage: coinpusher save inspect [FILE]");
    std::filesystem::path file;
    if (args.size() == 2) {
        file = args[1];
    } else {
        StderrLog log(false);
        DataDirectoryResult dir = resolveDataDirectory(dataDir, log);
        if (!dir) {
            std::cerr << "coinpusher: " << dir.error << "\n";
            return 1;
        }
        file = dir.path / "gameSave.dat";
    }
    return runSaveInspect(file, std::cout, std::cerr);
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);

    // The tools take the words after their name as they are; a --data-dir may come first.
    std::optional<std::string> toolDataDir;
    std::size_t first = 0;
    if (words.size() >= 2 && words[0] == "--data-dir") {
        toolDataDir = words[1];
        first = 2;
    }
    if (first < words.size() && (words[first] == "prefs" || words[first] == "save")) {
        std::vector<std::string> rest(words.begin() + static_cast<long>(first) + 1, words.end());
        return words[first] == "prefs" ? runPrefsCommand(rest, toolDataDir)
                                       : runSaveCommand(rest, toolDataDir);
    }

    if (!words.empty() && words[0] == "balance")
        return runBalanceCommand({words.begin() + 1, words.end()}, std::cout, std::cerr);

    CLI::App app{
        "A crypto-currency coin pusher. Plays in a window; --headless runs the same game without one.",
        "coinpusher"};
    app.footer(
        "Tools:\n  coinpusher prefs list | get KEY | set KEY int|float|text VALUE | unset KEY\n"
        "  coinpusher save inspect [FILE]\n"
        "  coinpusher balance [--scene N] [--seeds A-B] [--seconds S] [--jobs J] [--out DIR]");
    bool headless = false, autoplay = false, stats = false, fullscreen = false;
    double seconds = -1;
    std::optional<std::uint64_t> seed;
    int scene = kBoardOneScene;
    bool sceneGiven = false;
    std::optional<std::string> dataDir, report, window, screenshot;
    float tapsPerSecond = 2.0f;
    std::vector<std::string> presses;
    app.add_flag("--headless", headless, "Run without a window and print a report");
    app.add_option("--seconds", seconds, "Seconds to run (headless: required; window: with --screenshot)")
        ->check(CLI::Range(0.0, 1e7));
    app.add_option("--seed", seed, "Seed of the shared random generator");
    auto* sceneOption = app.add_option("--scene", scene, "Scene number to open (0 splash, 1 board)");
    app.add_option("--data-dir", dataDir, "Directory of the preference store and the board snapshot");
    app.add_option("--report", report, "Report format: json")->check(CLI::IsMember({"json"}));
    app.add_flag("--autoplay", autoplay, "Press the tap zone at random points as a player would");
    app.add_option("--taps-per-second", tapsPerSecond, "Autoplay presses per second")
        ->check(CLI::Range(0.1, 60.0));
    app.add_option("--press", presses, "Press the control with this object name at a moment: NAME@SECONDS");
    app.add_option("--window", window, "Window size WxH (default 540x960)");
    app.add_flag("--fullscreen", fullscreen, "Start in full screen (F11 toggles)");
    app.add_option("--screenshot", screenshot, "Run --seconds in the window, write a PNG of it and exit");
    app.add_flag("--stats", stats, "Print frame time, draw calls and piece count once a second");
    // --- session recording and replay ---
    std::optional<std::string> recordFile, replayFile;
    app.add_option("--record", recordFile,
                   "Window: write every press with its frame, and the frame times, to FILE");
    app.add_option("--replay", replayFile,
                   "Play a --record FILE back (headless or in the window) to its state_hash");
    // --- end of session recording and replay ---
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        return usageError(what.empty() ? "bad arguments" : what);
    }
    sceneGiven = sceneOption->count() > 0;

    std::vector<PressAt> pressList;
    for (const std::string& p : presses) {
        auto parsed = parsePress(p);
        if (!parsed) return usageError("--press takes NAME@SECONDS, got '" + p + "'");
        pressList.push_back(*parsed);
    }
    int sceneCount = static_cast<int>(gameScenes().size());
    if (scene < 0 || scene >= sceneCount)
        return usageError("--scene must be between 0 and " + std::to_string(sceneCount - 1));
    if (headless && seconds < 0 && !replayFile) return usageError("--headless needs --seconds S");
    if (headless && (window || screenshot || fullscreen || stats))
        return usageError("--window, --screenshot, --fullscreen and --stats need the window");
    if (!headless && report) return usageError("--report goes with --headless");
    if (screenshot && seconds < 0) return usageError("--screenshot needs --seconds S");
    std::optional<std::pair<int, int>> size;
    if (window) {
        size = parseSize(*window);
        if (!size) return usageError("--window takes WxH, for example 540x960");
    }

    SessionTape tape;  // --record / --replay
    if (std::string e = tape.prepare(recordFile, replayFile, headless, seed, scene, sceneGiven); !e.empty())
        return usageError(e);

    RuntimeOptions runtimeOptions;
    runtimeOptions.dataDir = dataDir;
    runtimeOptions.seed = seed;
    runtimeOptions.quietLog = headless;
    std::string error;
    auto runtime = GameRuntime::create(runtimeOptions, error);
    if (!runtime) {
        std::cerr << "coinpusher: " << error << "\n";
        return 1;
    }
    Engine& engine = runtime->engine();

    if (headless) {
        HeadlessOptions options;
        options.seconds = seconds;
        options.scene = scene;
        options.autoplay = autoplay;
        options.autoplaySeed = seed.value_or(1);
        options.tapsPerSecond = tapsPerSecond;
        options.presses = pressList;
        tape.applyScreen(engine);
        engine.openScene(scene);
        const auto pump = [&](float dt) { runtime->pumpClients(dt); };
        HeadlessResult result =
            tape.replaying() ? tape.playHeadless(engine, pump) : runHeadless(engine, options, pump);
        nlohmann::json j = makeReport(engine, result);
        if (auto same = tape.reachedRecordedEnd(j.value("state_hash", "")))
            j["replay_matches_recording"] = *same;
        if (report)
            std::cout << j.dump(2) << "\n";
        else
            std::cout << summarize(j);
        return 0;
    }

    WindowOptions options;
    if (size) {
        options.width = size->first;
        options.height = size->second;
    }
    options.fullscreen = fullscreen;
    options.stats = stats;
    if (screenshot) {
        options.screenshotPath = *screenshot;
        options.screenshotSeconds = static_cast<float>(seconds);
    }
    // The window starts at the splash unless a scene was asked for.
    int firstScene = sceneGiven ? scene : kSplashScene;
    auto autoplayer = std::make_shared<Autoplay>(tapsPerSecond, seed.value_or(1));
    std::vector<bool> done(pressList.size(), false);
    options.beforeFrame = [&, autoplayer](Engine& e, float dt) {
        runtime->pumpClients(dt);
        if (autoplay) autoplayer->beforeFrame(e, dt);
        if (Scene* s = e.scene())
            for (std::size_t i = 0; i < pressList.size(); ++i)
                if (!done[i] && e.time().unscaledTime >= pressList[i].seconds) {
                    pressButton(*s, pressList[i].name);
                    done[i] = true;
                }
    };
    if (!tape.attachWindow(
            engine, options, [&](float dt) { runtime->pumpClients(dt); },
            [&] { engine.services().app->quit(); }, error))
        return usageError(error);
    GameWindow gameWindow(engine, options);
    switch (gameWindow.open()) {
        case GameWindow::OpenResult::Ok:
            break;
        case GameWindow::OpenResult::NoDisplay:
            std::cerr << "coinpusher: no display to open a window on (" << gameWindow.error()
                      << "); run with --headless --seconds S to play without one\n";
            return kWindowNoDisplay;
        case GameWindow::OpenResult::NoContext:
            std::cerr << "coinpusher: " << gameWindow.error() << "\n";
            return kWindowFailed;
    }
    // The screen's shape is known now, so the camera of the first scene can place itself.
    engine.openScene(firstScene);
    const int windowExit = gameWindow.run();
    std::cout << tape.finishWindow(engine);
    return windowExit;
}

}  // namespace cp
