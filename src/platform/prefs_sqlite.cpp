/*
 * Keeps typed preference values in one SQLite table, and has an in-memory counterpart whose reads
 * and writes can be made to fail. Opening checks a file that already has content through a
 * read-only connection, checks again through the writable one, creates the table if needed and
 * prepares the five statements that later calls reuse. Reads go through `lookup` and `decode`;
 * single writes go through `put`, and a batch wraps several puts in one transaction, with
 * `written` called after success. Read and write errors are logged and come back as default values
 * or false, and the connection's last error is read before another call can replace it.
 */
#include "platform/prefs_sqlite.hpp"

#include <sqlite3.h>

#include <bit>
#include <cstring>
#include <limits>

#include "platform/null_services.hpp"

namespace cp {

namespace {

// These tags are stored in the `type` column and compared when a row is decoded. Changing one
// turns the rows already written with it into foreign ones, which read as absent.
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";
constexpr const char* kTypeText = "text";

// Resets a cached statement however the caller leaves it.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~StatementUse() {
        // A select left on a row would keep its read transaction open, so the reset must happen on
        // early returns too. The statement itself stays prepared; the store's destructor finalizes
        // it.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    sqlite3_stmt* stmt_;
};

// `index` counts from 1, as SQLite numbers its parameters. The length is passed along, so the view
// needs no terminating zero.
int bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // SQLITE_TRANSIENT: SQLite copies, so a view into a temporary is fine.
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    // The text is fetched before its size: the fetch may convert the value to UTF-8, and the byte
    // count must be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    // An SQL NULL gives a null pointer and becomes an empty string. Using the size keeps any zero
    // bytes inside the text.
    return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

// GCC 12 warns falsely about the string inside the returned optional variant.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Decodes one row (type, value); nullopt when the row was not written by this store.
std::optional<PrefValue> decode(sqlite3_stmt* stmt, int typeColumn, int valueColumn) {
    const std::string type = columnText(stmt, typeColumn);
    // Asked before anything converts the value column, since SQLite leaves the reported type
    // undefined after a conversion. The tag and the storage class must agree: a row tagged "int"
    // that holds text is refused, not converted.
    const int storage = sqlite3_column_type(stmt, valueColumn);
    if (type == kTypeInt && storage == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, valueColumn);
        // SQLite integers have 64 bits. A row tagged "int" with 2147483648 falls through to
        // nullopt instead of being cut down to a negative number.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return PrefValue(static_cast<int>(v));
    } else if (type == kTypeFloat && storage == SQLITE_INTEGER) {
        // A float is kept as its bit pattern in an integer, so it comes back exactly, NaN and
        // negative zero included. 1.0f is stored as 1065353216 and -0.0f as 2147483648, which is
        // why the range is that of an unsigned 32-bit number.
        const sqlite3_int64 v = sqlite3_column_int64(stmt, valueColumn);
        if (v >= 0 && v <= std::numeric_limits<std::uint32_t>::max())
            return PrefValue(std::bit_cast<float>(static_cast<std::uint32_t>(v)));
    } else if (type == kTypeText && storage == SQLITE_TEXT) {
        return PrefValue(columnText(stmt, valueColumn));
    }
    return std::nullopt;
}
#pragma GCC diagnostic pop

// The key goes in as it stands, without escaping: this is for messages, not for building SQL.
std::string quotedKey(std::string_view key) {
    std::string out = "\"";
    out.append(key);
    out.push_back('"');
    return out;
}

// The table as this store creates it, as SQLite keeps its text, and the index of its key.
constexpr const char* kCreateTable =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)";
// SQLite names the index behind a text primary key itself; `validate` must let this one name pass
// or it would refuse the store's own files.
constexpr const char* kKeyIndex = "sqlite_autoindex_prefs_1";

// How long a connection waits for another process's lock before it gives up: at the start, and then
// for the game's writes, which hold up a frame while they wait.
constexpr int kBusyWaitMs = 2000;
// Takes effect at the end of `open`, once the checks, the table and the statements are done with
// the longer wait.
constexpr int kPlayingBusyWaitMs = 250;

