#pragma once
// The data directory and the files in it on disk.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.hpp"

namespace cp {

/// Reads an environment variable; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

/// `--data-dir` value, else $COINPUSHER_DATA_DIR, else $XDG_DATA_HOME/coinpusher, else
/// $HOME/.local/share/coinpusher; created when missing. Empty variables count as unset, and a
/// relative $XDG_DATA_HOME is ignored as the XDG rules ask. A failure says which directory could not
/// be used and why. `forWriting` false asks only that it can be read (for the tools that only look).
Result<std::filesystem::path> resolveDataDirectory(std::optional<std::string> flag, Log& log);
Result<std::filesystem::path> resolveDataDirectory(std::optional<std::string> flag, Log& log,
                                                   const EnvironmentLookup& env, bool forWriting = true);
/// The same directory for a tool that only reads it: it need not be writable.
Result<std::filesystem::path> resolveReadableDataDirectory(std::optional<std::string> flag, Log& log);

/// A write past the file-size limit (ulimit -f) then fails with EFBIG, which a save reports, instead
/// of ending the program with SIGXFSZ. For the program's start.
void ignoreFileSizeSignal();

/// Where writeAtomic keeps the previous file: `<path>.bak`.
std::filesystem::path backupPathOf(const std::filesystem::path& path);

/// The number the next file moved aside as `<prefix><n>` takes (one past the highest in `names`, the
/// file names of its directory), and the older numbers to delete so that `keep` remain. Numbers only
/// grow, so the lowest are the oldest.
struct AsideNumbers {
    long next = 1;
    std::vector<long> stale;
};
AsideNumbers asideNumbers(const std::vector<std::string>& names, std::string_view prefix, int keep);

/// Paths given to a Files are taken under the data directory when relative, as they are when absolute.
class DiskFiles : public Files {
  public:
    /// Files kept aside per name and label; older ones are deleted.
    static constexpr int kQuarantineKeep = 5;

    DiskFiles(std::filesystem::path dataDirectory, Log& log);

    const std::filesystem::path& dataDirectory() const override { return dataDirectory_; }
    bool exists(const std::filesystem::path& path) override;
    std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path) override;
    Status writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                       bool keepBackup) override;
    Result<std::filesystem::path> moveAside(const std::filesystem::path& path,
                                            std::string_view label) override;

    /// Test hook, called as each step of writeAtomic is done: "temp-created", "temp-written",
    /// "temp-synced", "backup-made" (only with a backup), "renamed", "dir-synced".
    std::function<void(std::string_view step)> onStep;

  private:
    std::filesystem::path resolve(const std::filesystem::path& path) const;
    void step(std::string_view name) {
        if (onStep) onStep(name);
    }
    void removeStaleTemps(const std::filesystem::path& dir, const std::string& name);

    std::filesystem::path dataDirectory_;
    Log& log_;
};

}  // namespace cp
