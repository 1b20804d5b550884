#pragma once
// Service doubles for tests and benchmarks: a log that keeps its lines, a clock that moves when told,
// files in a map, and an application and a rating prompt that record what the game asked for. Only
// tests and benchmarks link this library (cp_testing); the product never includes this header.
// The preference store in memory and the do-nothing services stay in the product, since the engine
// fills the services a caller leaves out with them; they come with this header for convenience.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/application.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/null_services.hpp"
#include "platform/prefs_sqlite.hpp"
#include "platform/services.hpp"

namespace cp {

struct LogLine {
    LogLevel level;
    std::string text;
};

/// Keeps every line so tests can read what was logged.
class CapturingLog : public Log {
  public:
    void write(LogLevel level, std::string_view line) override;
    /// True when some line contains `text`.
    bool contains(std::string_view text) const { return count(text) > 0; }
    /// Number of lines that contain `text`.
    int count(std::string_view text) const;
    int count(LogLevel level, std::string_view text) const;
    const std::vector<LogLine>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

  private:
    std::vector<LogLine> lines_;
};

/// A clock that moves only when told, with an offset that may change over time (daylight saving,
/// travel).
class TestClock : public Clock {
  public:
    struct OffsetChange {
        std::int64_t fromUtcTicks;
        std::int64_t offsetTicks;
    };

    explicit TestClock(std::int64_t nowUtcTicks = ticksFromCivil(2024, 1, 1)) : now_(nowUtcTicks) {}

    std::int64_t nowUtcTicks() override { return now_; }
    std::int64_t localOffsetTicks(std::int64_t utcTicks) override { return offset_ ? offset_(utcTicks) : 0; }

    void setNow(std::int64_t utcTicks) { now_ = utcTicks; }
    void advanceTicks(std::int64_t ticks) { now_ += ticks; }
    void advanceSeconds(double seconds) { now_ += static_cast<std::int64_t>(seconds * kTicksPerSecond); }

    void setOffset(std::int64_t ticks);
    void setOffsetFunction(std::function<std::int64_t(std::int64_t utcTicks)> offset) {
        offset_ = std::move(offset);
    }
    /// `initial` before the first change; each change holds from its moment until the next one.
    void setOffsetTable(std::int64_t initial, std::vector<OffsetChange> changes);

  private:
    std::int64_t now_;
    std::function<std::int64_t(std::int64_t)> offset_;
};

/// Files in a map, with switches that make operations fail. Safe to write from a background job
/// while the game thread reads; files() only once no write is running.
class MemoryFiles : public Files {
  public:
    explicit MemoryFiles(std::filesystem::path dataDirectory = "/data")
        : dataDirectory_(std::move(dataDirectory)) {}

    const std::filesystem::path& dataDirectory() const override { return dataDirectory_; }
    bool exists(const std::filesystem::path& path) override;
    std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path) override;
    Status writeAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                       bool keepBackup) override;
    Result<std::filesystem::path> moveAside(const std::filesystem::path& path,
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

/// Test double: records what the game asked for.
class RecordingApplication : public Application {
  public:
    void quit() override {
        quitRequested_ = true;
        ++quitCalls_;
    }
    bool quitRequested() const override { return quitRequested_; }
    void openUrl(std::string_view url) override { urls_.emplace_back(url); }
    void vibrate() override { ++vibrations_; }
    int vibrationCount() const override { return vibrations_; }

    int quitCalls() const { return quitCalls_; }
    const std::vector<std::string>& openedUrls() const { return urls_; }
    void reset() { *this = RecordingApplication(); }

  private:
    bool quitRequested_ = false;
    int quitCalls_ = 0;
    int vibrations_ = 0;
    std::vector<std::string> urls_;
};

/// Test double: counts requests; shows itself on request only when told to.
class RecordingRatingPrompt : public RatingPrompt {
  public:
    void requestShow() override {
        ++requests_;
        if (showOnRequest_) visible_ = true;
    }
    bool visible() const override { return visible_; }
    void answer(bool rate) override {
        answers_.push_back(rate);
        visible_ = false;
    }

    int requests() const { return requests_; }
    const std::vector<bool>& answers() const { return answers_; }
    void setShowOnRequest(bool on) { showOnRequest_ = on; }
    void setVisible(bool on) { visible_ = on; }

  private:
    int requests_ = 0;
    bool showOnRequest_ = false;
    bool visible_ = false;
    std::vector<bool> answers_;
};

}  // namespace cp
