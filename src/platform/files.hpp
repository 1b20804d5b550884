#pragma once
// The data directory and the files in it: the disk for the program, a map for tests.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.hpp"

namespace cp {

struct DataDirectoryResult {
    std::filesystem::path path;
    /// Empty on success; else one line saying which directory could not be used and why.
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

/// Reads an environment variable; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

/// `--data-dir` value, else $COINPUSHER_DATA_DIR, else $XDG_DATA_HOME/coinpusher, else
/// $HOME/.local/share/coinpusher; created when missing. Empty variables count as unset, and a
/// relative $XDG_DATA_HOME is ignored as the XDG rules ask.
DataDirectoryResult resolveDataDirectory(std::optional<std::string> flag, Log& log);
DataDirectoryResult resolveDataDirectory(std::optional<std::string> flag, Log& log,
                                         const EnvironmentLookup& env);

/// Where writeAtomic keeps the previous file: `<path>.bak`.
std::filesystem::path backupPathOf(const std::filesystem::path& path);

/// Paths given to a Files are taken under the data directory when relative, as they are when absolute.
class DiskFiles : public Files {
  public:
    /// Files kept aside per name and label; older ones are deleted.
    static constexpr int kQuarantineKeep = 5;

    DiskFiles(std::filesystem::path dataDirectory, Log& log);

    const std::filesystem::path& dataDirectory() const override { return dataDirectory_; }
    bool exists(const std::filesystem::path& path) override;
    std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path) override;
    std::string writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            bool keepBackup) override;
    std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path,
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

/// Test double: files in a map, with switches that make operations fail. Safe to write from a
/// background job while the game thread reads; files() only once no write is running.
class MemoryFiles : public Files {
  public:
    explicit MemoryFiles(std::filesystem::path dataDirectory = "/data")
        : dataDirectory_(std::move(dataDirectory)) {}

    const std::filesystem::path& dataDirectory() const override { return dataDirectory_; }
    bool exists(const std::filesystem::path& path) override;
    std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path) override;
    std::string writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            bool keepBackup) override;
    std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path,
                                                   std::string_view label) override;

    void setFailWrites(bool on) {
        std::lock_guard lock(mutex_);
        failWrites_ = on;
    }
    void setFailReads(bool on) {
        std::lock_guard lock(mutex_);
        failReads_ = on;
    }
    void setFailQuarantine(bool on) {
        std::lock_guard lock(mutex_);
        failQuarantine_ = on;
    }

    void put(const std::filesystem::path& path, std::vector<std::uint8_t> bytes);
    void put(const std::filesystem::path& path, std::string_view text);
    bool erase(const std::filesystem::path& path);
    /// The file's bytes as text; nullopt when absent.
    std::optional<std::string> text(const std::filesystem::path& path) const;
    /// Every file by its full path.
    const std::map<std::filesystem::path, std::vector<std::uint8_t>>& files() const { return files_; }
    /// Successful writeAtomic calls.
    int writeCount() const {
        std::lock_guard lock(mutex_);
        return writeCount_;
    }

  private:
    std::filesystem::path resolve(const std::filesystem::path& path) const;

    std::filesystem::path dataDirectory_;
    // Copying a MemoryFiles copies its files, never its lock.
    struct Mutex : std::mutex {
        Mutex() = default;
        Mutex(const Mutex&) {}
        Mutex& operator=(const Mutex&) { return *this; }
    };
    mutable Mutex mutex_;
    std::map<std::filesystem::path, std::vector<std::uint8_t>> files_;
    bool failWrites_ = false;
    bool failReads_ = false;
    bool failQuarantine_ = false;
    int writeCount_ = 0;
};

}  // namespace cp
