#pragma once
// `coinpusher balance`: plays many seeds of one board headless, each in its own process of this
// program (the physics layer's contact callback is process-wide, so worlds never share a process),
// and writes what a designer balances with: a JSON summary with per-seed figures and their spread,
// the timelines as CSV, and pictures drawn by gnuplot.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace cp {

struct GlobalOptions;

struct BalanceOptions {
    int scene = 1;
    std::uint64_t firstSeed = 1;
    std::uint64_t lastSeed = 20;
    double seconds = 600;
    float tapsPerSecond = 2.0f;
    int jobs = 4;
    std::filesystem::path out = "balance-out";
};

/// Parses A-B (or a single seed A); nullopt when malformed or A > B.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parseSeedRange(const std::string& text);

/// min, median, max and mean of the values, with their count; an empty list gives only the count.
nlohmann::json spread(std::vector<double> values);

/// The figures of one seed, taken from its headless report.
nlohmann::json seedFigures(std::uint64_t seed, const nlohmann::json& report);

/// The summary over the seeds' figures: the spread of every figure and of the time to each level.
nlohmann::json summarizeSeeds(const std::vector<nlohmann::json>& figures);

/// Runs `coinpusher balance ARGS`: usage errors give one line and status 2, a seed that failed
/// status 1 (after writing what the others gave), else 0. The options of every command may come
/// before `balance` (in `globals`) or among ARGS; the seeds' data directories go under --data-dir
/// when one is given, and --seed, which the seeds replace, is refused.
int runBalanceCommand(const std::vector<std::string>& args, const GlobalOptions& globals, std::ostream& out,
                      std::ostream& err);

}  // namespace cp