// A failed write in a player's words, from SQLite's result code.
std::string writeWords(int code) {
    // Connections report extended codes, whose low byte is the primary code. A failed disk write
    // is 778, and 778 & 0xff is 10, SQLITE_IOERR, so each family needs just one case.
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "the preference store is locked by another program";
        case SQLITE_FULL:
            return "the disk is full";
        case SQLITE_READONLY:
            return "the preference store is read-only";
        case SQLITE_IOERR:
            return "the disk could not be written";
        default:
            return "the preference store refused the write";
    }
}

}  // namespace

namespace {

// Runs `sql` to the end; the first column of the first row, empty when there is none.
Result<std::string> runQuery(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    // A failed prepare leaves `stmt` null, so there is nothing to finalize on this path.
    if (code != SQLITE_OK) return Result<std::string>::failure(sqlite3_errmsg(db));
    std::string firstRow;
    bool first = true;
    // Later rows are stepped through although their contents are dropped: an error after the first
    // row still turns the result into a failure.
    while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (first) firstRow = columnText(stmt, 0);
        first = false;
    }
    // The message is copied before the statement is finalized, while it still belongs to the last
    // step.
    Result<std::string> out = code == SQLITE_DONE ? Result<std::string>(std::move(firstRow))
                                                  : Result<std::string>::failure(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return out;
}

// Checks that the file is intact and is either empty or a store of this game; whether it holds the
// table of a store.
Result<bool> validate(sqlite3* db) {
    // Fetches the message when called, not here, so it has to run before another call on the
    // connection replaces the error.
    auto unreadable = [&] { return Result<bool>::failure(std::string("unreadable: ") + sqlite3_errmsg(db)); };
    // Two kinds of bad file part here: one SQLite cannot read makes the query itself fail, while
    // one it can read but finds faulty answers with something other than "ok". A database without
    // any content answers "ok".
    Result<std::string> quick = runQuery(db, "PRAGMA quick_check");
    if (!quick) return Result<bool>::failure("unreadable: " + quick.message());
    std::string check = std::move(quick).value();
    if (check != "ok") {
        // The check's report spans lines; keep the error to one line of reasonable length.
        const std::string header = "*** in database main ***\n";
        if (check.rfind(header, 0) == 0) check.erase(0, header.size());
        // Each line break becomes "; ", which holds no line break itself, so the loop ends. "a\nb"
        // becomes "a; b".
        for (std::size_t at; (at = check.find('\n')) != std::string::npos;) check.replace(at, 1, "; ");
        if (check.size() > 200) check = check.substr(0, 200) + "...";
        return Result<bool>::failure("damaged (integrity check: " + check + ")");
    }
    // Only what this store creates: its table, with the index of its key. A trigger would run on the
    // game's own writes (one that deletes a key loses progress), and any other object is another
    // program's.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY type, name", -1, &stmt,
                           nullptr) != SQLITE_OK)
        return unreadable();
    bool hasTable = false;
    std::string tableSql;
    std::vector<std::string> foreign;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::string type = columnText(stmt, 0);
        const std::string name = columnText(stmt, 1);
        if (type == "table" && name == "prefs") {
            hasTable = true;
            // Keeps the statement text that created the table, for the layout check below.
            tableSql = columnText(stmt, 2);
        } else if (!(type == "index" && name == kKeyIndex)) {
            // Collected rather than refused at once, so that the error can name what was found,
            // for example: trigger "t".
            foreign.push_back(type + " \"" + name + "\"");
        }
    }
    sqlite3_finalize(stmt);
    // A scan cut short must not pass for a complete one: if it stopped before the row of `prefs`,
    // the file would look like an empty database.
    if (rc != SQLITE_DONE) return unreadable();
    if (!hasTable && !foreign.empty())
        return Result<bool>::failure("an SQLite database but not a preference store");
    // The comparison is of exact text, so even different spacing is refused. For the same reason
    // any edit to `kCreateTable` makes `open` reject the stores created before it.
    if (hasTable && tableSql != kCreateTable)
        return Result<bool>::failure(
            "table prefs is not laid out as this game makes it; not a preference store of this game");
    if (!foreign.empty()) {
        std::string list;
        for (const std::string& object : foreign) list += (list.empty() ? "" : ", ") + object;
        if (list.size() > 200) list = list.substr(0, 200) + "...";
        return Result<bool>::failure("holds what this game did not create (" + list +
                                     "); not a preference store of this game");
    }
    // False means an empty database, in which `open` then creates the table.
    return hasTable;
}

}  // namespace

