// What a frame of the real window costs on the machine it runs on: fixed board scenes restored from
// the snapshots in bench/data (the empty board, the primed board, natural piles of 300 and 1,000
// pieces), drawn at 540 × 960 and 1080 × 1920 with the GPU waited for at the end of every frame.
// Each case runs in a process of its own, so its resident memory is its own.
//
//   xvfb-run -a -s "-screen 0 1200x2000x24" env LP_NUM_THREADS=2 build/release/bench_render_frame
//   bench_render_frame --case pile300 --size 540x960 [--frames 200]   one case
//   bench_render_frame --view-scale 0.75 | auto                       the same cases at a view scale,
//       or at the one the governor settles on from the measured frames (then timed there)
//   bench_render_frame --aa off | msaa | fxaa                         edges smoothed another way than
//       the game's own choice (auto)
//   bench_render_frame --make-snapshots bench/data                    rebuilds the snapshots
//
// Without a display it uses SDL's offscreen driver. The scenes stay as they are: add new ones beside.

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/runtime.hpp"
#include "board/pusher.hpp"
#include "persistence/game_data.hpp"
#include "persistence/save_manager.hpp"
#include "platform/physics.hpp"
#include "platform/services.hpp"
#include "render/view_scale.hpp"
#include "render/window.hpp"
#include "scenes/board.hpp"
#include "scenes/board_recipes.hpp"
#include "scenes/catalogue.hpp"

extern char** environ;

namespace cp {
namespace {

namespace fs = std::filesystem;

const char* const kScenes[] = {"empty", "normal", "pile300", "pile1000"};
const char* const kSizes[] = {"540x960", "1080x1920"};

fs::path defaultDataDir() {
    // Next to this file when the build kept an absolute path, else from the repository's root.
    fs::path here = fs::path(__FILE__).parent_path() / "data";
    if (here.is_absolute() && fs::is_directory(here)) return here;
    return "bench/data";
}

/// CPU time of the whole process, every thread (llvmpipe's rasterizer threads included).
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

/// Resident memory by where it lives (from /proc/self/smaps): the heap, each library's code and
/// data, anonymous mappings (the driver's buffers, thread stacks), for `--memory`.
void printMemoryBreakdown() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line, name;
    std::vector<std::pair<std::string, long>> byName;
    auto add = [&byName](const std::string& key, long kib) {
        for (auto& [k, v] : byName)
            if (k == key) {
                v += kib;
                return;
            }
        byName.emplace_back(key, kib);
    };
    while (std::getline(smaps, line)) {
        // A mapping's header: "start-end perms offset dev inode [path]".
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, path;
            fields >> range >> perms >> offset >> device >> inode >> path;
            name = path.empty() ? "[anonymous]" : fs::path(path).filename().string();
        } else if (line.rfind("Rss:", 0) == 0) {
            add(name, std::atol(line.c_str() + 4));
        }
    }
    std::sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
#ifdef __GLIBC__
    const struct mallinfo2 heap = mallinfo2();
    std::printf("    heap: %.1f MB in use, %.1f MB free but kept (main arena and threads' arenas)\n",
                static_cast<double>(heap.uordblks) / 1048576.0,
                static_cast<double>(heap.fordblks) / 1048576.0);
#endif
    for (const auto& [key, kib] : byName)
        if (kib >= 1024) std::printf("    %8.1f MB  %s\n", static_cast<double>(kib) / 1024.0, key.c_str());
}

bool writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::size_t pieceCount(const GameData& d) {
    return d.goCoinTag.size() + d.goPrizeTag.size();
}

fs::path freshDataDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("coinpusher-bench-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// ---------------------------------------------------------------------------------------------
// Snapshots: the primed board after two seconds of play, and piles dropped on a board whose
// pusher stands still (a moving one would shove a pile of 1,000 off the edge) and left to settle.

void step(Engine& engine, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) engine.frame(1.0f / 60);
}

