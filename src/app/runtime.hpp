#pragma once
// The real services of the program, built on the data directory, and the engine that runs the game.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine.hpp"
#include "platform/result.hpp"

namespace cp {

class StderrLog;
class SqlitePreferenceStore;
class SystemClock;
class DiskFiles;
class LocalApplication;
class LocalRatingPrompt;
class LocalGameServiceClient;
class LocalAdsClient;

struct RuntimeOptions {
    std::optional<std::string> dataDir;
    std::optional<std::uint64_t> seed;
    /// Without it the log shows only warnings; showDebug adds the debug lines.
    bool quietLog = false;
    bool showDebug = false;
    /// Writes the periodic and after-trade saves off the game thread (the window); headless runs
    /// write them within the frame.
    bool backgroundSaves = false;
};

class GameRuntime {
  public:
    /// Opens the data directory and the preference store. A failure's message is the one line to
    /// show (with the store's advice), and nothing on disk was changed.
    static Result<std::unique_ptr<GameRuntime>> create(const RuntimeOptions& options);
    ~GameRuntime();

    Engine& engine() { return *engine_; }
    StderrLog& log() { return *log_; }
    LocalApplication& application() { return *app_; }
    LocalGameServiceClient& gameService() { return *gameService_; }
    LocalAdsClient& ads() { return *ads_; }
    /// Delivers the online clients' callbacks; once per frame, on the game thread.
    void pumpClients(float seconds);
    const std::string& dataDirectory() const { return dataDirectory_; }

  private:
    GameRuntime() = default;
    std::string dataDirectory_;
    std::unique_ptr<StderrLog> log_;
    std::unique_ptr<SqlitePreferenceStore> prefs_;
    std::unique_ptr<SystemClock> clock_;
    std::unique_ptr<Random> random_;
    std::unique_ptr<DiskFiles> files_;
    std::unique_ptr<LocalApplication> app_;
    std::unique_ptr<LocalRatingPrompt> rating_;
    std::unique_ptr<LocalGameServiceClient> gameService_;
    std::unique_ptr<LocalAdsClient> ads_;
    // Declared before the engine: a write still running ends after the board that started it.
    std::unique_ptr<ThreadWork> background_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace cp
