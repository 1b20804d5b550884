#pragma once
// What the engine puts in place of a service its caller left out, so that a component can always use
// `services().log()` and the rest: a log that drops its lines, a clock stopped at one moment, files
// that refuse every write, an application that only remembers a quit, a rating prompt that never
// shows. The preference store left out is an empty one in memory.

#include <filesystem>

#include "platform/services.hpp"

namespace cp {

class NullLog : public Log {
  public:
    void write(LogLevel, std::string_view) override {}
};

/// One NullLog for everything that has no log to write to; it keeps no state.
inline Log& nullLog() {
    static NullLog log;
    return log;
}

class StoppedClock : public Clock {
  public:
    /// 2020-01-01 00:00 UTC.
    static constexpr std::int64_t kMoment = 637'134'336'000'000'000;
    std::int64_t nowUtcTicks() override { return kMoment; }
    std::int64_t localOffsetTicks(std::int64_t) override { return 0; }
};

/// No data directory: nothing exists, nothing can be read, written or moved.
class NoFiles : public Files {
  public:
    const std::filesystem::path& dataDirectory() const override { return directory_; }
    bool exists(const std::filesystem::path&) override { return false; }
    std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path&) override {
        return std::nullopt;
    }
    Status writeAtomic(const std::filesystem::path&, std::span<const std::uint8_t>, bool) override {
        return Status::failure("no file storage");
    }
    Result<std::filesystem::path> moveAside(const std::filesystem::path&, std::string_view) override {
        return Result<std::filesystem::path>::failure("no file storage");
    }

  private:
    std::filesystem::path directory_;
};

class NullApplication : public Application {
  public:
    void quit() override { quitRequested_ = true; }
    bool quitRequested() const override { return quitRequested_; }
    void openUrl(std::string_view) override {}
    void vibrate() override { ++vibrations_; }
    int vibrationCount() const override { return vibrations_; }

  private:
    bool quitRequested_ = false;
    int vibrations_ = 0;
};

class NullRatingPrompt : public RatingPrompt {
  public:
    void requestShow() override {}
    bool visible() const override { return false; }
    void answer(bool) override {}
};

}  // namespace cp