/// Keeps the `count` lowest pieces, as if the rest had not been dropped yet.
GameData keepLowest(const GameData& d, std::size_t count) {
    struct Piece {
        bool prize;
        std::size_t at;
        float y;
    };
    std::vector<Piece> all;
    // Only what lies on the board: a piece in a pit or falling is on its way out.
    const BoardLayout& L = boardRecipe(kBoardOneScene)->layout;
    auto add = [&](bool prize, std::size_t i, const std::string& pos) {
        Vec3 p = SaveManagerScript::Vector3FromString(pos);
        if (p.y > -0.05f && p.x > L.groundBackX && p.x < L.groundFrontX && std::fabs(p.z) < L.halfWidth)
            all.push_back({prize, i, p.y});
    };
    for (std::size_t i = 0; i < d.goCoinTag.size(); ++i) add(false, i, d.goCoinPos[i]);
    for (std::size_t i = 0; i < d.goPrizeTag.size(); ++i) add(true, i, d.goPrizePos[i]);
    std::stable_sort(all.begin(), all.end(), [](const Piece& a, const Piece& b) { return a.y < b.y; });
    all.resize(std::min(count, all.size()));
    GameData out;
    out.coin = d.coin;
    out.xp = d.xp;
    for (const Piece& p : all) {
        if (p.prize) {
            out.goPrizeTag.push_back(d.goPrizeTag[p.at]);
            out.goPrizePos.push_back(d.goPrizePos[p.at]);
            out.goPrizeRot.push_back(d.goPrizeRot[p.at]);
        } else {
            out.goCoinTag.push_back(d.goCoinTag[p.at]);
            out.goCoinPos.push_back(d.goCoinPos[p.at]);
            out.goCoinRot.push_back(d.goCoinRot[p.at]);
        }
    }
    return out;
}