// Returns a ready store, or a failure that has already been logged and whose connection is closed.
// `openingLog`, when given, receives the messages of the opening alone; the store is built with
// `storeLog` either way.
Result<std::unique_ptr<SqlitePreferenceStore>> SqlitePreferenceStore::open(const std::filesystem::path& path,
                                                                           Log& storeLog, Log* openingLog) {
    Log& log = openingLog ? *openingLog : storeLog;
    using Opened = Result<std::unique_ptr<SqlitePreferenceStore>>;
    const std::string where = "preference store " + path.string();
    // Closes `db`, so a caller must return right after it. `reason` is a string of its own because
    // SQLite's message belongs to the connection being closed. A null `db` is allowed and gets the
    // general advice.
    auto fail = [&](sqlite3* db, std::string reason) {
        // A lock or a full disk says nothing about the file itself: the advice must not throw it away.
        const int code = db ? sqlite3_extended_errcode(db) & 0xff : SQLITE_OK;
        Status failure;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            failure = Status::failure(
                where + ": in use by another program, which holds its lock (" + reason + ")",
                "the file was left as it is; close the other program using it and start again");
        } else if (code == SQLITE_FULL || code == SQLITE_IOERR) {
            failure = Status::failure(
                where + ": the disk could not be read or written, it may be full (" + reason + ")",
                "the file was left as it is; free some disk space or check the disk, then start again");
        } else {
            failure = Status::failure(where + ": " + reason,
                                      "the file was left as it is; move it away to start with a new store");
        }
        if (db) sqlite3_close_v2(db);
        log.warning(failure.message());
        return Opened(std::move(failure));
    };

    // A damaged store is the player's progress: it is checked through a read-only connection first,
    // because closing a writable one may checkpoint a WAL into it.
    std::error_code ec;
    // On an error `file_size` returns the largest value, which is above 0, so `ec` has to be
    // tested too. A missing or empty file skips this check and is treated as a new store by the
    // writable connection.
    if (std::filesystem::file_size(path, ec) > 0 && !ec) {
        sqlite3* readOnly = nullptr;
        // A failed open can still hand back a connection, which holds the message and has to be
        // closed; `fail` does both.
        if (sqlite3_open_v2(path.c_str(), &readOnly, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return fail(readOnly, std::string("cannot open: ") + sqlite3_errmsg(readOnly));
        sqlite3_extended_result_codes(readOnly, 1);
        // Wait for another process's lock as the writable connection does, rather than call it damaged.
        sqlite3_busy_timeout(readOnly, kBusyWaitMs);
        const Result<bool> valid = validate(readOnly);
        // A hot rollback journal needs a writable connection to be rolled back; that restores the
        // last commit, so the check is left to the writable connection below.
        const bool needsRollback = sqlite3_extended_errcode(readOnly) == SQLITE_READONLY_ROLLBACK;
        if (!valid && !needsRollback) return fail(readOnly, valid.message());
        sqlite3_close_v2(readOnly);
    }

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // No connection at all comes back when SQLite could not allocate one; then the bare result
        // code is the only source of a message.
        std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        return fail(db, "cannot open: " + reason);
    }
    sqlite3_extended_result_codes(db, 1);
    // Another process (the prefs tool next to a running game) may hold the lock for a moment.
    sqlite3_busy_timeout(db, kBusyWaitMs);
    // Asking for read and write access is no guarantee: SQLite opens a write-protected file
    // read-only and still reports success. Without this test the first sign would be a failed
    // write later on.
    if (sqlite3_db_readonly(db, "main") == 1)
        return fail(db, "the file is read-only, progress could not be saved");
    // Checked again because the first check is skipped for a new or empty file and set aside for
    // one that needs a rollback, and another process may have changed the file in between.
    const Result<bool> valid = validate(db);
    if (!valid) return fail(db, valid.message());
    const bool hasTable = *valid;

    const Result<std::string> journal = runQuery(db, "PRAGMA journal_mode=WAL");
    if (!journal) return fail(db, "cannot set the journal: " + journal.message());
    if (*journal != "wal")
        log.warning(where + ": no WAL on this file system, using the rollback journal (" + *journal + ")");
    // This setting belongs to the connection and is not kept in the file, so it is made at each
    // opening. In WAL mode FULL syncs the log at every commit.
    if (auto sync = runQuery(db, "PRAGMA synchronous=FULL"); !sync)
        return fail(db, "cannot set sync: " + sync.message());
    if (!hasTable) {
        if (auto created = runQuery(db, kCreateTable); !created)
            return fail(db, "cannot create the table: " + created.message());
    }

    // From here the store owns `db`. A later failure must destroy the store and not go through
    // `fail`, which would close the connection a second time.
    std::unique_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore(db, path, storeLog));
    store->journalMode_ = *journal;
    auto& s = *store;
    // The numbered parameters match the bind calls, and the column order matches the `decode`
    // calls: type and value are columns 0 and 1 in the single select, 1 and 2 in the listing. OR
    // REPLACE swaps the whole row, so a key may change its type.
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&s.select_, "SELECT type, value FROM prefs WHERE key = ?1"},
        {&s.exists_, "SELECT 1 FROM prefs WHERE key = ?1"},
        {&s.upsert_, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)"},
        {&s.delete_, "DELETE FROM prefs WHERE key = ?1"},
        {&s.selectAll_, "SELECT key, type, value FROM prefs ORDER BY key"},
    };
    for (const auto& [stmt, sql] : statements) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
            // Built before the store goes away, because the message lives in the connection that
            // `reset` closes.
            Status failure = Status::failure(where + ": cannot prepare statements: " + sqlite3_errmsg(db));
            store.reset();  // closes db
            log.warning(failure.message());
            return failure;
        }
    }
    sqlite3_busy_timeout(db, kPlayingBusyWaitMs);
    log.info(where + " opened (journal " + *journal + ")");
    return store;
}

