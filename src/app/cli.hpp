#pragma once
// The command line of the program: the game (in a window or headless) and its subcommands.
//
// The whole line is parsed and checked before anything is opened, so a rejected command touches no
// file. The options every command shares (--data-dir, --seed, --verbose) may come before or after a
// subcommand's name. A subcommand is one entry of the list in cli.cpp: a name and a function that
// declares its options and returns what to run once the line is accepted.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace cp {

/// Exit status of a command line that was not accepted.
inline constexpr int kUsageError = 2;
/// Exit status of a command that was accepted but failed.
inline constexpr int kFailure = 1;

/// Options every command shares.
struct GlobalOptions {
    std::optional<std::string> dataDir;
    std::optional<std::uint64_t> seed;
    /// Shows the log's info and debug lines.
    bool verbose = false;
};

/// What a subcommand runs once the whole command line is accepted; returns the exit status.
using CommandAction = std::function<int(const GlobalOptions&)>;

struct Subcommand {
    const char* name;
    /// Declares the command's description, options, nested commands and example on `command`.
    std::function<CommandAction(CLI::App& command)> declare;
};

/// "coinpusher: WHAT (see coinpusher COMMAND --help)" on stderr; returns kUsageError. For refusals
/// found after parsing, before anything is opened.
int usageError(const std::string& command, const std::string& what);

/// A parser refusal in our words ("--seconds needs a value", "--seconds is given more than once").
std::string explainParseError(const CLI::ParseError& error);

/// "unknown option "-seeds"; did you mean --seeds?" for the first word of `extras`, as `args` hold
/// them, that `names` (long options with their dashes) do not know; empty when all are known.
std::string refuseUnknownWord(const std::vector<std::string>& args, const std::vector<std::string>& extras,
                              const std::vector<std::string>& names);

/// Whether this process has opened the game's window (whose system libraries outlive it).
bool windowWasOpened();

/// Parses the arguments and runs what they ask for; bad arguments give one line and status 2.
int runCommandLine(int argc, char** argv);

}  // namespace cp