int makeSnapshots(const fs::path& out) {
    fs::create_directories(out);
    GameData empty;
    empty.coin = 100;
    if (!writeBytes(out / "empty.dat", writeGameData(empty))) return 1;

    for (int target : {0, 300, 1000}) {
        RuntimeOptions options;
        options.dataDir = freshDataDir("make").string();
        options.seed = 20261223;
        options.quietLog = true;
        auto created = GameRuntime::create(options);
        if (!created) {
            std::fprintf(stderr, "bench_render_frame: %s\n", created.message().c_str());
            return 1;
        }
        std::unique_ptr<GameRuntime> runtime = std::move(created).value();
        Engine& engine = runtime->engine();
        engine.openScene(kBoardOneScene);
        engine.frame(1.0f / 60);
        Scene& scene = *engine.scene();
        // A first play waits for its welcome panel to be closed.
        scene.mutableTime().timeScale = 1;
        step(engine, 2);
        auto* save = scene.findComponent<SaveManagerScript>();
        if (!save) return 1;
        const char* name = "normal.dat";
        if (target > 0) {
            name = target == 300 ? "pile300.dat" : "pile1000.dat";
            for (PusherScript* p : scene.findComponents<PusherScript>()) p->enabled = false;
            // Boards at the front and sides hold the pile while it settles; the snapshot keeps only
            // the pieces, so the boards go with the generator.
            const BoardLayout& B = boardRecipe(kBoardOneScene)->layout;
            auto fence = [&scene](Vec3 at, Vec3 size) {
                GameObject& f = scene.createObject("Fence");
                f.setPosition(at);
                f.addComponent<Collider>(ColliderShape::Box, size);
            };
            fence({B.groundFrontX + 0.2f, 2, 0}, {0.4f, 4, 2 * B.halfWidth + 1});
            fence({0, 2, -B.halfWidth - 0.2f}, {30, 4, 0.4f});
            fence({0, 2, B.halfWidth + 0.2f}, {30, 4, 0.4f});
            const Catalogue catalogue = makeCatalogue();
            const BoardLayout& L = boardRecipe(kBoardOneScene)->layout;
            std::mt19937 random(static_cast<unsigned>(target));
            std::uniform_real_distribution<float> x(L.pusherMaxX, L.groundFrontX - 1.2f);
            std::uniform_real_distribution<float> z(-L.halfWidth + 0.6f, L.halfWidth - 0.6f);
            std::uniform_real_distribution<float> angle(0, 360);
            const char* mix[] = {"CoinStandard", "CoinStandard", "DogeCoin",     "CoinStandard",
                                 "BlackCoin",    "LiteCoin",     "CoinStandard", "Dash"};
            int dropped = 0;
            for (int round = 0; round < 60 && pieceCount(save->snapshot()) < static_cast<std::size_t>(target);
                 ++round) {
                for (int i = 0; i < 40; ++i, ++dropped) {
                    TemplateRef tpl;
                    if (dropped % 15 == 14) {
                        tpl =
                            catalogue.prizes[static_cast<std::size_t>(dropped / 15) % catalogue.prizes.size()]
                                .second;
                    } else {
                        for (auto& [kind, t] : catalogue.coins)
                            if (kind.tag == mix[dropped % 8]) tpl = t;
                    }
                    scene.instantiate(*tpl, {x(random), 2.5f + 0.1f * static_cast<float>(i), z(random)},
                                      Quat::fromEuler({angle(random), angle(random), 0}));
                }
                step(engine, 0.6f);
            }
            step(engine, 3);
        }
        GameData data = save->snapshot();
        if (target > 0) data = keepLowest(data, static_cast<std::size_t>(target));
        if (!writeBytes(out / name, writeGameData(data))) return 1;
        std::printf("%s: %zu pieces\n", name, pieceCount(data));
        fs::remove_all(*options.dataDir);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

struct CaseResult {
    double medianMs = 0, p95Ms = 0, frameMs = 0, sceneMs = 0, cpuMs = 0;
    int drawCalls = 0, pieces = 0;
    long long triangles = 0;
    long rssKiB = 0;
};

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

bool gShadows = true;
// How edges are smoothed: the game's default unless --aa says otherwise.
Antialiasing gAntialiasing = WindowOptions{}.antialiasing;
bool gMemory = false;
// The view scale the cases are drawn at: empty for 1 as ever, a number, or auto.
std::string gViewScale;

/// Frames the scale must stand still to count as settled: longer than the governor waits before a
/// step up, so one would have come.
constexpr int kSettledFrames = 200;
constexpr int kMaxGovernedFrames = 1500;

int runCase(const fs::path& dataDir, const std::string& sceneName, int width, int height, int frames,
            const std::string& screenshot) {
    const fs::path snapshot = dataDir / (sceneName + ".dat");
    if (!fs::is_regular_file(snapshot)) {
        std::fprintf(stderr, "bench_render_frame: no snapshot %s\n", snapshot.c_str());
        return 1;
    }
    const fs::path dir = freshDataDir(sceneName);
    fs::copy_file(snapshot, dir / SaveManagerScript::kSnapshotFileName);
    RuntimeOptions options;
    options.dataDir = dir.string();
    options.seed = 7;
    options.quietLog = true;
    auto created = GameRuntime::create(options);
    if (!created) {
        std::fprintf(stderr, "bench_render_frame: %s\n", created.message().c_str());
        return 1;
    }
    std::unique_ptr<GameRuntime> runtime = std::move(created).value();
    Engine& engine = runtime->engine();
    // A returning player: the board comes from the snapshot.
    engine.services().prefs().setInt("firstPlay", 1);
    engine.services().prefs().setInt("level", 1);

    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowOptions wo;
    wo.width = width;
    wo.height = height;
    wo.resizable = false;
    wo.sound = false;
    wo.finishFrames = true;
    wo.shadows = gShadows;
    wo.antialiasing = gAntialiasing;
    if (!gViewScale.empty() && gViewScale != "auto")
        wo.viewScale = static_cast<float>(std::atof(gViewScale.c_str()));
    GameWindow window(engine, wo);
    if (window.open() != GameWindow::OpenResult::Ok) {
        std::fprintf(stderr, "bench_render_frame: no window: %s\n", window.error().c_str());
        return 1;
    }
    engine.openScene(kBoardOneScene);
    // Load, then freeze the scene: every frame draws the same picture.
    for (int i = 0; i < 3; ++i) window.frame(1.0f / 60);
    engine.scene()->mutableTime().timeScale = 0;
    for (int i = 0; i < 30; ++i) window.frame(1.0f / 60);

    // With auto, the governor picks the scale from the same measure the frames are timed by, until
    // it stands still; the case is then timed at that scale with the governor still running.
    ViewScaleGovernor::Settings governorSettings;
    governorSettings.floor = viewScaleFloor(window.drawableWidth(), window.drawableHeight());
    ViewScaleGovernor governor(governorSettings);
    const bool governed = gViewScale == "auto";
    const auto govern = [&] {
        const FrameStats& f = window.lastFrame();
        window.renderer().setViewScale(governor.addFrame(f.drawSeconds + f.engineSeconds));
    };
    int governedFrames = 0;
    if (governed) {
        while (governedFrames < kMaxGovernedFrames && governor.framesAtScale() < kSettledFrames) {
            if (!window.frame(1.0f / 60)) return 1;
            govern();
            ++governedFrames;
        }
    }
    const int settledChanges = governor.changes();

    std::vector<double> draw, whole, scenePart;
    const double cpuStart = processCpuSeconds();
    for (int i = 0; i < frames; ++i) {
        if (!window.frame(1.0f / 60)) return 1;
        if (governed) govern();
        draw.push_back(window.lastFrame().drawSeconds * 1000.0);
        scenePart.push_back(window.lastFrame().sceneSeconds * 1000.0);
        whole.push_back((window.lastFrame().drawSeconds + window.lastFrame().engineSeconds) * 1000.0);
    }
    const double cpuPerFrame = (processCpuSeconds() - cpuStart) / frames * 1000.0;
    CaseResult r;
    r.cpuMs = cpuPerFrame;
    r.medianMs = percentile(draw, 0.5);
    r.p95Ms = percentile(draw, 0.95);
    r.frameMs = percentile(whole, 0.5);
    r.sceneMs = percentile(scenePart, 0.5);
    r.drawCalls = window.lastFrame().drawCalls;
    r.pieces = window.lastFrame().pieces;
    r.triangles = window.lastFrame().triangles;
    r.rssKiB = residentKiB();
    if (!screenshot.empty())
        if (const Status s = window.saveScreenshot(screenshot); !s)
            std::fprintf(stderr, "bench_render_frame: %s\n", s.message().c_str());
    std::printf("%-9s %5dx%-5d %8.2f %8.2f %8.2f %9.2f %8.2f %6d %9lld %7d %8.1f", sceneName.c_str(), width,
                height, r.medianMs, r.p95Ms, r.sceneMs, r.frameMs, r.cpuMs, r.drawCalls, r.triangles,
                r.pieces, static_cast<double>(r.rssKiB) / 1024.0);
    if (!gViewScale.empty())
        std::printf("  scale %.3f (%dx%d)", window.lastFrame().viewScale, window.lastFrame().viewWidth,
                    window.lastFrame().viewHeight);
    if (governed)
        std::printf(" settled after %d frames, %d changes, %d more while timed", governedFrames,
                    settledChanges, governor.changes() - settledChanges);
    std::printf("\n");
    if (gMemory) printMemoryBreakdown();
    std::fflush(stdout);
    window.closeRequested();
    fs::remove_all(dir);
    return 0;
}

int runAll(const char* self, const fs::path& dataDir, int frames) {
    std::printf("%-9s %11s %8s %8s %8s %9s %8s %6s %9s %7s %8s\n", "scene", "size", "draw ms", "p95 ms",
                "3D ms", "frame ms", "CPU ms", "calls", "triangles", "drawn", "RSS MB");
    std::fflush(stdout);
    int failures = 0;
    for (const char* size : kSizes)
        for (const char* scene : kScenes) {
            const std::string framesText = std::to_string(frames);
            const std::string data = dataDir.string();
            const char* argv[] = {
                self,     "--case",     scene,   "--size", size,   "--frames", framesText.c_str(),
                "--data", data.c_str(), nullptr, nullptr,  nullptr};
            if (!gViewScale.empty()) {
                argv[9] = "--view-scale";
                argv[10] = gViewScale.c_str();
            }
            const char* aa = gAntialiasing == Antialiasing::Off    ? "off"
                             : gAntialiasing == Antialiasing::Msaa ? "msaa"
                             : gAntialiasing == Antialiasing::Fxaa ? "fxaa"
                                                                   : "auto";
            const char* withAa[] = {
                self,     "--case",     scene,  "--size", size,    "--frames", framesText.c_str(),
                "--data", data.c_str(), "--aa", aa,       argv[9], argv[10],   nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(withAa), environ) !=
                0) {
                ++failures;
                continue;
            }
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
        }
    std::printf(
        "draw ms: 3D view, GUI and the wait for the GPU (median, 95th percentile); 3D ms: the main "
        "thread's time to send the 3D view (the GPU works on it meanwhile); frame ms adds the engine's "
        "step (physics frozen); CPU ms: CPU time of every thread per frame\n");
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace cp

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    fs::path data = cp::defaultDataDir();
    std::string sceneName, size = "540x960", screenshot;
    int frames = 200;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--make-snapshots") return cp::makeSnapshots(next());
        if (a == "--case")
            sceneName = next();
        else if (a == "--size")
            size = next();
        else if (a == "--frames")
            frames = std::max(1, std::atoi(next().c_str()));
        else if (a == "--data")
            data = next();
        else if (a == "--screenshot")
            screenshot = next();
        else if (a == "--no-shadows")
            cp::gShadows = false;
        else if (a == "--memory")
            cp::gMemory = true;
        else if (a == "--aa") {
            const std::string mode = next();
            if (mode == "auto")
                cp::gAntialiasing = cp::Antialiasing::Auto;
            else if (mode == "off")
                cp::gAntialiasing = cp::Antialiasing::Off;
            else if (mode == "msaa")
                cp::gAntialiasing = cp::Antialiasing::Msaa;
            else if (mode == "fxaa")
                cp::gAntialiasing = cp::Antialiasing::Fxaa;
            else {
                std::fprintf(stderr, "bench_render_frame: --aa takes auto, off, msaa or fxaa\n");
                return 2;
            }
        } else if (a == "--view-scale") {
            cp::gViewScale = next();
            char* end = nullptr;
            const double f = std::strtod(cp::gViewScale.c_str(), &end);
            if (cp::gViewScale != "auto" && (end == cp::gViewScale.c_str() || *end ||
                                             !(f >= cp::kMinViewScale && f <= cp::kMaxViewScale))) {
                std::fprintf(stderr,
                             "bench_render_frame: --view-scale takes auto or a number from 0.5 to 1\n");
                return 2;
            }
        } else {
            std::fprintf(stderr,
                         "usage: bench_render_frame [--frames N] [--data DIR] [--case SCENE --size WxH "
                         "[--screenshot PNG] [--memory] [--no-shadows]] [--view-scale auto|F] [--aa "
                         "auto|off|msaa|fxaa] | "
                         "--make-snapshots DIR\n");
            return 2;
        }
    }
    if (sceneName.empty()) return cp::runAll(argv[0], data, frames);
    int w = 0, h = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2 || w < 64 || h < 64) {
        std::fprintf(stderr, "bench_render_frame: --size takes WxH\n");
        return 2;
    }
    return cp::runCase(data, sceneName, w, h, frames, screenshot);
}
