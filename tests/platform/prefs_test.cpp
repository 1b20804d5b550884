/*
 * Checks one set of preference-store rules against both the SQLite store and its in-memory double,
 * then what concerns only the SQLite file, then the double's failure switches. The shared tests
 * get their store from a factory type, so each body runs once per implementation. The file tests
 * work in a temporary directory and usually go through three steps: let the store create the file
 * and close it, change the file by raw bytes or a second SQLite connection, then open it again and
 * look at values, messages and log. Closing first matters where bytes are edited or compared,
 * because an open WAL-mode store may still hold data outside the main file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>

#include "platform/log.hpp"
#include "platform/prefs_sqlite.hpp"
#include "support/temp_dir.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error, so callers that need
// content check the size themselves.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content. The stream is a temporary, so it is flushed and closed at the end of
// the statement and the bytes are on file when the function returns.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on the file through a separate connection, as another program would.
void rawSql(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    // SQLite creates a missing file here, which lets a test build a foreign database from nothing.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    // EXPECT rather than ASSERT, so that the message is still freed and the connection closed when
    // the SQL fails. An unclosed connection could keep locks that disturb the rest of the test.
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// ---------------------------------------------------------------------------------------------
// Semantics that the SQLite store and its double share.

struct SqliteFactory {
    TempDir dir;
    CapturingLog log;
    std::unique_ptr<PreferenceStore> make() {
        auto result = SqlitePreferenceStore::open(dir.path / "prefs.sqlite3", log);
        // ASSERT cannot be used in a function that returns a value, so a failed open is recorded
        // here with its message before the value is taken.
        EXPECT_TRUE(result) << result.message();
        return std::move(result).value();
    }
};

struct MemoryFactory {
    std::unique_ptr<PreferenceStore> make() { return std::make_unique<MemoryPreferenceStore>(); }
};

template <typename Factory>
class PreferenceStoreTest : public testing::Test {
  protected:
    // Declared before the store because the store is made from it. Destruction runs the other way
    // round, so the store goes before the directory and log it was opened with.
    Factory factory;
    std::unique_ptr<PreferenceStore> store = factory.make();
};

using Factories = testing::Types<SqliteFactory, MemoryFactory>;
TYPED_TEST_SUITE(PreferenceStoreTest, Factories);

TYPED_TEST(PreferenceStoreTest, AbsentKeysReadAsZeroOrEmpty) {
    // The fixture is a template that depends on the factory type, so its members are found only
    // through `this->`.
    auto& s = *this->store;
    EXPECT_FALSE(s.hasKey("Bitcoins"));
    EXPECT_EQ(s.getInt("Bitcoins"), 0);
    EXPECT_EQ(s.getFloat("Bitcoins"), 0.0f);
    EXPECT_EQ(s.getString("Bitcoins"), "");
    EXPECT_TRUE(s.all().empty());
}

TYPED_TEST(PreferenceStoreTest, AKeyOfAnotherTypeReadsAsZeroOrEmpty) {
    auto& s = *this->store;
    ASSERT_TRUE(s.setInt("level", 3));
    ASSERT_TRUE(s.setFloat("Volume", 0.5f));
    // A text made of digits is still a text: the numeric getters below must give 0 and not parse
    // it.
    ASSERT_TRUE(s.setString("LastDateTimeForRegenOffline", "-8586000000000000000"));
    EXPECT_EQ(s.getInt("level"), 3);
    EXPECT_EQ(s.getFloat("level"), 0.0f);
    EXPECT_EQ(s.getString("level"), "");
    EXPECT_EQ(s.getInt("Volume"), 0);
    EXPECT_EQ(s.getFloat("Volume"), 0.5f);
    EXPECT_EQ(s.getInt("LastDateTimeForRegenOffline"), 0);
    EXPECT_EQ(s.getFloat("LastDateTimeForRegenOffline"), 0.0f);
    // Writing another type replaces the value and its type.
    ASSERT_TRUE(s.setFloat("level", 2.0f));
    EXPECT_EQ(s.getInt("level"), 0);
    EXPECT_EQ(s.getFloat("level"), 2.0f);
}

TYPED_TEST(PreferenceStoreTest, KeysAreCaseSensitive) {
    auto& s = *this->store;
    ASSERT_TRUE(s.setInt("Level", 1));
    ASSERT_TRUE(s.setInt("level", 2));
    EXPECT_EQ(s.getInt("Level"), 1);
    EXPECT_EQ(s.getInt("level"), 2);
    EXPECT_FALSE(s.hasKey("LEVEL"));
    ASSERT_TRUE(s.remove("Level"));
    EXPECT_FALSE(s.hasKey("Level"));
    EXPECT_EQ(s.getInt("level"), 2);
}

TYPED_TEST(PreferenceStoreTest, ExtremeIntsAndAwkwardTextsRoundTrip) {
    auto& s = *this->store;
    // The length is given because construction from a plain literal would stop at the NUL and
    // leave just "a".
    const std::string withNul("a\0b", 3);
    // Holds both kinds of quote and a whole statement, so it round-trips only if keys reach SQL as
    // data and not as part of the statement text.
    const std::string awkwardKey = "it's\"; DROP TABLE prefs; --";
    ASSERT_TRUE(s.setInt("min", INT_MIN));
    ASSERT_TRUE(s.setInt("max", INT_MAX));
    ASSERT_TRUE(s.setString("nul", withNul));
    ASSERT_TRUE(s.setString("empty", ""));
    ASSERT_TRUE(s.setString("utf8", "Ξ ₿ 🪙"));
    ASSERT_TRUE(s.setString(awkwardKey, "x"));
    EXPECT_EQ(s.getInt("min"), INT_MIN);
    EXPECT_EQ(s.getInt("max"), INT_MAX);
    EXPECT_EQ(s.getString("nul"), withNul);
    // An empty text reads the same as an absent key, so only hasKey can show that it was stored.
    EXPECT_TRUE(s.hasKey("empty"));
    EXPECT_EQ(s.getString("utf8"), "Ξ ₿ 🪙");
    EXPECT_EQ(s.getString(awkwardKey), "x");
}

TYPED_TEST(PreferenceStoreTest, RemoveAndAllSortedByKey) {
    auto& s = *this->store;
    ASSERT_TRUE(s.setInt("b", 2));
    ASSERT_TRUE(s.setFloat("a", 1.5f));
    ASSERT_TRUE(s.setString("C", "c"));
    // Removing a key that is not there counts as success.
    EXPECT_TRUE(s.remove("missing"));
    // The order is by byte value: 'C' is 0x43 and comes before 'a' at 0x61. An order that ignored
    // case would put "C" last.
    const std::vector<std::pair<std::string, PrefValue>> expected{
        {"C", PrefValue(std::string("c"))}, {"a", PrefValue(1.5f)}, {"b", PrefValue(2)}};
    EXPECT_EQ(s.all(), expected);
    ASSERT_TRUE(s.remove("a"));
    EXPECT_EQ(s.all().size(), 2u);
}

TYPED_TEST(PreferenceStoreTest, SetManyStoresEveryPairLastOneWinning) {
    auto& s = *this->store;
    // "x" comes twice with different types. The later pair replaces both value and type, so it
    // ends as the text "again" and not as 1.
    ASSERT_TRUE(s.setMany({{"x", 1}, {"y", 2.5f}, {"x", std::string("again")}}));
    EXPECT_EQ(s.getString("x"), "again");
    EXPECT_EQ(s.getFloat("y"), 2.5f);
    EXPECT_TRUE(s.setMany({}));
}

// ---------------------------------------------------------------------------------------------
// The SQLite file.

class SqlitePrefsTest : public testing::Test {
  protected:
    TempDir dir;
    // Built from `dir`, so it has to stay below it: members are initialised in the order of
    // declaration.
    fs::path file = dir.path / "prefs.sqlite3";
    CapturingLog log;

    // Returns the concrete type, unlike the factory above, because these tests also call
    // journalMode and writeProblem.
    std::unique_ptr<SqlitePreferenceStore> open() {
        auto result = SqlitePreferenceStore::open(file, log);
        EXPECT_TRUE(result) << result.message();
        return std::move(result).value();
    }

    // Opening must fail, name the file and leave every byte as it was. SQLite may add its empty
    // side files while reading a WAL-mode file; nothing else may appear.
    void expectRefusedAndUntouched(const std::string& expectedInError) {
        const std::string before = readBytes(file);
        auto result = SqlitePreferenceStore::open(file, log);
        EXPECT_FALSE(result);
        EXPECT_NE(result.message().find(file.string()), std::string::npos) << result.message();
        EXPECT_NE(result.message().find(expectedInError), std::string::npos) << result.message();
        EXPECT_TRUE(log.contains(result.message()));
        EXPECT_EQ(readBytes(file), before);
        for (const auto& entry : fs::directory_iterator(dir.path)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "prefs.sqlite3" || name == "prefs.sqlite3-shm" || name == "prefs.sqlite3-wal")
                << name;
            // Comparing the main file alone would miss a change, since in WAL mode new data goes
            // to this side file first. An empty one shows that nothing is waiting there.
            if (name == "prefs.sqlite3-wal") {
                EXPECT_EQ(fs::file_size(entry.path()), 0u);
            }
        }
    }
};

TEST_F(SqlitePrefsTest, ValuesSurviveReopening) {
    {
        auto store = open();
        ASSERT_TRUE(store->setInt("firstPlay", 1));
        ASSERT_TRUE(store->setFloat("Bitcoins", 12.75f));
        ASSERT_TRUE(store->setString("LastDateTimeForRegenOffline", "-8586000000000000000"));
        ASSERT_TRUE(store->setInt("gone", 1));
        ASSERT_TRUE(store->remove("gone"));
        EXPECT_EQ(store->journalMode(), "wal");
    }
    // The first store is closed by the end of its scope, so these values can only come from the
    // file.
    auto store = open();
    EXPECT_EQ(store->getInt("firstPlay"), 1);
    EXPECT_EQ(store->getFloat("Bitcoins"), 12.75f);
    EXPECT_EQ(store->getString("LastDateTimeForRegenOffline"), "-8586000000000000000");
    EXPECT_FALSE(store->hasKey("gone"));
}

TEST_F(SqlitePrefsTest, AWriteIsStoredWhenTheCallReturnsEvenIfTheProcessDiesThen) {
    // The child opens its own store after the fork, because an SQLite connection must not be
    // carried across one. The parent opens the file only after waitpid has seen the child end.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto result = SqlitePreferenceStore::open(file, log);
        // A failed expectation in the child would not reach the parent's test run, so the outcome
        // travels as the exit status: 0 if the open and both writes succeeded, 1 otherwise.
        const bool ok = result && (*result)->setInt("level", 4) && (*result)->setMany({{"a", 1}, {"b", 2}});
        ::_exit(ok ? 0 : 1);  // no destructor, no close, no checkpoint
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto store = open();
    EXPECT_EQ(store->getInt("level"), 4);
    EXPECT_EQ(store->getInt("a"), 1);
    EXPECT_EQ(store->getInt("b"), 2);
}

TEST_F(SqlitePrefsTest, FloatsComeBackBitForBit) {
    // All exponent bits and the quiet bit are set, which makes it a NaN; the remaining bits,
    // 0x12345, are a payload that a conversion through text would lose.
    const std::uint32_t nanWithPayload = 0x7fc12345u;
    const std::vector<float> values{
        0.1f,     1e-38f,   -0.0f,     std::numeric_limits<float>::denorm_min(), FLT_MAX,
        -FLT_MIN, INFINITY, -INFINITY, std::bit_cast<float>(nanWithPayload),     0.0006f * 3.0f};
    {
        auto store = open();
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE(store->setFloat("f" + std::to_string(i), values[i]));
    }
    auto store = open();
    // The bits are compared because == would not do: -0.0f equals 0.0f, and a NaN does not equal
    // itself.
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(store->getFloat("f" + std::to_string(i))),
                  std::bit_cast<std::uint32_t>(values[i]))
            << "value " << values[i];
}

TEST_F(SqlitePrefsTest, AFailingBatchChangesNothing) {
    auto store = open();
    ASSERT_TRUE(store->setInt("a", 1));
    // Another program's trigger makes the third write of the batch fail, half-way through.
    rawSql(file,
           "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'boom' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // "a" and "b" are written before "boom" fails, so the batch has to be rolled back: "a" must
    // read 1 again and not 2, and "b" must be gone.
    EXPECT_FALSE(store->setMany({{"a", 2}, {"b", 3.0f}, {"boom", 4}, {"c", std::string("five")}}));
    EXPECT_TRUE(log.contains("refused"));
    EXPECT_EQ(store->getInt("a"), 1);
    EXPECT_FALSE(store->hasKey("b"));
    EXPECT_FALSE(store->hasKey("c"));
    // The failed batch left no transaction open: later writes are stored and durable.
    EXPECT_TRUE(store->setMany({{"a", 5}, {"c", 6}}));
    EXPECT_FALSE(store->setInt("boom", 1));
    // Closes the store so that the values checked at the end are read back from the file by a new
    // one.
    store.reset();
    // A store with a trigger is refused at the start; the other program takes it away again.
    rawSql(file, "DROP TRIGGER refuse;");
    store = open();
    EXPECT_EQ(store->getInt("a"), 5);
    EXPECT_EQ(store->getInt("c"), 6);
    EXPECT_FALSE(store->hasKey("boom"));
}

TEST_F(SqlitePrefsTest, RandomBytesAreReportedAndLeftUntouched) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 engine(11);
    std::string garbage(8192, '\0');
    for (char& c : garbage) c = static_cast<char>(engine());
    writeBytes(file, garbage);
    expectRefusedAndUntouched("file is not a database");
}

TEST_F(SqlitePrefsTest, ADamagedPageIsReportedAndLeftUntouched) {
    {
        auto store = open();
        std::vector<std::pair<std::string, PrefValue>> many;
        // 400 texts of 100 bytes are 40,000 bytes of values alone, enough to fill well over four
        // blocks of 4096 and leave a third one to damage.
        for (int i = 0; i < 400; ++i) many.emplace_back("key" + std::to_string(i), std::string(100, 'v'));
        ASSERT_TRUE(store->setMany(many));
    }
    std::string bytes = readBytes(file);
    ASSERT_GT(bytes.size(), 4 * 4096u);
    // Overwrites only bytes 8192 to 12287 with 0, 7, 14 and so on, each cut to its low byte. The
    // file header stays intact, so the damage is found only by an open that looks further than the
    // header.
    for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
    writeBytes(file, bytes);
    expectRefusedAndUntouched("");
}

TEST_F(SqlitePrefsTest, AnotherProgramsDatabaseIsRefused) {
    rawSql(file, "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('x', 1);");
    expectRefusedAndUntouched("not a preference store");
}

TEST_F(SqlitePrefsTest, WhatTheStoreDidNotCreateIsRefusedAndLeftUntouched) {
    // A trigger runs on the game's own writes: this one would lose the lifetime experience at the
    // next save. Every other object is another program's.
    const struct {
        // `name` labels the case in failure output, `sql` is run on a good store, and `expected`
        // is the part of the error that must tell which object was found.
        const char* name;
        const char* sql;
        const char* expected;
    } cases[] = {
        {"trigger",
         "CREATE TRIGGER forget AFTER INSERT ON prefs BEGIN DELETE FROM prefs WHERE key = 'XPcollected'; "
         "END;",
         "trigger \"forget\""},
        {"index", "CREATE INDEX by_type ON prefs (type);", "index \"by_type\""},
        {"view", "CREATE VIEW ints AS SELECT key FROM prefs WHERE type = 'int';", "view \"ints\""},
        {"second table", "CREATE TABLE notes (text TEXT);", "table \"notes\""},
        {"table laid out otherwise",
         "DROP TABLE prefs; CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value "
         "CHECK (value > 0));",
         "not laid out as this game makes it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty directory, so neither an object nor a side file of the
        // case before can cause the refusal.
        fs::remove_all(dir.path);
        fs::create_directories(dir.path);
        {
            auto store = open();
            ASSERT_TRUE(store->setInt("XPcollected", 1200));
        }
        rawSql(file, c.sql);
        expectRefusedAndUntouched(c.expected);
        // The log is not cleared between cases, so only its last line is looked at; an earlier
        // refusal would satisfy a search of the whole log.
        EXPECT_NE(log.lines().back().text.find("not a preference store of this game"), std::string::npos);
    }
}

TEST_F(SqlitePrefsTest, ALockTakenMidSessionFailsWritesWithItsReasonAndOneWarning) {
    auto store = open();
    ASSERT_TRUE(store->setInt("XPcollected", 5));
    // Another program starts writing and keeps its transaction open.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, without a write having to follow. In WAL mode it
    // keeps out other writers but not readers, which is why the getInt below still works.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Cleared so that the count after the loop covers just the three failing writes, which
    // together may give one warning.
    log.clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(store->setMany({{"XPcollected", 6 + i}, {"Bitcoins", 1.5f}}));
        EXPECT_EQ(store->writeProblem(), "the preference store is locked by another program");
    }
    EXPECT_EQ(log.count(LogLevel::Warning, "prefs:"), 1);
    // Reading goes on meanwhile.
    EXPECT_EQ(store->getInt("XPcollected"), 5);
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(store->setMany({{"XPcollected", 9}}));
    // The successful write also clears the reason left by the failed ones.
    EXPECT_EQ(store->writeProblem(), "");
    EXPECT_EQ(store->getInt("XPcollected"), 9);
}

TEST_F(SqlitePrefsTest, AMissingDirectoryIsReported) {
    file = dir.path / "no" / "such" / "prefs.sqlite3";
    auto result = SqlitePreferenceStore::open(file, log);
    EXPECT_FALSE(result);
    EXPECT_NE(result.message().find(file.string()), std::string::npos) << result.message();
    EXPECT_NE(result.message().find("unable to open"), std::string::npos) << result.message();
}

TEST_F(SqlitePrefsTest, AReadOnlyFileIsReported) {
    // The permission bits do not stop root, so the refusal could not be brought about.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
    // Makes a sound store and closes it, so that the missing write permission is the only thing
    // wrong with the file.
    open().reset();
    fs::permissions(file, fs::perms::owner_read);
    expectRefusedAndUntouched("read-only");
}

// Another program holds the store's lock in rollback-journal mode (the prefs tool on a file system
// without WAL, say). The game waits for it as long as its main connection would, and when it is
// not let go, it says the store is busy: nothing about moving a sound store away.
struct LockedStore : SqlitePrefsTest {
    sqlite3* holder = nullptr;
    void lockExclusively() {
        open().reset();
        // In rollback-journal mode an exclusive lock shuts out readers too. In WAL mode the open
        // could still read the file and the tests would not meet the lock.
        rawSql(file, "PRAGMA journal_mode=DELETE;");
        ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
        // The row is written but not committed. It disappears on ROLLBACK, so finding "held" later
        // would mean that unfinished work of the other program had been read.
        ASSERT_EQ(
            sqlite3_exec(holder, "BEGIN EXCLUSIVE; INSERT OR REPLACE INTO prefs VALUES ('held', 'int', 1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    void release() {
        sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        // Tells the destructor that there is nothing left to release; otherwise the connection
        // would be closed twice.
        holder = nullptr;
    }
    ~LockedStore() override {
        // Covers a test that ends before it calls release itself, so the lock does not outlive the
        // fixture.
        if (holder) release();
    }
};

TEST_F(LockedStore, ALockHeldPastTheWaitIsReportedAsBusyWithAdviceThatKeepsTheFile) {
    lockExclusively();
    auto result = SqlitePreferenceStore::open(file, log);
    EXPECT_FALSE(result);
    EXPECT_NE(result.message().find("in use by another program"), std::string::npos) << result.message();
    EXPECT_EQ(result.status().advice().find("move it away"), std::string::npos) << result.status().advice();
    EXPECT_NE(result.status().advice().find("close the other program"), std::string::npos)
        << result.status().advice();
    release();
    auto store = open();
    EXPECT_FALSE(store->hasKey("held"));
}

TEST_F(LockedStore, ALockLetGoWithinTheWaitIsWaitedFor) {
    lockExclusively();
    // The lock is let go from a second thread because open blocks this one while it waits. The
    // test needs the store's wait to be longer than these 300 ms.
    std::thread letGo([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release();
    });
    auto result = SqlitePreferenceStore::open(file, log);
    // Joined before anything else can end the test: destroying a running thread ends the process,
    // and the fixture's destructor reads the `holder` that this thread sets.
    letGo.join();
    EXPECT_TRUE(result) << result.message();
}

TEST_F(SqlitePrefsTest, ADamagedStoreIsAdvisedToBeMovedAway) {
    // A file without an SQLite header is damage and not a lock, so here the advice must be the one
    // that the busy case above must not give.
    writeBytes(file, std::string(4096, 'x'));
    auto result = SqlitePreferenceStore::open(file, log);
    EXPECT_FALSE(result);
    EXPECT_NE(result.status().advice().find("move it away"), std::string::npos) << result.status().advice();
}

TEST_F(SqlitePrefsTest, AValueWrittenByAnotherProgramReadsAsAbsent) {
    open().reset();
    rawSql(file,
           "INSERT INTO prefs VALUES ('odd', 'int', 'not a number'), ('big', 'int', 5000000000), "
           "('fine', 'int', 7);");
    auto store = open();
    EXPECT_EQ(store->getInt("odd"), 0);
    // 5000000000 is above INT_MAX, 2147483647. Cutting it to 32 bits would give 705032704; the
    // store must treat the value as absent instead.
    EXPECT_EQ(store->getInt("big"), 0);
    EXPECT_EQ(store->getString("odd"), "");
    // Only "fine" is listed: rows that read as absent are left out here as well.
    EXPECT_EQ(store->all().size(), 1u);
    EXPECT_TRUE(log.contains("\"odd\""));
}

TEST_F(SqlitePrefsTest, EachRowItCannotReadIsSkippedWithOneWarningNamingItsKey) {
    open().reset();
    // Every storage class in `value`, a type name it never writes, an int out of range and float bits
    // that are no 32-bit pattern.
    rawSql(file,
           "INSERT INTO prefs VALUES ('asText', 'int', 'abc'), ('asReal', 'int', 1.5), ('asBlob', 'text', "
           "x'00ff'), ('asNull', 'float', NULL), ('wide', 'wide', 1), ('huge', 'int', 9999999999), "
           "('negativeBits', 'float', -1), ('fine', 'int', 7);");
    auto store = open();
    const std::vector<std::string> foreign{"asText", "asReal", "asBlob",      "asNull",
                                           "wide",   "huge",   "negativeBits"};
    // Each round reads every bad key four times, once through all() and once through each getter.
    // After two rounds that is eight reads per key, and still one warning is allowed for each.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(store->all(), (std::vector<std::pair<std::string, PrefValue>>{{"fine", 7}}));
        for (const std::string& key : foreign) {
            EXPECT_EQ(store->getInt(key), 0);
            EXPECT_EQ(store->getFloat(key), 0.0f);
            EXPECT_EQ(store->getString(key), "");
        }
    }
    for (const std::string& key : foreign) EXPECT_EQ(log.count(LogLevel::Warning, '"' + key + '"'), 1) << key;
    // Once the game has written the key, another program's value there is news again.
    ASSERT_TRUE(store->setInt("asText", 3));
    // Changes the value and leaves the type at 'int'. The next getInt must give 0 and not the 3
    // just stored, so the store has to notice what another connection wrote.
    rawSql(file, "UPDATE prefs SET value = 'abc' WHERE key = 'asText';");
    EXPECT_EQ(store->getInt("asText"), 0);
    EXPECT_EQ(log.count(LogLevel::Warning, "\"asText\""), 2);
}

// ---------------------------------------------------------------------------------------------
// The double's failure switches.

TEST(MemoryPreferenceStoreTest, FailingWritesChangeNothing) {
    CapturingLog log;
    MemoryPreferenceStore store(log);
    ASSERT_TRUE(store.setInt("a", 1));
    store.setFailWrites(true);
    EXPECT_FALSE(store.setInt("a", 2));
    EXPECT_FALSE(store.setString("b", "x"));
    EXPECT_FALSE(store.remove("a"));
    EXPECT_FALSE(store.setMany({{"a", 3}, {"c", 4}}));
    EXPECT_EQ(store.getInt("a"), 1);
    EXPECT_EQ(store.all().size(), 1u);
    // A refused write must also be logged with its key in quotes.
    EXPECT_TRUE(log.contains("\"a\""));
    store.setFailWrites(false);
    EXPECT_TRUE(store.setInt("a", 2));
    // Only writes that succeed are counted: the setInt before the switch and the one after it. The
    // four refused calls add nothing.
    EXPECT_EQ(store.writeCount(), 2);
}

TEST(MemoryPreferenceStoreTest, FailWritesAfterLetsTheFirstOnesThrough) {
    MemoryPreferenceStore store;
    store.failWritesAfter(2);
    EXPECT_TRUE(store.setInt("a", 1));
    // A batch counts as one write however many pairs it holds. With the setInt before it that
    // makes two, so the next write fails while three keys are stored.
    EXPECT_TRUE(store.setMany({{"b", 2}, {"c", 3}}));
    EXPECT_FALSE(store.setInt("d", 4));
    EXPECT_EQ(store.all().size(), 3u);
}

}  // namespace
}  // namespace cp
