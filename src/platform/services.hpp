#pragma once
// The services a phone engine would give the game, each behind a small interface. The program wires
// the real implementations; tests wire the doubles of testing/doubles.hpp.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.hpp"

namespace cp {

// ---------------------------------------------------------------------------------------------
// Debug log: fixed English lines for developers; the player never sees them.
/// Debug: per-piece chatter, shown only when asked for (--verbose); Info: notable moments;
/// Warning: something went wrong or was refused.
enum class LogLevel { Debug, Info, Warning };

class Log {
  public:
    virtual ~Log() = default;
    virtual void write(LogLevel level, std::string_view line) = 0;
    void debug(std::string_view line) { write(LogLevel::Debug, line); }
    void info(std::string_view line) { write(LogLevel::Info, line); }
    void warning(std::string_view line) { write(LogLevel::Warning, line); }
};

// ---------------------------------------------------------------------------------------------
// Preference store: ints, floats and texts under case-sensitive keys. An absent key, or a key that
// holds another type, reads 0, 0.0 or "". Every write is durable when the call returns.
using PrefValue = std::variant<int, float, std::string>;

class PreferenceStore {
  public:
    virtual ~PreferenceStore() = default;
    virtual int getInt(std::string_view key) = 0;
    virtual float getFloat(std::string_view key) = 0;
    virtual std::string getString(std::string_view key) = 0;
    virtual bool hasKey(std::string_view key) = 0;
    /// Each returns false (and logs) when the write could not be made durable.
    virtual bool setInt(std::string_view key, int value) = 0;
    virtual bool setFloat(std::string_view key, float value) = 0;
    virtual bool setString(std::string_view key, std::string_view value) = 0;
    virtual bool remove(std::string_view key) = 0;
    /// Stores every pair or none of them.
    virtual bool setMany(const std::vector<std::pair<std::string, PrefValue>>& values) = 0;
    /// Every key with its value, sorted by key.
    virtual std::vector<std::pair<std::string, PrefValue>> all() = 0;
    /// Why the last write failed, in words a player reads ("the preference store is locked by another
    /// program"); empty once a write succeeds.
    virtual std::string writeProblem() const = 0;
    /// Reads that failed (another program's lock held past the wait, an I/O error) since the store
    /// was opened; such a read gave 0, 0.0, "" or a short listing. Never goes down.
    virtual int failedReads() const = 0;
};

// ---------------------------------------------------------------------------------------------
// Clock. Moments are 100-nanosecond ticks since 0001-01-01 00:00 (proleptic Gregorian).
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t nowUtcTicks() = 0;
    /// Local time minus UTC, in ticks, in force at the given UTC moment.
    virtual std::int64_t localOffsetTicks(std::int64_t utcTicks) = 0;
    std::int64_t nowLocalTicks() {
        auto now = nowUtcTicks();
        return now + localOffsetTicks(now);
    }
};

// ---------------------------------------------------------------------------------------------
// Shared random generator.
class Random {
  public:
    explicit Random(std::uint64_t seed = std::random_device{}()) : engine_(seed) {}
    void seed(std::uint64_t s) { engine_.seed(s); }
    /// Uniform in [min, max], both ends included.
    float range(float min, float max);
    /// Uniform in [0, total).
    float below(float total);
    /// Uniform in [min, max), max excluded; min when the range is empty.
    int range(int min, int max);

  private:
    std::mt19937_64 engine_;
};

// ---------------------------------------------------------------------------------------------
// Files under the application's data directory.
class Files {
  public:
    virtual ~Files() = default;
    virtual const std::filesystem::path& dataDirectory() const = 0;
    virtual bool exists(const std::filesystem::path& path) = 0;
    /// Reads the whole file; nullopt when it cannot be opened or read.
    virtual std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path) = 0;
    /// Crash-safe replace: temporary file in the same directory, flushed, renamed over the old one,
    /// directory flushed. When keepBackup is set the previous file is kept as `<path>.bak` first.
    /// A failure's message is one line naming the file and the reason; its advice is the reason in a
    /// player's words ("the disk is full").
    virtual Status writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               bool keepBackup) = 0;
    /// Moves a file aside as `<path>.<label>-<n>` (n one past the highest kept), keeping the newest
    /// few of that label; the new path, or why it could not be moved.
    virtual Result<std::filesystem::path> moveAside(const std::filesystem::path& path,
                                                    std::string_view label) = 0;
    /// Moves a damaged file aside (`<path>.damaged-<n>`) so it is kept for inspection.
    Result<std::filesystem::path> quarantine(const std::filesystem::path& path) {
        return moveAside(path, "damaged");
    }
};

// ---------------------------------------------------------------------------------------------
// Application-level services of the platform.
class Application {
  public:
    virtual ~Application() = default;
    virtual void quit() = 0;
    virtual bool quitRequested() const = 0;
    virtual void openUrl(std::string_view url) = 0;
    virtual void vibrate() = 0;
    virtual int vibrationCount() const = 0;
};

/// Asks the player for a store rating. Keeps its own display conditions; callers only ask.
class RatingPrompt {
  public:
    virtual ~RatingPrompt() = default;
    virtual void requestShow() = 0;
    /// True while the prompt is on screen (the window front end draws it).
    virtual bool visible() const = 0;
    virtual void answer(bool rate) = 0;
};

}  // namespace cp
