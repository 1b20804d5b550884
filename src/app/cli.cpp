/*
 * Turns the command line into one run: CLI11 parses the words, then either a subcommand's action
 * runs, the controls are listed, or the game is played headless or in a window. The game's option
 * values stay text while parsing and are checked afterwards, before a data directory or window is
 * opened, so that a refusal can quote what was typed. Each subcommand's declaration returns an
 * action that reads what the parser filled in later, so an action must run after a successful
 * parse. For the game, the checked options and a prepared session tape go to one function that
 * readies the data directory, creates the runtime and drives the engine. Refusals are one line on
 * stderr, and every outcome comes back as the exit status.
 */
#include "app/cli.hpp"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/balance.hpp"
#include "app/build_info.hpp"
#include "app/controls.hpp"
#include "app/headless.hpp"
#include "app/numbers.hpp"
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
// Set in runGame just before the window is opened and not cleared afterwards, so it records an
// attempt, not a window that is still up.
std::atomic<bool> windowOpened{false};
}  // namespace

bool windowWasOpened() {
    return windowOpened.load();
}

// CLI11 names the option first: "--seconds: At Most 1 required but received 2".
std::string explainParseError(const CLI::ParseError& e) {
    std::string what = e.what();
    // For "--seconds: At Most 1 required but received 2" the colon is at index 9, so the option is
    // "--seconds" and the rest starts at "At Most". rfind with position 0 is a starts-with test: a
    // message that has a colon but does not begin with an option leaves `option` empty and falls
    // through to the general wording.
    const auto colon = what.find(": ");
    const std::string option =
        colon != std::string::npos && what.rfind("--", 0) == 0 ? what.substr(0, colon) : "";
    if (!option.empty()) {
        const std::string rest = what.substr(colon + 2);
        // This test has to come before the next one: "At Most 1 required" also contains
        // "required", so in the other order a repeated option would be reported as lacking a
        // value.
        if (rest.find("At Most") != std::string::npos)
            return option + " is given more than once; give it once";
        if (rest.find("missing") != std::string::npos || rest.find("required") != std::string::npos)
            return option + " needs a value";
    }
    if (what.find("is required") != std::string::npos || what.find("required") != std::string::npos)
        return "a required value is missing: " + what;
    return what.empty() ? "the command line could not be read" : what;
}

std::string refuseUnknownWord(const std::vector<std::string>& args, const std::vector<std::string>& extras,
                              const std::vector<std::string>& names) {
    // Walks the words in the order they were typed, so the refusal names the first unclaimed one
    // whatever the order of `extras`. An empty result means there is nothing to refuse; the return
    // after the loop covers extras that match no word of `args`.
    for (const std::string& word : args) {
        if (std::find(extras.begin(), extras.end(), word) == extras.end()) continue;
        if (word.empty() || word[0] != '-') return "unexpected argument " + quotedForTerminal(word);
        std::string what = "unknown option " + quotedForTerminal(word);
        auto close = closestNames(word, names, 1);
        // A word with a single dash gets a second try with another dash in front, so "-seconds" is
        // also compared as "--seconds". A lone "-" and words that already have two dashes are not
        // retried.
        if (close.empty() && word.size() > 1 && word[1] != '-') close = closestNames("-" + word, names, 1);
        return what + (close.empty() ? "" : "; did you mean " + close.front() + "?");
    }
    return extras.empty() ? "" : "unexpected argument " + quotedForTerminal(extras.front());
}

// Prints the refusal and returns the status, so callers can write `return usageError(...)`. The
// command path shapes the hint: an empty one gives "(see coinpusher --help)", and "prefs set"
// gives "(see coinpusher prefs set --help)".
int usageError(const std::string& command, const std::string& what) {
    std::cerr << "coinpusher: " << what << " (see coinpusher " << (command.empty() ? "" : command + " ")
              << "--help)\n";
    return kUsageError;
}

namespace {

constexpr const char* kGlobalGroup = "Options of every command";
constexpr const char* kGameGroup = "Game options";
constexpr const char* kGlobalFooter =
    "--data-dir, --seed and --verbose may also come before or after any command's name.";

std::string inQuotes(const std::string& text) {
    return quotedForTerminal(text);
}

/// "a, b or c".
std::string joinWords(const std::vector<std::string>& words, const char* last) {
    std::string out;
    // The separator is put before each word: nothing before the first, `last` before the final
    // one, a comma otherwise. With "or", two words give "a or b", a single word stands alone, and
    // an empty list gives an empty string.
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? std::string(" ") + last + " " : ", ") + words[i];
    return out;
}

// --- sizes ---------------------------------------------------------------------------------------

std::optional<std::pair<int, int>> parseSize(const std::string& text) {
    // Splits at the first x of either case, so "540x960" gives 540 and 960, and whatever follows
    // that x has to be a whole number by itself. Both sides must lie in 160 to 16384, ends
    // included; the message in checkGame repeats these bounds and has to change with them.
    auto x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    auto w = parseWholeNumber<int>(text.substr(0, x));
    auto h = parseWholeNumber<int>(text.substr(x + 1));
    if (!w || !h || *w < 160 || *h < 160 || *w > 16384 || *h > 16384) return std::nullopt;
    return std::make_pair(*w, *h);
}

// --- logs and the data directory -----------------------------------------------------------------

std::unique_ptr<StderrLog> makeLog(const GlobalOptions& globals) {
    auto log = std::make_unique<StderrLog>(globals.verbose);
    log->setShowDebug(globals.verbose);
    return log;
}