SqlitePreferenceStore::SqlitePreferenceStore(sqlite3* db, std::filesystem::path path, Log& log)
    : db_(db), path_(std::move(path)), log_(log) {}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    // Statements go before the connection: `sqlite3_close_v2` would keep a connection alive as
    // long as any of them remained.
    for (sqlite3_stmt* stmt : {select_, exists_, upsert_, delete_, selectAll_}) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

// Describes the latest call on the connection, so it must be read before the next one.
std::string SqlitePreferenceStore::errorText() const {
    return sqlite3_errmsg(db_);
}

// The SQL doubles as the name of the action in the log, as in "prefs: COMMIT failed: ...".
bool SqlitePreferenceStore::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    writeFailed(sql);
    return false;
}

void SqlitePreferenceStore::foreignRow(const std::string& key, std::string_view outcome) {
    const std::string line =
        "prefs: " + quotedKey(key) + " holds a value this store did not write; " + std::string(outcome);
    // `insert` reports whether the key is new, so a key warns once and then drops to debug level,
    // however often it is read. `put` takes the key out again when it overwrites the row.
    if (foreignWarned_.insert(key).second)
        log_.warning(line);
    else
        log_.debug(line);
}

void SqlitePreferenceStore::writeFailed(const std::string& what) {
    std::string words = writeWords(sqlite3_extended_errcode(db_));
    const std::string line = "prefs: " + what + " failed: " + errorText();
    // Compares the kind of failure, not the full message. Two writes stopped by a lock and then
    // one by a full disk log a warning, a debug line and a warning.
    if (words != writeProblem_)
        log_.warning(line);
    else
        log_.debug(line);
    writeProblem_ = std::move(words);
}

// Nullopt stands for three cases: no such key, a failed read and a row that cannot be decoded.
// Only the failed read raises `failedReads_`.
std::optional<PrefValue> SqlitePreferenceStore::lookup(std::string_view key) {
    StatementUse use(select_);
    bindText(select_, 1, key);
    const int rc = sqlite3_step(select_);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
        ++failedReads_;
        log_.warning("prefs: reading " + quotedKey(key) + " failed: " + errorText());
        return std::nullopt;
    }
    // The decoded value holds its own copy of any text, so it outlives the reset that `use` does
    // on return.
    auto value = decode(select_, 0, 1);
    if (!value) foreignRow(std::string(key), "read as absent");
    return value;
}

int SqlitePreferenceStore::getInt(std::string_view key) {
    auto value = lookup(key);
    // Types are not converted: after `setFloat` with 2.0f, `getInt` of the same key gives 0, just
    // as for an absent key. The other getters treat a mismatch alike.
    const int* v = value ? std::get_if<int>(&*value) : nullptr;
    return v ? *v : 0;
}

