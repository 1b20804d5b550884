/*
 * Runs the `coinpusher prefs` command in-process against an in-memory store and checks its exit
 * status, its stdout and its stderr. Values enter either through the store's setters or through
 * the `set` command, so the two directions are tested apart: what the tool prints for a known
 * value, and what it stores for a typed argument. Status 0 means done, 1 means an absent key or a
 * failed write, and 2 means arguments the tool refuses. The store outlives each call within a
 * test, so a later command sees what an earlier one left.
 */
#include <gtest/gtest.h>

#include <bit>
#include <sstream>

#include "app/prefs_tool.hpp"
#include "platform/prefs_sqlite.hpp"

namespace cp {
namespace {

class PrefsToolTest : public testing::Test {
  protected:
    MemoryPreferenceStore store;
    std::ostringstream out, err;

    // Both streams are emptied first, so an expectation after a call sees the output of that call
    // alone.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return runPrefsTool(args, store, out, err);
    }
};

TEST_F(PrefsToolTest, ListPrintsSortedTypedLinesWithEscapes) {
    // The keys sort by byte value, so capitals come before "firstPlay". The float prints in the
    // shortest form that reads back the same, 0.1 rather than 0.100000001.
    store.setFloat("Bitcoins", 0.1f);
    store.setInt("firstPlay", 1);
    store.setString("LastDateTimeForRegenOffline", "-8586000000000000000");
    store.setString("note", "tab\there\nnew line \\");
    EXPECT_EQ(run({"list"}), 0);
    // A tab separates the columns and a newline ends a row, so both are escaped inside a value,
    // and so is the backslash that marks an escape.
    EXPECT_EQ(out.str(),
              "Bitcoins\tfloat\t0.1\n"
              "LastDateTimeForRegenOffline\ttext\t-8586000000000000000\n"
              "firstPlay\tint\t1\n"
              "note\ttext\ttab\\there\\nnew line \\\\\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(PrefsToolTest, ListOnAnEmptyStoreSaysSoOnStderr) {
    EXPECT_EQ(run({"list"}), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "coinpusher prefs: the store holds no values yet\n");
}

TEST_F(PrefsToolTest, GetPrintsTheValueAsStored) {
    store.setFloat("Volume", 1e-38f);
    store.setString("note", "a\tb");
    EXPECT_EQ(run({"get", "Volume"}), 0);
    EXPECT_EQ(out.str(), "1e-38\n");
    EXPECT_EQ(run({"get", "note"}), 0);
    // Unlike `list`, `get` writes the text raw: the tab comes out as a tab. Keys are case
    // sensitive, so "volume" below is absent although "Volume" is set.
    EXPECT_EQ(out.str(), "a\tb\n");
    EXPECT_EQ(run({"get", "volume"}), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("\"volume\""), std::string::npos);
}

TEST_F(PrefsToolTest, SetStoresEachTypeExactly) {
    EXPECT_EQ(run({"set", "level", "int", "-2147483648"}), 0);
    EXPECT_EQ(store.getInt("level"), INT32_MIN);
    EXPECT_EQ(run({"set", "Volume", "float", "0.1"}), 0);
    EXPECT_EQ(store.getFloat("Volume"), 0.1f);
    EXPECT_EQ(run({"set", "neg", "float", "-0"}), 0);
    // -0.0f == 0.0f is true, so only the bit pattern shows that the sign survived.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store.getFloat("neg")), 0x80000000u);
    // 1e-40 is below the normal float range but still representable as a subnormal, so it is
    // accepted. 1e-50 would round to zero and is among the refused cases further down.
    EXPECT_EQ(run({"set", "tiny", "float", "1e-40"}), 0);
    EXPECT_EQ(run({"get", "tiny"}), 0);
    EXPECT_EQ(out.str(), "1e-40\n");
    EXPECT_EQ(run({"set", "note", "text", ""}), 0);
    EXPECT_TRUE(store.hasKey("note"));
    EXPECT_EQ(run({"set", "level", "text", "12"}), 0);  // a new type replaces the old
    // The key now holds text, and an int read gives the default 0 instead of parsing "12".
    EXPECT_EQ(store.getInt("level"), 0);
    EXPECT_EQ(store.getString("level"), "12");
}

TEST_F(PrefsToolTest, UnsetRemovesAndReportsAnAbsentKey) {
    store.setInt("level", 2);
    EXPECT_EQ(run({"unset", "level"}), 0);
    EXPECT_FALSE(store.hasKey("level"));
    EXPECT_EQ(run({"unset", "level"}), 1);
    EXPECT_NE(err.str().find("\"level\""), std::string::npos);
}

TEST_F(PrefsToolTest, BadArgumentsExitTwoWithOneUsageLineAndChangeNothing) {
    // This value must survive the refused commands below, most of which name the same key.
    store.setInt("k", 7);
    const std::vector<std::vector<std::string>> cases{
        {},
        {"frob"},
        {"list", "extra"},
        {"get"},
        {"get", "k", "extra"},
        {"get", ""},
        {"unset"},
        {"set", "k", "int"},
        {"set", "k", "int", "1", "2"},
        {"set", "", "int", "1"},
        {"set", "k", "bool", "1"},
        {"set", "k", "Int", "1"},
        {"set", "k", "int", ""},
        {"set", "k", "int", "12x"},
        {"set", "k", "int", " 5"},
        {"set", "k", "int", "+5"},
        {"set", "k", "int", "1.0"},
        {"set", "k", "int", "2147483648"},
        {"set", "k", "int", "-2147483649"},
        {"set", "k", "float", ""},
        {"set", "k", "float", "nan"},
        {"set", "k", "float", "inf"},
        {"set", "k", "float", "-inf"},
        {"set", "k", "float", "1e39"},
        {"set", "k", "float", "1e-50"},
        {"set", "k", "float", "1.5f"},
        {"set", "k", "float", "0x1p3"},
        {"set", "k", "float", "1,5"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        EXPECT_EQ(run(args), 2) << shown;
        EXPECT_EQ(out.str(), "") << shown;
        const std::string message = err.str();
        EXPECT_NE(message.find("usage: coinpusher prefs"), std::string::npos) << shown << ": " << message;
        // The first newline is also the last character, which proves the message is one complete
        // line.
        EXPECT_EQ(message.find('\n'), message.size() - 1) << shown << ": " << message;
    }
    EXPECT_EQ(store.all().size(), 1u);
    EXPECT_EQ(store.getInt("k"), 7);
}

TEST_F(PrefsToolTest, AFailingStoreIsReported) {
    // The arguments are valid here, so the refused write gives status 1 and not the usage status
    // 2.
    store.setFailWrites(true);
    EXPECT_EQ(run({"set", "k", "int", "1"}), 1);
    EXPECT_NE(err.str().find("could not store"), std::string::npos);
}

}  // namespace
}  // namespace cp