/// The data directory, created when missing; one line and nullopt when it cannot be used.
std::optional<std::filesystem::path> openDataDirectory(const GlobalOptions& globals, Log& log,
                                                       bool forWriting = true) {
    // The resolver logs into this holder instead of straight to the log. It is released once the
    // outcome is known, with the result's own message, and before that message is printed below.
    HeldWarningsLog held(log);
    Result<std::filesystem::path> dir = forWriting ? resolveDataDirectory(globals.dataDir, held)
                                                   : resolveReadableDataDirectory(globals.dataDir, held);
    held.release(dir.message());
    if (!dir) {
        std::cerr << "coinpusher: " << dir.message() << "\n";
        return std::nullopt;
    }
    // Moves the path out of the result, which is why this is the last use of `dir`.
    return std::move(dir).value();
}

/// A directory made for one command and removed after it: a replay's data directory (unless
/// --data-dir names one), or a copy of a store to read.
class ScratchDataDirectory {
  public:
    /// Makes the directory; nullopt with a line on stderr when the system's temporary directory
    /// cannot take it.
    static std::optional<ScratchDataDirectory> make(const char* name = "coinpusher-replay-XXXXXX") {
        // The error code must be tested before mkdtemp runs: when there is no temporary directory
        // the returned path is empty and the pattern would be a bare relative name, creating the
        // directory wherever the program happens to stand. mkdtemp overwrites the trailing XXXXXX
        // in place, so `name` has to end in six X's and `pattern` holds the real path afterwards.
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / name).string();
        if (ec || !mkdtemp(pattern.data())) {
            std::cerr << "coinpusher: cannot make a temporary directory like " << pattern
                      << "; give a data directory with --data-dir DIR\n";
            return std::nullopt;
        }
        return ScratchDataDirectory(pattern);
    }
    // Exactly one object may own the directory. exchange leaves the source with an empty path,
    // which its destructor skips; a plain move leaves the source path unspecified, and the
    // directory could then be deleted while the new owner still uses it.
    ScratchDataDirectory(ScratchDataDirectory&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    ScratchDataDirectory& operator=(ScratchDataDirectory&&) = delete;
    // Deletes the directory with everything in it. The error_code overload is used so that a
    // failed removal is dropped instead of throwing out of a destructor.
    ~ScratchDataDirectory() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    // Private because an object made from a path deletes that path later; `make` passes in nothing
    // but a directory it has just created.
    explicit ScratchDataDirectory(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

/// Whether the store at `file` can be opened for writing where it is (a missing one can be made).
bool writableInPlace(const std::filesystem::path& file) {
    std::error_code ec;
    // SQLite creates its journal or log files beside the database, so write permission on the file
    // alone is not enough: the directory must allow writing and searching too. A directory that
    // does not exist fails here as well and gives false.
    if (::access(file.parent_path().c_str(), W_OK | X_OK) != 0) return false;
    return !std::filesystem::exists(file, ec) || ::access(file.c_str(), W_OK) == 0;
}

/// Copies the store and its write-ahead log, when there is one, into `dir`.
Status copyStore(const std::filesystem::path& file, const std::filesystem::path& dir) {
    // In write-ahead mode, committed changes may still be in the -wal file, so a copy of the
    // database alone could show old values. SQLite finds that log by the database's name, hence
    // both copies keep their file names. A file that is absent is skipped, so with no store at all
    // this succeeds and leaves `dir` empty.
    for (const char* suffix : {"", "-wal"}) {
        const std::filesystem::path from = file.string() + suffix;
        std::error_code ec;
        if (!std::filesystem::exists(from, ec)) continue;
        const std::filesystem::path to = dir / from.filename();
        std::filesystem::copy_file(from, to, ec);
        if (ec) return Status::failure("cannot read " + from.string() + ": " + ec.message());
        // The copy keeps the original's read-only mode, which the store would refuse.
        std::filesystem::permissions(
            to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    }
    return Status::ok();
}

// --- prefs ---------------------------------------------------------------------------------------

CommandAction declarePrefs(CLI::App& prefs) {
    prefs.description("Read and edit the preference store (prefs.sqlite3 in the data directory).");
    prefs.require_subcommand(1);
    prefs.footer("Example:\n  coinpusher prefs set level int 3\n\n" + std::string(kGlobalFooter));
    // Shared between the parse callbacks, which fill it, and the returned action, which reads it;
    // both outlive this function. For `prefs set level int 3` it ends up as {"set", "level",
    // "int", "3"}.
    auto words = std::make_shared<std::vector<std::string>>();

    struct Verb {
        const char* name;
        const char* description;
        std::vector<std::pair<const char*, const char*>> positionals;
        const char* example;
    };
    // This table gives each verb its help and its positionals, but does not give it a meaning: the
    // words are read again by parsePrefsArguments, so a new row needs that function to know the
    // verb too.
    const std::vector<Verb> verbs{
        {"list",
         "Print every key, its type and its value, one a line, sorted by key (tabs, new lines and "
         "backslashes in texts are written as \\t, \\n and \\\\).",
         {},
         "coinpusher prefs list"},
        {"get",
         "Print the value stored under KEY.",
         {{"KEY", "The key, case-sensitive"}},
         "coinpusher prefs get level"},
        {"set",
         "Store VALUE under KEY as an int, a float or a text (a value starting with - follows --).",
         {{"KEY", "The key, case-sensitive"},
          {"TYPE", "int (32-bit), float (32-bit, finite) or text"},
          {"VALUE", "The value"}},
         "coinpusher prefs set Volume float 0.5"},
        {"unset",
         "Remove KEY from the store.",
         {{"KEY", "The key, case-sensitive"}},
         "coinpusher prefs unset firstPlay"},
    };
    for (const Verb& verb : verbs) {
        CLI::App* sub = prefs.add_subcommand(verb.name, verb.description);
        sub->footer(std::string("Example:\n  ") + verb.example + "\n\n" + kGlobalFooter);
        // CLI11 keeps a reference to each string it is to fill, so the vector gets its full size
        // here and must not grow afterwards: a reallocation would leave those references dangling.
        // The callback below holds the shared pointer and so keeps the strings alive until parsing
        // is over.
        auto values = std::make_shared<std::vector<std::string>>(verb.positionals.size());
        for (std::size_t i = 0; i < verb.positionals.size(); ++i)
            sub->add_option(verb.positionals[i].first, (*values)[i], verb.positionals[i].second)->required();
        // Runs when this verb has been parsed, at which point `values` is filled. The assignment
        // replaces earlier content, so the verb is the first word and its positionals follow in
        // the table's order.
        sub->parse_complete_callback([words, values, name = std::string(verb.name)] {
            *words = {name};
            words->insert(words->end(), values->begin(), values->end());
        });
    }
    return [words](const GlobalOptions& globals) {
        auto request = parsePrefsArguments(*words, std::cerr);
        if (!request) return kUsageError;
        // Listing and getting must work for a user without write permission, so these two ask for
        // a readable directory and may go through a copy below. The other requests need the store
        // itself to be writable.
        const bool onlyReads =
            request->kind == PrefsRequest::Kind::List || request->kind == PrefsRequest::Kind::Get;
        auto log = makeLog(globals);
        auto dir = openDataDirectory(globals, *log, !onlyReads);
        if (!dir) return kFailure;
        std::filesystem::path file = *dir / SqlitePreferenceStore::kFileName;
        // The store opens for writing; a store the user may only read is read through a copy, so
        // looking never needs, or makes, a change to it.
        const bool throughCopy = onlyReads && !writableInPlace(file);
        // Declared before the store on purpose: locals are destroyed in reverse order, so the
        // store is closed before the temporary directory is removed from under it.
        const std::optional<ScratchDataDirectory> copy =
            throughCopy ? ScratchDataDirectory::make("coinpusher-prefs-XXXXXX") : std::nullopt;
        if (throughCopy) {
            // Nothing is printed here because `make` has already written its line to stderr.
            if (!copy) return kFailure;
            if (Status copied = copyStore(file, copy->path()); !copied) {
                std::cerr << "coinpusher: " << copied.message() << "\n";
                return kFailure;
            }
            // From here on the copy stands in for the original. This may be done because
            // `throughCopy` is true only for requests that read; a write would be lost with the
            // temporary directory.
            file = copy->path() / SqlitePreferenceStore::kFileName;
        }
        HeldWarningsLog held(*log);
        auto store = SqlitePreferenceStore::open(file, *log, &held);
        held.release(store.message());
        if (!store) {
            std::cerr << "coinpusher: " << store.status().messageWithAdvice() << "\n";
            return kFailure;
        }
        return runPrefsRequest(*request, **store, std::cout, std::cerr);
    };
}

// --- save ----------------------------------------------------------------------------------------

CommandAction declareSave(CLI::App& save) {
    save.description("Look at the board snapshot (gameSave.dat in the data directory).");
    save.require_subcommand(1);
    save.footer("Example:\n  coinpusher save inspect\n\n" + std::string(kGlobalFooter));
    // Filled by the parser and read by the action, hence shared. It stays empty when FILE is not
    // given.
    auto file = std::make_shared<std::string>();
    CLI::App* inspect = save.add_subcommand(
        "inspect",
        "Print a board snapshot as JSON: wallet, experience, and every piece's tag, position and "
        "rotation. Exit status 1 when the file is missing or not a usable snapshot.");
    inspect->add_option("FILE", *file, "The snapshot to read (default: gameSave.dat in the data directory)");
    inspect->footer("Example:\n  coinpusher save inspect ~/.local/share/coinpusher/gameSave.dat\n\n" +
                    std::string(kGlobalFooter));
    return [file](const GlobalOptions& globals) {
        std::filesystem::path path = *file;
        // A FILE on the command line is read directly, without resolving a data directory.
        // Otherwise the directory is opened for reading, since inspecting has nothing to write.
        if (path.empty()) {
            auto log = makeLog(globals);
            auto dir = openDataDirectory(globals, *log, false);
            if (!dir) return kFailure;
            path = *dir / "gameSave.dat";
        }
        return runSaveInspect(path, std::cout, std::cerr);
    };
}

// --- balance -------------------------------------------------------------------------------------

CommandAction declareBalance(CLI::App& balance) {
    balance.description(
        "Run seeds of autoplay as separate processes and write a JSON summary, CSV timelines and "
        "gnuplot pictures (coinpusher balance --help lists its options).");
    // The balance tool reads its own options, --help included.
    balance.prefix_command();
    balance.set_help_flag();
    balance.fallthrough(false);
    balance.allow_extras();
    // Captures the CLI::App by reference, which holds because the main app owns it and lives in
    // runCommandLine until the action has returned. The remaining words are read at the call, as
    // there are none yet at declaration.
    return [&balance](const GlobalOptions& globals) {
        return runBalanceCommand(balance.remaining(), globals, std::cout, std::cerr);
    };
}

/// The program's subcommands; one line each.
const std::vector<Subcommand>& subcommands() {
    // runCommandLine uses this list both to declare the commands and to word its refusal of an
    // unknown one, so a new row is enough for a command to appear in both.
    static const std::vector<Subcommand> list{
        {"prefs", declarePrefs},
        {"save", declareSave},
        {"balance", declareBalance},
    };
    return list;
}

// --- the game ------------------------------------------------------------------------------------

/// The game's options, as written; checked after parsing so that errors quote the user's words.
struct GameOptions {
    bool headless = false, autoplay = false, stats = false, fullscreen = false, listControls = false;
    // The optionals keep "not given" apart from any typed value. checkGame needs that to refuse
    // bad combinations, and the replay check needs it to tell which options were given.
    std::optional<std::string> seconds, scene, report, window, screenshot, tapsPerSecond, viewScale;
    std::vector<std::string> presses;
    std::optional<std::string> record, replay;
};

// CLI11 binds to the fields of `o`, so it must outlive the parse. The group is more than a help
// heading: runCommandLine finds the game's options by it and refuses them beside a subcommand, so
// an option declared here without the group would be accepted there and ignored.
void declareGame(CLI::App& app, GameOptions& o) {
    const char* group = kGameGroup;
    app.add_flag("--headless", o.headless, "Run without a window and print a summary (or --report json)")
        ->group(group);
    app.add_option("--seconds", o.seconds,
                   "Seconds to run, counted from the program's start (needed by --headless and --screenshot)")
        ->type_name("S")
        ->group(group);
    app.add_option("--scene", o.scene, "Scene to start on: 0 the splash (default), 1 and up the boards")
        ->type_name("N")
        ->group(group);
    app.add_option("--report", o.report,
                   "Headless report format: json (adds presses, inventory, labels, effects)")
        ->type_name("FORMAT")
        ->group(group);
    app.add_flag("--autoplay", o.autoplay,
                 "Tap the tap zone at random points as a player would; closes the first-play panel first")
        ->group(group);
    app.add_option("--taps-per-second", o.tapsPerSecond, "Autoplay taps per second, 0.1 to 60 (default 2)")
        ->type_name("R")
        ->group(group);
    app.add_option("--press", o.presses,
                   "Press the control named NAME at SECONDS since the program's start (repeatable; the "
                   "splash opens the board after about 3 s); see --list-controls")
        ->type_name("NAME@SECONDS")
        ->group(group);
    app.add_flag("--list-controls", o.listControls,
                 "Print the name of every control --press can press and exit")
        ->group(group);
    app.add_option("--window", o.window, "Window size WxH in screen units (default 540x960)")
        ->type_name("WxH")
        ->group(group);
    app.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 toggles)")->group(group);
    app.add_option("--view-scale", o.viewScale,
                   "Draw the 3D view at F (0.5 to 1) of the window's resolution, or auto (default): lower "
                   "it while the machine cannot hold 60 frames a second (screenshots and replays use 1)")
        ->type_name("auto|F")
        ->group(group);
    app.add_option("--screenshot", o.screenshot,
                   "Run --seconds in the window on fixed 1/60 s frames, write a PNG and exit")
        ->type_name("FILE")
        ->group(group);
    app.add_flag("--stats", o.stats, "Print frame time, draw calls and piece count once a second")
        ->group(group);
    app.add_option("--record", o.record,
                   "Window: write every press with its frame, and the frame times, to FILE")
        ->type_name("FILE")
        ->group(group);
    app.add_option("--replay", o.replay,
                   "Play a --record FILE back (headless or in the window) to its state_hash")
        ->type_name("FILE")
        ->group(group);
}

int listControls() {
    const auto& controls = gameControls();
    // The longest name sets the column width, which needs a pass over all the controls before the
    // first line is printed.
    std::size_t width = 0;
    for (const ControlName& c : controls) width = std::max(width, c.name.size());
    const auto& scenes = gameScenes();
    for (const ControlName& c : controls) {
        // setw applies to the next output alone, so the name is padded and the scenes after it are
        // not. The scene numbers serve below as indexes into gameScenes() without a check, so
        // every number in the control table has to be an existing scene.
        std::cout << std::left << std::setw(static_cast<int>(width)) << c.name << "  scene";
        if (c.scenes.size() > 1) std::cout << "s";
        for (std::size_t i = 0; i < c.scenes.size(); ++i)
            std::cout << (i ? ", " : " ") << c.scenes[i] << " ("
                      << scenes[static_cast<std::size_t>(c.scenes[i])].name << ")";
        std::cout << "\n";
    }
    return 0;
}

/// The checked game options.
struct GameRun {
    bool headless = false;
    // A negative value means --seconds was not given. No typed value can be mistaken for it,
    // because checkGame accepts 0 and up.
    double seconds = -1;
    int scene = kSplashScene;
    float tapsPerSecond = 2.0f;
    // None keeps the default size that WindowOptions has.
    std::optional<std::pair<int, int>> size;
    /// A fixed view scale; none for auto.
    std::optional<float> viewScale;
    std::vector<PressAt> presses;
};

/// Checks everything before anything is opened; returns a usage error's status, or 0.
int checkGame(const GameOptions& o, GameRun& run) {
    // Single values are checked first and combinations last, so `--headless --seconds abc` is
    // refused for "abc" and not for lacking seconds. After a refusal `run` is only partly filled
    // and must not be used.
    auto bad = [](const std::string& what) { return usageError("", what); };
    run.headless = o.headless;
    if (o.seconds) {
        auto s = parseDecimal(*o.seconds);
        if (!s || *s < 0 || *s > 1e7)
            return bad("--seconds takes a number of seconds from 0 to 10000000, got " + inQuotes(*o.seconds));
        run.seconds = *s;
    }
    const int sceneCount = static_cast<int>(gameScenes().size());
    if (o.scene) {
        auto n = parseWholeNumber<int>(*o.scene);
        if (!n || *n < 0 || *n >= sceneCount) return bad(sceneRefusal("--scene", sceneCount, *o.scene));
        run.scene = *n;
    }
    if (o.tapsPerSecond) {
        auto r = parseDecimal(*o.tapsPerSecond);
        if (!r || *r < 0.1 || *r > 60)
            return bad("--taps-per-second takes a number from 0.1 to 60, got " + inQuotes(*o.tapsPerSecond));
        run.tapsPerSecond = static_cast<float>(*r);
    }
    if (o.report && *o.report != "json") return bad("--report takes json, got " + inQuotes(*o.report));
    if (o.window) {
        run.size = parseSize(*o.window);
        if (!run.size)
            return bad("--window takes WxH from 160x160 to 16384x16384, for example 540x960, got " +
                       inQuotes(*o.window));
    }
    // Leaving the option out and writing "auto" both keep run.viewScale empty, which runGame turns
    // into automatic scaling. The refusal spells out 0.5 and 1, so its text has to follow a change
    // of the two constants.
    if (o.viewScale && *o.viewScale != "auto") {
        auto f = parseDecimal(*o.viewScale);
        if (!f || *f < kMinViewScale || *f > kMaxViewScale)
            return bad("--view-scale takes auto or a number from 0.5 to 1, got " + inQuotes(*o.viewScale));
        run.viewScale = static_cast<float>(*f);
    }
    std::vector<std::string> known;
    for (const std::string& p : o.presses) {
        auto parsed = parsePress(p);
        if (!parsed)
            return bad("--press takes NAME@SECONDS, for example CloseInfoButton@4, got " + inQuotes(p));
        // The names are gathered at the first well-formed press and reused for the next ones, so a
        // command line without --press does not build the list.
        if (known.empty())
            for (const ControlName& c : gameControls()) known.push_back(c.name);
        if (std::find(known.begin(), known.end(), parsed->name) == known.end()) {
            std::string what = "--press: the game has no control named " + inQuotes(parsed->name);
            auto close = closestNames(parsed->name, known);
            if (!close.empty()) what += "; did you mean " + joinWords(close, "or") + "?";
            // Printed here and not through `bad`, because the useful hint is --list-controls
            // rather than --help.
            std::cerr << "coinpusher: " << what << " (coinpusher --list-controls lists them all)\n";
            return kUsageError;
        }
        run.presses.push_back(*parsed);
    }
    // A replay takes its length from the recording, so it is the one headless run that may leave
    // --seconds out; run.seconds then stays -1.
    if (run.headless && run.seconds < 0 && !o.replay) return bad("--headless needs --seconds S");
    if (run.headless && (o.window || o.screenshot || o.fullscreen || o.stats))
        return bad("--window, --screenshot, --fullscreen and --stats need the window, not --headless");
    // Tests the typed option, not run.viewScale, so `--headless --view-scale auto` is refused as
    // well, although "auto" leaves no value behind.
    if (run.headless && o.viewScale) return bad("--view-scale needs the window, not --headless");
    if (!run.headless && o.report) return bad("--report goes with --headless");
    if (o.screenshot && run.seconds < 0) return bad("--screenshot needs --seconds S");
    // An ordinary window runs until it is closed, so a length would have no effect there and is
    // refused instead of ignored.
    if (!run.headless && !o.screenshot && o.seconds)
        return bad("--seconds goes with --headless or --screenshot");
    return 0;
}

void reportRefusedPress(const PressResult& r) {
    std::cerr << "coinpusher: " << describeRefusal(r) << "\n";
}

/// The replay's line after its run; its status, kReplayDiffers when it parted from the recording.
int reportReplay(const SessionTape& tape, Engine& engine, const std::string& file,
                 const std::string& stateHash, std::ostream& out) {
    auto verdict = tape.verdict(stateHash);
    // No verdict means there is nothing to report for a replay, which counts as success.
    if (!verdict) return 0;
    const auto& scenes = engine.sceneList();
    // The scene number is tested against the list before it is used as an index; one outside it
    // gives an empty name instead of a read past the end.
    const std::string name = verdict->scene >= 0 && verdict->scene < static_cast<int>(scenes.size())
                                 ? scenes[static_cast<std::size_t>(verdict->scene)].name
                                 : std::string();
    out << SessionTape::describe(*verdict, file, name);
    // Only a comparison that was made and failed changes the status. A replay that could not be
    // compared still returns 0.
    return verdict->compared && !verdict->matches ? kReplayDiffers : 0;
}

int runGame(const GameOptions& o, const GameRun& run, const GlobalOptions& globals, SessionTape& tape) {
    RuntimeOptions runtimeOptions;
    runtimeOptions.dataDir = globals.dataDir;
    // A replay without --data-dir runs in a directory of its own, filled with the files the
    // recording started from, so it does not depend on the data at the default place. With
    // --data-dir the named directory is used as it stands and the recorded files are not written
    // into it.
    const bool needsScratch = tape.replaying() && !globals.dataDir;
    // Must stay above the runtime: being declared first it is destroyed last, so the directory
    // outlives everything the game may still have open in it.
    const std::optional<ScratchDataDirectory> scratch =
        needsScratch ? ScratchDataDirectory::make() : std::nullopt;
    if (needsScratch && !scratch) return kFailure;
    if (scratch) {
        runtimeOptions.dataDir = scratch->path().string();
        if (Status written = writeReplayDataFiles(tape.recordedStartingFiles(), scratch->path()); !written) {
            std::cerr << "coinpusher: " << written.message() << "\n";
            return kFailure;
        }
    }
    if (tape.recording()) {
        // The data as the session begins goes into the recording, before the game opens it.
        auto log = makeLog(globals);
        auto dir = openDataDirectory(globals, *log);
        if (!dir) return kFailure;
        tape.setStartingFiles(readReplayDataFiles(*dir));
    }
    runtimeOptions.seed = globals.seed;
    runtimeOptions.quietLog = !globals.verbose;
    runtimeOptions.showDebug = globals.verbose;
    runtimeOptions.backgroundSaves = !run.headless;
    Result<std::unique_ptr<GameRuntime>> created = GameRuntime::create(runtimeOptions);
    if (!created) {
        std::cerr << "coinpusher: " << created.message() << "\n";
        return kFailure;
    }
    std::unique_ptr<GameRuntime> runtime = std::move(created).value();
    // The runtime owns the engine, so this reference and the callbacks that capture it must not be
    // used after `runtime` is gone.
    Engine& engine = runtime->engine();

    if (run.headless) {
        // These options serve the plain run. playHeadless is not given them, and that is as well,
        // since during a replay options.seconds can still be -1.
        HeadlessOptions options;
        options.seconds = run.seconds;
        options.scene = run.scene;
        options.autoplay = o.autoplay;
        options.tapsPerSecond = run.tapsPerSecond;
        options.presses = run.presses;
        options.onPressRefused = reportRefusedPress;
        // Without --seed the taps use seed 1, here and in the window, so the sequence of random
        // tap points does not change from run to run by itself.
        options.autoplaySeed = globals.seed.value_or(1);
        // The screen is applied before the scene opens, in the same order as in the window path,
        // where the first scene's camera needs the screen's shape to place itself.
        tape.applyScreen(engine);
        engine.openScene(run.scene);
        const auto pump = [&](float dt) { runtime->pumpClients(dt); };
        HeadlessResult result =
            tape.replaying() ? tape.playHeadless(engine, pump) : runHeadless(engine, options, pump);
        nlohmann::json j = makeReport(engine, result);
        // A report without a state_hash gives an empty string here instead of throwing.
        const std::string hash = j.value("state_hash", "");
        if (auto verdict = tape.verdict(hash)) {
            j["replay_matches_recording"] = verdict->matches;
            j["replay"] = {{"scene", verdict->scene},
                           {"frames", verdict->frames},
                           {"seconds", verdict->seconds},
                           {"compared", verdict->compared}};
            // The key appears only when the replay differed, so a reader of the JSON must not
            // expect it in every replay report.
            if (verdict->compared && !verdict->matches) j["replay"]["differs_at_frame"] = verdict->differsAt;
        }
        if (o.report) {
            std::cout << j.dump(2) << "\n";
            // With --report, stdout has to hold one JSON document and nothing more. The replay's
            // sentence goes to a stream that is dropped, but reportReplay is still called because
            // its return value is the exit status.
            std::ostringstream ignored;
            return o.replay ? reportReplay(tape, engine, *o.replay, hash, ignored) : 0;
        }
        std::cout << summarize(j);
        return o.replay ? reportReplay(tape, engine, *o.replay, hash, std::cout) : 0;
    }

    WindowOptions options;
    if (run.size) {
        options.width = run.size->first;
        options.height = run.size->second;
    }
    options.fullscreen = o.fullscreen;
    options.stats = o.stats;
    options.autoViewScale = !run.viewScale;
    options.viewScale = run.viewScale.value_or(1.0f);
    if (o.screenshot) {
        options.screenshotPath = *o.screenshot;
        options.screenshotSeconds = static_cast<float>(run.seconds);
    }
    auto autoplayer = std::make_shared<Autoplay>(run.tapsPerSecond, globals.seed.value_or(1));
    // Shared because the frame callback holds it during the run while this function needs it again
    // afterwards, for finish().
    auto presses = std::make_shared<PressSchedule>(run.presses, reportRefusedPress);
    const bool autoplay = o.autoplay;
    // The order within a frame is fixed: clients are pumped first, then the scheduled presses are
    // made, and autoplay taps last. `runtime` is captured by reference to the local pointer, so
    // the callback must not be called after this function returns.
    options.beforeFrame = [&runtime, autoplayer, presses, autoplay](Engine& e, float dt) {
        runtime->pumpClients(dt);
        presses->beforeFrame(e);
        if (autoplay) autoplayer->beforeFrame(e, dt);
    };
    // Comes after the options are filled in and before GameWindow is built from them, so a refusal
    // is still an ordinary usage error with no window opened.
    if (Status attached = tape.attachWindow(
            engine, options, [&](float dt) { runtime->pumpClients(dt); },
            [&] { engine.services().app().quit(); });
        !attached)
        return usageError("", attached.message());
    GameWindow gameWindow(engine, options);
    windowOpened = true;  // even a failed open has loaded the video libraries
    // Only Ok goes on. The two failures have statuses of their own, so a script can tell a machine
    // without a display, where --headless would help, from a display on which the window failed.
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
    engine.openScene(run.scene);
    int status = gameWindow.run();
    presses->finish();
    std::cout << tape.finishWindow(engine);
    // A failure of the window itself keeps its status; the replay is judged only after a run that
    // ended with 0.
    if (o.replay && status == 0)
        status = reportReplay(tape, engine, *o.replay, tape.reachedHash(), std::cout);
    std::cout.flush();
    return status;
}

// --- parsing -------------------------------------------------------------------------------------

/// "prefs set" for the deepest command that was parsed; empty for the game itself.
std::string commandPath(const CLI::App& app) {
    std::string path;
    const CLI::App* at = &app;
    for (;;) {
        // Without an argument get_subcommands returns the commands that were parsed; with an empty
        // filter, as in allOptionNames, it returns all that were declared. For `prefs set level
        // int 3` the walk goes to prefs, then to set, and ends there with "prefs set".
        auto parsed = at->get_subcommands();
        if (parsed.empty()) return path;
        at = parsed.front();
        path += (path.empty() ? "" : " ") + at->get_name();
    }
}

std::vector<std::string> optionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* opt : app.get_options())
        for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
    return names;
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& names) {
    auto close = closestNames(word, names, 1);
    // runCommandLine searches its message for "did you mean" to decide whether to list the
    // commands instead, so this wording and those searches have to change together.
    return close.empty() ? "" : "; did you mean " + close.front() + "?";
}