float SqlitePreferenceStore::getFloat(std::string_view key) {
    auto value = lookup(key);
    const float* v = value ? std::get_if<float>(&*value) : nullptr;
    return v ? *v : 0.0f;
}

std::string SqlitePreferenceStore::getString(std::string_view key) {
    auto value = lookup(key);
    std::string* v = value ? std::get_if<std::string>(&*value) : nullptr;
    // `value` is a local copy, so its string can be moved out.
    return v ? std::move(*v) : std::string();
}

// Looks for the row alone, without decoding it: a key with a foreign value counts as present
// although the getters return their defaults. A failed read answers false.
bool SqlitePreferenceStore::hasKey(std::string_view key) {
    StatementUse use(exists_);
    bindText(exists_, 1, key);
    const int rc = sqlite3_step(exists_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        ++failedReads_;
        log_.warning("prefs: reading " + quotedKey(key) + " failed: " + errorText());
    }
    return rc == SQLITE_ROW;
}

// Does not call `written`, which is left to the callers so that a batch reports once. `rc` carries
// the first failure along: after a failed bind the remaining binds and the step are skipped.
bool SqlitePreferenceStore::put(std::string_view key, const PrefValue& value) {
    StatementUse use(upsert_);
    int rc = bindText(upsert_, 1, key);
    if (const int* i = std::get_if<int>(&value)) {
        // SQLITE_STATIC makes no copy, which suits the type tags because they are constants that
        // live as long as the program.
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(upsert_, 2, kTypeInt, -1, SQLITE_STATIC);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int64(upsert_, 3, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(upsert_, 2, kTypeFloat, -1, SQLITE_STATIC);
        // Going through an unsigned number keeps the stored integer at 0 or above, the range
        // `decode` accepts; a signed one would make every negative float unreadable.
        if (rc == SQLITE_OK) rc = sqlite3_bind_int64(upsert_, 3, std::bit_cast<std::uint32_t>(*f));
    } else {
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(upsert_, 2, kTypeText, -1, SQLITE_STATIC);
        if (rc == SQLITE_OK) rc = bindText(upsert_, 3, std::get<std::string>(value));
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(upsert_);
    if (rc == SQLITE_DONE) {
        // The row is now one of ours, so a foreign value found under this key later deserves a
        // fresh warning.
        if (auto it = foreignWarned_.find(key); it != foreignWarned_.end()) foreignWarned_.erase(it);
        return true;
    }
    writeFailed("writing " + quotedKey(key));
    return false;
}

bool SqlitePreferenceStore::setInt(std::string_view key, int value) {
    if (!put(key, PrefValue(value))) return false;
    written();
    return true;
}

bool SqlitePreferenceStore::setFloat(std::string_view key, float value) {
    if (!put(key, PrefValue(value))) return false;
    written();
    return true;
}

bool SqlitePreferenceStore::setString(std::string_view key, std::string_view value) {
    if (!put(key, PrefValue(std::string(value)))) return false;
    written();
    return true;
}

// Deleting a key that is not there also ends in SQLITE_DONE, so it returns true and counts as
// written.
bool SqlitePreferenceStore::remove(std::string_view key) {
    StatementUse use(delete_);
    bindText(delete_, 1, key);
    if (sqlite3_step(delete_) != SQLITE_DONE) {
        writeFailed("removing " + quotedKey(key));
        return false;
    }
    written();
    return true;
}

bool SqlitePreferenceStore::setMany(const std::vector<std::pair<std::string, PrefValue>>& values) {
    if (values.empty()) return true;
    // IMMEDIATE takes the write lock at once, so a lock held by another process shows up here,
    // before any value is put, and not in the middle of the batch.
    if (!exec("BEGIN IMMEDIATE")) return false;
    // A key that occurs twice ends with its last value, since each put replaces the row.
    for (const auto& [key, value] : values) {
        if (!put(key, value)) {
            // Called directly and not through `exec`, which would report a failed rollback in
            // place of the write that caused it. SQLite may already have rolled back by itself
            // after a full disk or an I/O error; this call then fails without harm.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            log_.debug("prefs: batch of " + std::to_string(values.size()) + " values not stored");
            return false;
        }
    }
    if (exec("COMMIT")) {
        written();
        return true;
    }
    // A failed COMMIT can leave the transaction open; end it so nothing of the batch remains.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

std::vector<std::pair<std::string, PrefValue>> SqlitePreferenceStore::all() {
    std::vector<std::pair<std::string, PrefValue>> out;
    StatementUse use(selectAll_);
    int rc;
    while ((rc = sqlite3_step(selectAll_)) == SQLITE_ROW) {
        std::string key = columnText(selectAll_, 0);
        // Columns are one further right than in `lookup`, as the key comes first. A row that
        // cannot be decoded is left out and the listing goes on.
        if (auto value = decode(selectAll_, 1, 2))
            out.emplace_back(std::move(key), std::move(*value));
        else
            foreignRow(key, "skipped");
    }
    // After an error the rows read so far are still returned; the raised `failedReads_` and the
    // log tell such a partial list from a full one.
    if (rc != SQLITE_DONE) {
        ++failedReads_;
        log_.warning("prefs: listing failed: " + errorText());
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

MemoryPreferenceStore::MemoryPreferenceStore() : log_(&nullLog()) {}

// Each reading method asks once per call, so the count is one per refused call. The caller then
// gets the same default as for an absent key.
bool MemoryPreferenceStore::allowRead() {
    if (failReads_) ++failedReads_;
    return !failReads_;
}

int MemoryPreferenceStore::getInt(std::string_view key) {
    if (!allowRead()) return 0;
    auto it = values_.find(key);
    const int* v = it != values_.end() ? std::get_if<int>(&it->second) : nullptr;
    return v ? *v : 0;
}

float MemoryPreferenceStore::getFloat(std::string_view key) {
    if (!allowRead()) return 0.0f;
    auto it = values_.find(key);
    const float* v = it != values_.end() ? std::get_if<float>(&it->second) : nullptr;
    return v ? *v : 0.0f;
}

std::string MemoryPreferenceStore::getString(std::string_view key) {
    if (!allowRead()) return {};
    auto it = values_.find(key);
    const std::string* v = it != values_.end() ? std::get_if<std::string>(&it->second) : nullptr;
    return v ? *v : std::string();
}

bool MemoryPreferenceStore::hasKey(std::string_view key) {
    return allowRead() && values_.find(key) != values_.end();
}

// `failAfter_` is the number of writes still let through: at 2 the next two pass (2, 1, 0) and the
// third is refused, as are those after it. A negative value never runs down, so writes are not
// limited. A write let through clears the remembered problem.
bool MemoryPreferenceStore::allowWrite(std::string_view key) {
    if (failAfter_ == 0) {
        log_->warning("prefs: writing " + quotedKey(key) + " failed: writes switched off");
        writeProblem_ = "the preference store refused the write";
        return false;
    }
    if (failAfter_ > 0) --failAfter_;
    ++writeCount_;
    writeProblem_.clear();
    return true;
}

bool MemoryPreferenceStore::setInt(std::string_view key, int value) {
    if (!allowWrite(key)) return false;
    values_.insert_or_assign(std::string(key), PrefValue(value));
    return true;
}

bool MemoryPreferenceStore::setFloat(std::string_view key, float value) {
    if (!allowWrite(key)) return false;
    values_.insert_or_assign(std::string(key), PrefValue(value));
    return true;
}

bool MemoryPreferenceStore::setString(std::string_view key, std::string_view value) {
    if (!allowWrite(key)) return false;
    values_.insert_or_assign(std::string(key), PrefValue(std::string(value)));
    return true;
}

bool MemoryPreferenceStore::remove(std::string_view key) {
    if (!allowWrite(key)) return false;
    // A missing key still returns true and has already used up one permitted write.
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return true;
}

bool MemoryPreferenceStore::setMany(const std::vector<std::pair<std::string, PrefValue>>& values) {
    if (values.empty()) return true;
    // The whole batch counts as one write and is asked for before anything is stored, so it goes
    // in complete or not at all. With `failAfter_` at 1, a batch of three values succeeds and the
    // next write fails.
    if (!allowWrite(values.front().first)) return false;
    for (const auto& [key, value] : values) values_.insert_or_assign(key, value);
    return true;
}

std::vector<std::pair<std::string, PrefValue>> MemoryPreferenceStore::all() {
    if (!allowRead()) return {};
    return {values_.begin(), values_.end()};
}

}  // namespace cp
