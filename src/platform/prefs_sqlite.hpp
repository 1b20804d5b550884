#pragma once
// The preference store: an SQLite file for the program, a map for tests and for a session without one.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace cp {

/// One table (key, type, value). Floats are kept as their 32-bit pattern so they read back bit for
/// bit (-0.0 and NaN payloads included). WAL journal with synchronous=FULL: each write is one
/// commit that is on disk when the call returns, at one flush per commit.
class SqlitePreferenceStore : public PreferenceStore {
  public:
    static constexpr std::string_view kFileName = "prefs.sqlite3";

    /// Opens or creates the store. A file that is not a readable preference store is reported and
    /// left exactly as it is; the caller decides what to do with it. A failure's message names the
    /// file and what went wrong; its advice says what the player can do, and never asks to move away
    /// a store that may be sound. The store writes to `log` for as long as it lives; what opening
    /// itself reports goes to `openingLog` when one is given (a caller that holds those lines back
    /// until it knows whether it will print the failure itself).
    static Result<std::unique_ptr<SqlitePreferenceStore>> open(const std::filesystem::path& path, Log& log,
                                                               Log* openingLog = nullptr);

    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    int getInt(std::string_view key) override;
    float getFloat(std::string_view key) override;
    std::string getString(std::string_view key) override;
    bool hasKey(std::string_view key) override;
    bool setInt(std::string_view key, int value) override;
    bool setFloat(std::string_view key, float value) override;
    bool setString(std::string_view key, std::string_view value) override;
    bool remove(std::string_view key) override;
    bool setMany(const std::vector<std::pair<std::string, PrefValue>>& values) override;
    std::vector<std::pair<std::string, PrefValue>> all() override;
    std::string writeProblem() const override { return writeProblem_; }
    int failedReads() const override { return failedReads_; }

    const std::filesystem::path& path() const { return path_; }
    /// "wal", or "delete" where the file system cannot hold a WAL.
    const std::string& journalMode() const { return journalMode_; }

  private:
    SqlitePreferenceStore(sqlite3* db, std::filesystem::path path, Log& log);
    std::optional<PrefValue> lookup(std::string_view key);
    bool put(std::string_view key, const PrefValue& value);
    bool exec(const char* sql);
    std::string errorText() const;
    /// Logs a failed write (a warning when its reason is new, else a debug line) and keeps the reason.
    void writeFailed(const std::string& what);
    /// A whole write went through.
    void written() { writeProblem_.clear(); }
    /// A row this store did not write: one warning per key, until the game writes the key itself.
    void foreignRow(const std::string& key, std::string_view outcome);

    sqlite3* db_;
    std::filesystem::path path_;
    Log& log_;
    std::string journalMode_;
    std::string writeProblem_;
    int failedReads_ = 0;
    std::set<std::string, std::less<>> foreignWarned_;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* exists_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* selectAll_ = nullptr;
};

/// The same semantics in memory, plus switches that make writes fail: the store of a session that
/// was given none (the engine's fallback, the controls listing) and of tests.
class MemoryPreferenceStore : public PreferenceStore {
  public:
    /// Refused writes are logged nowhere.
    MemoryPreferenceStore();
    explicit MemoryPreferenceStore(Log& log) : log_(&log) {}

    int getInt(std::string_view key) override;
    float getFloat(std::string_view key) override;
    std::string getString(std::string_view key) override;
    bool hasKey(std::string_view key) override;
    bool setInt(std::string_view key, int value) override;
    bool setFloat(std::string_view key, float value) override;
    bool setString(std::string_view key, std::string_view value) override;
    bool remove(std::string_view key) override;
    bool setMany(const std::vector<std::pair<std::string, PrefValue>>& values) override;
    std::vector<std::pair<std::string, PrefValue>> all() override;
    std::string writeProblem() const override { return writeProblem_; }
    int failedReads() const override { return failedReads_; }

    /// Every write (set, remove, batch) fails and changes nothing while on.
    void setFailWrites(bool on) { failAfter_ = on ? 0 : -1; }
    /// The next `count` writes succeed, the ones after fail.
    void failWritesAfter(int count) { failAfter_ = count; }
    /// Successful writes so far; a batch counts once.
    int writeCount() const { return writeCount_; }
    /// Every read fails (reads as absent, counted) while on.
    void setFailReads(bool on) { failReads_ = on; }

  private:
    bool allowWrite(std::string_view key);

    std::map<std::string, PrefValue, std::less<>> values_;
    // Never null; a pointer so that a store can be assigned a fresh one (tests start over so).
    Log* log_;
    int failAfter_ = -1;
    int writeCount_ = 0;
    std::string writeProblem_;
    bool failReads_ = false;
    int failedReads_ = 0;
    /// False (and counted) while reads are switched off.
    bool allowRead();
};

}  // namespace cp