/// Every long option of the program and its commands, for suggestions.
std::vector<std::string> allOptionNames(const CLI::App& app) {
    std::vector<std::string> names = optionNames(app);
    for (const CLI::App* sub : app.get_subcommands({})) {
        std::vector<std::string> more = allOptionNames(*sub);
        names.insert(names.end(), more.begin(), more.end());
    }
    return names;
}

/// A word such as -headless: one dash and a long name. CLI11 would read it as -h and more.
bool isSingleDashLongOption(const std::string& word) {
    // "-headless" qualifies, while "-h" is too short, "--headless" has two dashes and "-5" starts
    // with a digit and may be a negative number. The cast is needed because isalpha is undefined
    // for negative char values.
    return word.size() > 2 && word[0] == '-' && word[1] != '-' &&
           std::isalpha(static_cast<unsigned char>(word[1]));
}

/// The word right after the command path in argv, when it is not an option: the command the user
/// meant to name.
std::optional<std::string> wordAfterCommand(int argc, char** argv, const std::string& path) {
    std::istringstream names(path);
    std::vector<std::string> wanted;
    for (std::string n; names >> n;) wanted.push_back(n);
    std::size_t matched = 0;
    // Matches the words of `path` in order, skipping others in between. For the path "prefs",
    // `coinpusher prefs lst` gives "lst", whereas `coinpusher prefs --verbose` and a bare
    // `coinpusher prefs` give nullopt. An empty path skips the loop and gives nullopt too.
    for (int i = 1; i < argc && !wanted.empty(); ++i) {
        if (argv[i] != wanted[matched]) continue;
        if (++matched < wanted.size()) continue;
        if (i + 1 < argc && argv[i + 1][0] != '-') return std::string(argv[i + 1]);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app{
        "A crypto-currency coin pusher. Plays in a window, starting at the splash screen; --headless runs "
        "the same game without one and prints what happened.",
        "coinpusher"};
    app.footer(
        "Examples:\n"
        "  coinpusher --window 720x1280\n"
        "  coinpusher --headless --seconds 20 --press CloseInfoButton@4 --press OpenShopButton@6\n\n"
        "Exit status: 0 done, 1 failed, 2 bad command line, 3 no display for the window.\n"
        "Every command has its own --help: coinpusher prefs --help, coinpusher save inspect --help.");
    app.set_version_flag("--version", std::string("coinpusher ") + buildVersion(),
                         "Print the version and exit");

    // CLI11 writes into this, `seedText` and `game` by reference, so all three have to live as
    // long as `app` is parsing. The seed is taken as text and converted afterwards, so that its
    // refusal can quote it.
    GlobalOptions globals;
    std::optional<std::string> seedText;
    app.add_option("--data-dir", globals.dataDir,
                   "Directory of the preference store and the board snapshot (default $COINPUSHER_DATA_DIR, "
                   "else $XDG_DATA_HOME/coinpusher, else ~/.local/share/coinpusher)")
        ->type_name("DIR")
        ->group(kGlobalGroup);
    app.add_option("--seed", seedText,
                   "Seed of the game's random generator, a whole number from 0 to 18446744073709551615")
        ->type_name("N")
        ->group(kGlobalGroup);
    app.add_flag("--verbose", globals.verbose, "Also print the log's informational and debug lines")
        ->group(kGlobalGroup);

    GameOptions game;
    declareGame(app, game);
    // What the game's own options are, to refuse them after a subcommand's name.
    std::vector<const CLI::Option*> gameOptions;
    for (const CLI::Option* opt : app.get_options())
        if (opt->get_group() == kGameGroup) gameOptions.push_back(opt);

    std::vector<std::pair<CLI::App*, CommandAction>> commands;
    for (const Subcommand& s : subcommands()) {
        CLI::App* sub = app.add_subcommand(s.name);
        // Fallthrough lets `prefs list --verbose` reach the options of the main app. It is set
        // before `declare` so that balance can switch it off again, and the nested commands get it
        // afterwards because they do not exist until `declare` has run. It also lets the game's
        // options through, which is why they are refused separately below.
        sub->fallthrough();
        commands.emplace_back(sub, s.declare(*sub));
        for (CLI::App* nested : sub->get_subcommands({})) nested->fallthrough();
    }
    // Words nobody claimed come back here, to be refused with a clear line.
    app.allow_extras();

    // Before CLI11 sees them: it would take -headless for -h (help) and more.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--" || word == "balance") break;  // values, or words the balance tool reads itself
        if (isSingleDashLongOption(word)) {
            std::string what = "unknown option " + inQuotes(word);
            // The word is tried first with a second dash, so "-headless" is compared as
            // "--headless", and then as typed. This scan does not know which words are values: a
            // text such as -abc for `prefs set` has to follow a --, where the scan stops.
            std::string suggestion = didYouMean("-" + word, allOptionNames(app));
            if (suggestion.empty()) suggestion = didYouMean(word, allOptionNames(app));
            return usageError("", what + (suggestion.empty() ? "; long options start with --" : suggestion));
        }
    }

    try {
        // CLI11 reports --help and --version by throwing too. Their type, Success, derives from
        // ParseError, so it has to be caught first; app.exit then prints the text and returns 0.
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string path = commandPath(app);
        std::string what = explainParseError(e);
        // Reads CLI11's own message, not `what`, which explainParseError has already reworded. The
        // wording for a missing value would mislead here, so it is replaced by the commands that
        // exist at this level.
        if (std::string(e.what()).find("subcommand is required") != std::string::npos) {
            const CLI::App* at = &app;
            while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
            std::vector<std::string> names;
            for (const CLI::App* sub : at->get_subcommands({})) names.push_back(sub->get_name());
            // `coinpusher prefs` becomes "prefs needs a command: list, get, set or unset", while
            // `coinpusher prefs lst` is told that prefs has no such command and is offered the
            // closest name, or the whole list when none is close.
            if (auto word = wordAfterCommand(argc, argv, path)) {
                what = path + " has no command " + inQuotes(*word) + didYouMean(*word, names);
                if (what.find("did you mean") == std::string::npos)
                    what += "; its commands are " + joinWords(names, "and");
            } else {
                what = path + " needs a command: " + joinWords(names, "or");
            }
        }
        return usageError(path, what);
    }

    const std::string path = commandPath(app);
    // Asks for the main app's own leftovers, not those of its subcommands, so the words kept for
    // the balance tool are not refused here. Only the first leftover is reported.
    if (auto extras = app.remaining(); !extras.empty()) {
        const std::string& word = extras.front();
        std::vector<std::string> names = optionNames(app);
        const bool afterDashes = std::find(argv + 1, argv + argc, std::string("--")) != argv + argc;
        // Explains a case that would otherwise look absurd: in `coinpusher -- --headless` the word
        // is a real option, yet it is left over because of the -- before it.
        if (afterDashes && std::find(names.begin(), names.end(), word) != names.end())
            return usageError(path, "after --, every word is a value, so " + inQuotes(word) +
                                        " is not read as an option; put it before --");
        if (!word.empty() && word[0] == '-')
            return usageError(path, "unknown option " + inQuotes(word) + didYouMean(word, names));
        // With no command parsed, a bare word is most likely a mistyped command, so `coinpusher
        // pref` is compared with the command names and not with the options.
        if (path.empty()) {
            std::vector<std::string> names;
            for (const Subcommand& s : subcommands()) names.push_back(s.name);
            std::string what = "unknown command " + inQuotes(word) + didYouMean(word, names);
            if (what.find("did you mean") == std::string::npos)
                what += "; the commands are " + joinWords(names, "and");
            return usageError("", what);
        }
        return usageError(path, "unexpected argument " + inQuotes(word));
    }
    if (seedText) {
        auto seed = parseWholeNumber<std::uint64_t>(*seedText);
        if (!seed) return usageError(path, seedRefusal("--seed", *seedText));
        globals.seed = *seed;
    }

    for (auto& [sub, action] : commands) {
        if (!sub->parsed()) continue;
        // Counts an option wherever it stood, so both `--headless prefs list` and `prefs list
        // --headless` are refused instead of the option being silently dropped.
        for (const CLI::Option* opt : gameOptions)
            if (opt->count() > 0)
                return usageError(path,
                                  opt->get_name() + " is an option of the game, not of " + inQuotes(path));
        // The tools read and write what is stored, which no seed changes; balance words its own refusal.
        if (globals.seed && sub->get_name() != "balance")
            return usageError(path, "--seed has no meaning for " + inQuotes(path) + ": it seeds a game");
        // The action's status ends the program's work, so nothing of the game below runs after a
        // subcommand.
        return action(globals);
    }

    // Comes before checkGame, so the list is printed even when other game options on the line hold
    // bad values.
    if (game.listControls) return listControls();
    if (game.replay) {
        // The recording holds these; a second say would only make the replay part from it.
        std::vector<std::string> fixed;
        if (game.seconds) fixed.push_back("--seconds");
        if (game.scene) fixed.push_back("--scene");
        if (seedText) fixed.push_back("--seed");
        if (game.autoplay) fixed.push_back("--autoplay");
        if (game.tapsPerSecond) fixed.push_back("--taps-per-second");
        if (!game.presses.empty()) fixed.push_back("--press");
        // All the conflicting options are gathered first and named in one refusal, such as "leave
        // out --scene and --seed", so the user need not fix them one at a time.
        if (!fixed.empty())
            return usageError(
                "", "--replay plays the recording's own seed, scene, length and inputs; leave out " +
                        joinWords(fixed, "and"));
    }
    GameRun run;
    // checkGame returns 0 for success, so any other value is an exit status whose message has
    // already been printed.
    if (int status = checkGame(game, run)) return status;
    SessionTape tape;  // --record / --replay
    // Runs after checkGame, because it is given the checked scene and window mode, and before
    // runGame, which asks the tape whether it records or replays.
    if (Status prepared = tape.prepare(game.record, game.replay, run.headless, globals.seed, run.scene,
                                       static_cast<int>(gameScenes().size()));
        !prepared)
        return usageError("", prepared.message());
    return runGame(game, run, globals, tape);
}

}  // namespace cp
