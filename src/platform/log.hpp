#pragma once
// The debug log: stderr for the programs, and one that holds warnings back.

#include <string>
#include <string_view>
#include <vector>

#include "platform/services.hpp"

namespace cp {

/// Writes "[info] line" and "[warning] line" to stderr. Not thread-safe: the game has one thread.
class StderrLog : public Log {
  public:
    explicit StderrLog(bool showInfo = true) : showInfo_(showInfo) {}
    /// Headless runs turn info lines off; warnings always show.
    void setShowInfo(bool show) { showInfo_ = show; }
    bool showInfo() const { return showInfo_; }
    /// Debug lines show only when asked for.
    void setShowDebug(bool show) { showDebug_ = show; }
    void write(LogLevel level, std::string_view line) override;

  private:
    bool showInfo_;
    bool showDebug_ = false;
};

/// Passes info and debug lines on and keeps warnings back until release(). A caller that prints a
/// failure itself releases all but that one, so each error shows once.
class HeldWarningsLog : public Log {
  public:
    explicit HeldWarningsLog(Log& to) : to_(to) {}
    ~HeldWarningsLog() override { release(); }
    void write(LogLevel level, std::string_view line) override;
    /// Writes the kept warnings, except those equal to `reported`.
    void release(std::string_view reported = {});

  private:
    Log& to_;
    std::vector<std::string> held_;
};

}  // namespace cp
