/*
 * Checks the saved board's byte stream from both sides. The writer's output is compared with
 * streams assembled by hand from the test helpers, then fed back through the reader. Two tables
 * drive the reader further: valid streams the writer would not produce, which must give the
 * expected data, and faulty ones, which must give a particular message. The accepted streams are
 * used again for the truncation test, so a new entry there is also cut at each length. Validation
 * of the vector texts is a separate step, tested last on damaged copies of one sample board.
 */
#include "persistence/game_data.hpp"

#include <gtest/gtest.h>

#include "nrbf_bytes.hpp"

namespace cp {
namespace {

using test::array;
using test::Bytes;
using test::classRecord;
using test::end;
using test::header;
using test::library;
using test::Member;
using test::prefix;
using test::ref;
using test::standardMembers;
using test::string;

Result<GameData> read(const Bytes& b) {
    return readGameData(b.v);
}

// Tag, position and rotation arrays are parallel, so the three coin arrays have equal lengths, as
// do the three prize arrays; tests that damage the board rely on it being valid to begin with. The
// repeated tag makes the writer meet the same text twice.
GameData sampleBoard() {
    GameData d;
    d.coin = 57;
    d.xp = 1234;
    d.goCoinTag = {"CoinStandard", "BitCoin", "CoinStandard"};
    d.goCoinPos = {"1.235,0.000,-3.000", "-0.500,2.250,10.125", "0.000,0.000,0.000"};
    d.goCoinRot = {"0.000,90.000,0.000", "359.999,0.000,12.500", "45.000,45.000,45.000"};
    d.goPrizeTag = {"Amethyst", "Type_A_Red"};
    d.goPrizePos = {"3.000,1.000,2.000", "0.100,0.200,0.300"};
    d.goPrizeRot = {"0.000,0.000,0.000", "180.000,0.000,270.000"};
    return d;
}

// The size adds up as header 17, library 76, class record 121, the two integers 8, six references
// of 5 bytes, six empty arrays of 9 bytes and the end byte: 17 + 76 + 121 + 8 + 30 + 54 + 1 = 307.
TEST(GameDataWrite, EmptyBoardIsTheFixed307ByteStream) {
    Bytes expected;
    expected.u8(0).i32(1).i32(-1).i32(1).i32(0);  // header
    expected.u8(12).i32(2).str(test::kLib);       // library
    expected.u8(5).i32(1).str("SaveManagerScript+GameData").i32(8);
    for (const char* name :
         {"coin", "xp", "goCoinTag", "goCoinPos", "goCoinRot", "goPrizeTag", "goPrizePos", "goPrizeRot"}) {
        expected.str(name);
    }
    // The kinds of the members come as one block after the names, and the extra type byte follows
    // for the two primitive members alone; the closing 2 ties the class to the library record
    // above.
    for (int kind : {0, 0, 6, 6, 6, 6, 6, 6}) expected.u8(kind);
    expected.u8(8).u8(8).i32(2);
    expected.i32(0).i32(0);
    // The class record holds references, not the arrays themselves, so ids 3 to 8 appear twice:
    // first as member values, then as the ids of the arrays that follow.
    for (int id = 3; id <= 8; ++id) expected.u8(9).i32(id);
    for (int id = 3; id <= 8; ++id) expected.u8(17).i32(id).i32(0);
    expected.u8(11);
    ASSERT_EQ(expected.v.size(), 307u);

    const auto bytes = writeGameData(GameData{});
    EXPECT_EQ(bytes, expected.v);
    // Fixed landmarks of the layout: header id -1, the library name's one-byte prefix 70.
    ASSERT_EQ(bytes.size(), 307u);
    // Byte 5 follows the record type and the four-byte root id; byte 22 follows the 17-byte
    // header, the library's type byte and its four-byte id. The last offset, 222, is the first
    // member reference.
    EXPECT_EQ(bytes[5], 0xFF);
    EXPECT_EQ(bytes[22], 70);
    EXPECT_EQ(bytes[17 + 76], 5);
    EXPECT_EQ(bytes[17 + 76 + 121 + 8], 9);
}

TEST(GameDataWrite, OneCoinGetsStringIds9To11AndEmptyPrizeArrays) {
    GameData d;
    d.coin = 12;
    d.xp = -3;
    d.goCoinTag = {"CoinStandard"};
    d.goCoinPos = {"1.235,0.000,-3.000"};
    d.goCoinRot = {"0.000,90.000,0.000"};

    // Object ids continue after the six arrays, so the first string gets 9. Empty prize arrays use
    // up no string ids but are still written.
    Bytes expected = prefix(12, -3);
    expected.add(array(3, {string(9, "CoinStandard")}))
        .add(array(4, {string(10, "1.235,0.000,-3.000")}))
        .add(array(5, {string(11, "0.000,90.000,0.000")}))
        .add(array(6, {}))
        .add(array(7, {}))
        .add(array(8, {}))
        .add(end());

    const auto bytes = writeGameData(d);
    EXPECT_EQ(bytes, expected.v);
    // A string record costs 6 bytes besides its text: type, four-byte id and a one-byte length.
    // The texts have 12, 18 and 18 bytes, which makes 373 in total.
    EXPECT_EQ(bytes.size(), 307u + 3 * 6 + 12 + 18 + 18);
}

TEST(GameDataWrite, RoundTripsThroughTheReader) {
    GameData board = sampleBoard();
    GameData odd;
    odd.coin = INT32_MIN;
    odd.xp = INT32_MAX;
    // A length of 200 does not fit in seven bits and is written as C8 01. The umlaut takes two
    // bytes, so a length counted in characters would be wrong, and the empty text must survive as
    // an element.
    odd.goCoinTag = {std::string(200, 'x'), "Münze", ""};  // two-byte length prefix, multi-byte UTF-8
    odd.goCoinPos = {"1,2,3", "4,5,6", "7,8,9"};
    odd.goCoinRot = {"0,0,0", "0,0,0", "0,0,0"};

    for (const GameData& d : {GameData{}, board, odd}) {
        const auto bytes = writeGameData(d);
        const auto result = readGameData(bytes);
        ASSERT_TRUE(result) << result.message();
        EXPECT_TRUE(result.message().empty());
        EXPECT_EQ(*result, d);
        // Writing the data that was read must give the same bytes again, so loading and saving
        // does not alter a file from this writer.
        EXPECT_EQ(writeGameData(*result), bytes);
    }
}

// ---------------------------------------------------------------------------------------------
// Streams another writer of the same record may produce.

struct AcceptCase {
    const char* name;
    Bytes stream;
    GameData expected;
};

// Builds streams that differ from the writer's output in ids, order or sharing but describe a
// valid record, together with the data they must yield.
std::vector<AcceptCase> acceptCases() {
    std::vector<AcceptCase> cases;

    {  // BinaryFormatter repeats a string instance as a reference, within and across arrays.
        GameData d;
        d.goCoinTag = {"CoinStandard", "CoinStandard"};
        d.goCoinPos = {"1.000,2.000,3.000", "0.000,0.000,0.000"};
        d.goCoinRot = {"0.000,0.000,0.000", "0.000,0.000,0.000"};
        d.goPrizeTag = {"Amethyst"};
        d.goPrizePos = {"1.000,2.000,3.000"};
        d.goPrizeRot = {"0.000,0.000,0.000"};
        Bytes b = prefix();
        // Strings 10 and 11 are defined inside the position array and used again by the rotation
        // and prize arrays, so string ids belong to the whole stream and not to the array that
        // holds them.
        b.add(array(3, {string(9, "CoinStandard"), ref(9)}))
            .add(array(4, {string(10, "1.000,2.000,3.000"), string(11, "0.000,0.000,0.000")}))
            .add(array(5, {ref(11), ref(11)}))
            .add(array(6, {string(12, "Amethyst")}))
            .add(array(7, {ref(10)}))
            .add(array(8, {ref(11)}))
            .add(end());
        cases.push_back({"repeated strings as references", b, d});
    }
    {  // Arrays in reverse order, string ids rising in stream order.
        GameData d;
        d.coin = 5;
        d.goCoinTag = {"BitCoin"};
        d.goCoinPos = {"1,1,1"};
        d.goCoinRot = {"2,2,2"};
        Bytes b = prefix(5, 0);
        // Member references fix which array belongs to which member; the order in which the arrays
        // arrive carries no meaning.
        b.add(array(8, {}))
            .add(array(7, {}))
            .add(array(6, {}))
            .add(array(5, {string(9, "2,2,2")}))
            .add(array(4, {string(10, "1,1,1")}))
            .add(array(3, {string(11, "BitCoin")}))
            .add(end());
        cases.push_back({"arrays in reverse order", b, d});
    }
    {  // A reference to a string that a later record defines.
        GameData d;
        d.goCoinTag = d.goPrizeTag = {"BitCoin"};
        d.goCoinPos = d.goPrizePos = {"1,1,1"};
        d.goCoinRot = d.goPrizeRot = {"2,2,2"};
        Bytes b = prefix();
        // Reference 12 comes three arrays before the string it names, so elements cannot be
        // resolved while their array is being read; that has to wait until later records are
        // known.
        b.add(array(3, {ref(12)}))
            .add(array(4, {string(10, "1,1,1")}))
            .add(array(5, {string(11, "2,2,2")}))
            .add(array(6, {string(12, "BitCoin")}))
            .add(array(7, {ref(10)}))
            .add(array(8, {ref(11)}))
            .add(end());
        cases.push_back({"forward string reference", b, d});
    }
    {  // Members in another order, another library name and id, root id 4, a second library.
        GameData d;
        d.coin = -7;
        d.xp = 99;
        d.goPrizeTag = {"Garnet"};
        d.goPrizePos = {"0,0,0"};
        d.goPrizeRot = {"1,2,3"};
        std::vector<Member> members = {{"goPrizeRot", 6}, {"xp", 0, 8},    {"goCoinTag", 6},
                                       {"goPrizeTag", 6}, {"coin", 0, 8},  {"goCoinPos", 6},
                                       {"goPrizePos", 6}, {"goCoinRot", 6}};
        // The root id in the header must equal the class id, so both are 4 here. Library 30 is
        // defined but not used by the class, which names library 7.
        Bytes b = header(4);
        b.add(library(30, "Other")).add(library(7, "Game, Version=1.2.3.4, Culture=neutral"));
        b.add(classRecord(members, 7, "SaveManagerScript+GameData", 4));
        // Values follow the member order declared above, so 99 is xp and -7 is coin. A reader that
        // assumed the usual order would take a reference for a number.
        b.add(ref(50)).i32(99).add(ref(51)).add(ref(52)).i32(-7).add(ref(53)).add(ref(54)).add(ref(55));
        b.add(array(55, {}))
            .add(library(31, "Late"))
            .add(array(54, {string(60, "0,0,0")}))
            .add(array(53, {}))
            .add(array(52, {string(61, "Garnet")}))
            .add(array(51, {}))
            .add(array(50, {string(62, "1,2,3")}))
            .add(end());
        cases.push_back({"members in another order, other library", b, d});
    }
    {  // Two members may share one array object.
        GameData d;
        d.goCoinTag = d.goCoinPos = d.goCoinRot = {"1,2,3"};
        Bytes b = header();
        b.add(library()).add(classRecord()).i32(0).i32(0);
        // Three members refer to array 3 and three to array 6, so one array may fill several
        // fields; the reader has to copy its strings rather than hand them over to the first
        // member.
        for (int id : {3, 3, 3, 6, 6, 6}) b.add(ref(id));
        b.add(array(3, {string(9, "1,2,3")})).add(array(6, {})).add(end());
        cases.push_back({"members sharing arrays", b, d});
    }
    return cases;
}

TEST(GameDataRead, AcceptsOtherValidShapesOfTheRecord) {
    for (const auto& c : acceptCases()) {
        const auto result = read(c.stream);
        // The assertion stops the test before a failed result is dereferenced in the next check.
        ASSERT_TRUE(result) << c.name << ": " << result.message();
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------

struct RejectCase {
    const char* name;
    Bytes stream;
    const char* error;  // a part of the expected message
};

// Takes the stream by value, so a prefix passed in is extended as a copy, and closes it with the
// end record.
Bytes withArrays(Bytes b, std::vector<Bytes> arrays) {
    for (const auto& a : arrays) b.add(a);
    return b.add(end());
}

// Leaves out the end record so that a case can put one more record, or nothing, after an otherwise
// complete set of arrays.
Bytes emptyArrays3To8(Bytes b) {
    for (int id = 3; id <= 8; ++id) b.add(array(id, {}));
    return b;
}

// The stream stops right after the class record. These cases therefore get their message only if
// the class description is checked before a member value is read; otherwise the reader would
// report the end of the input.
Bytes membersThen(const std::vector<Member>& members, int libraryId = 2,
                  std::string_view name = "SaveManagerScript+GameData") {
    return header().add(library()).add(classRecord(members, libraryId, name));
}

std::vector<RejectCase> rejectCases() {
    std::vector<RejectCase> c;
    const Bytes valid = emptyArrays3To8(prefix()).add(end());

    c.push_back({"empty input", Bytes{}, "ends at byte 0"});
    c.push_back({"no header", Bytes{}.u8(5).add(valid), "does not start with a serialization header"});
    c.push_back({"other version", Bytes{}.u8(0).i32(1).i32(-1).i32(2).i32(0), "format version 2.0"});
    c.push_back({"wrong class name", membersThen(standardMembers(), 2, "SaveManagerScript+Other"),
                 "of class \"SaveManagerScript+Other\""});
    {
        auto m = standardMembers();
        m.erase(m.begin() + 1);
        c.push_back({"missing member", membersThen(m), "member xp is missing"});
    }
    {
        auto m = standardMembers();
        m.push_back({"bonus", 0, 8});
        c.push_back({"extra member", membersThen(m), "unexpected member \"bonus\""});
    }
    {
        auto m = standardMembers();
        // Renaming xp to coin leaves xp missing as well, but the repeated name is the fault that
        // must be reported.
        m[1].name = "coin";
        c.push_back({"duplicate member", membersThen(m), "member coin appears twice"});
    }
    {
        auto m = standardMembers();
        // Replacing the whole member also resets its primitive type to -1, so classRecord writes
        // no type byte for it and the record stays well formed.
        m[0] = {"coin", 1};
        c.push_back({"int member as string", membersThen(m), "member coin is of binary type 1"});
    }
    {
        auto m = standardMembers();
        m[2] = {"goCoinTag", 5};
        c.push_back({"object array member", membersThen(m), "member goCoinTag is of binary type 5"});
    }
    {
        auto m = standardMembers();
        m[1].primitive = 9;
        c.push_back({"int64 member", membersThen(m), "member xp is of primitive type 9"});
    }
    c.push_back({"class names an undefined library", membersThen(standardMembers(), 5), "names library 5"});
    // The class takes id 4 while the header still announces root object 1.
    c.push_back(
        {"root id differs from the class id",
         header(1).add(library()).add(classRecord(standardMembers(), 2, "SaveManagerScript+GameData", 4)),
         "root object 1"});
    // No names follow the count, so the claim itself must be refused instead of being used to read
    // or reserve 100000 entries.
    c.push_back(
        {"class member count huge",
         header().add(library()).add(Bytes{}.u8(5).i32(1).str("SaveManagerScript+GameData").i32(100000)),
         "claims 100000 members"});
    // Byte 93 is where the 17-byte header and the 76-byte library record end.
    c.push_back({"array before the class record", header().add(library()).add(array(3, {})),
                 "expected the class record at byte 93, found record type 17"});
    c.push_back(
        {"duplicate library id", header().add(library()).add(library()), "library id 2 is defined twice"});
    c.push_back({"null member", header().add(library()).add(classRecord()).i32(0).i32(0).u8(10),
                 "member goCoinTag is null"});
    c.push_back({"inline string as member value",
                 header().add(library()).add(classRecord()).i32(0).i32(0).add(string(3, "x")),
                 "member goCoinTag holds record type 6"});
    c.push_back(
        {"unknown record type", emptyArrays3To8(prefix()).u8(42).add(end()), "unexpected record type 42"});
    c.push_back({"binary array record", emptyArrays3To8(prefix()).u8(7), "unexpected record type 7"});
    c.push_back(
        {"second class record", emptyArrays3To8(prefix()).add(classRecord()), "unexpected record type 5"});
    c.push_back({"string outside an array", emptyArrays3To8(prefix()).add(string(9, "x")).add(end()),
                 "unexpected record type 6"});
    c.push_back({"dangling member reference",
                 withArrays(prefix(), {array(3, {}), array(4, {}), array(5, {}), array(6, {}), array(7, {})}),
                 "member goPrizeRot refers to object 8, which the stream lacks"});
    {
        // Object 9 does exist, as a string inside array 3, so finding the id is not enough: the
        // kind of object has to be checked too.
        Bytes b = header().add(library()).add(classRecord()).i32(0).i32(0);
        for (int id : {3, 4, 5, 6, 7, 9}) b.add(ref(id));
        c.push_back({"member reference to a string",
                     withArrays(b, {array(3, {string(9, "x")}), array(4, {string(10, "y")}),
                                    array(5, {string(11, "z")}), array(6, {}), array(7, {})}),
                     "member goPrizeRot refers to object 9, which is not a string array"});
    }
    // The other two coin arrays also get one element, so unequal lengths cannot be the reason for
    // the refusal; the same holds for the next two cases.
    c.push_back(
        {"dangling element reference",
         withArrays(prefix(), {array(3, {ref(99)}), array(4, {string(9, "a")}), array(5, {string(10, "b")}),
                               array(6, {}), array(7, {}), array(8, {})}),
         "element 0 of array 3 refers to object 99, which the stream lacks"});
    // Array 4 is not yet defined when the reference to it is read, so the wrong kind shows up only
    // once the later record is known.
    c.push_back(
        {"element reference to an array",
         withArrays(prefix(), {array(3, {ref(4)}), array(4, {string(9, "a")}), array(5, {string(10, "b")}),
                               array(6, {}), array(7, {}), array(8, {})}),
         "element 0 of array 3 refers to object 4, which is not a string"});
    c.push_back(
        {"element reference to the class",
         withArrays(prefix(), {array(3, {ref(1)}), array(4, {string(9, "a")}), array(5, {string(10, "b")}),
                               array(6, {}), array(7, {}), array(8, {})}),
         "refers to object 1, which is not a string"});
    // Array 40 has no member referring to it and the stream lacks its end record, yet the null is
    // what must be reported, so nulls are refused while the array is being read.
    c.push_back({"null element", emptyArrays3To8(prefix()).add(Bytes{}.u8(17).i32(40).i32(1).u8(10)),
                 "array 40 holds a null element at index 0"});
    // One record can stand for a run of nulls, with a one-byte count here and a four-byte count in
    // the next case. The message names the first index of the run, which is 1 after a leading
    // string.
    c.push_back({"null elements (256)", prefix().add(Bytes{}.u8(17).i32(3).i32(2).u8(13).u8(2)),
                 "array 3 holds a null element at index 0"});
    c.push_back({"null elements (multiple)",
                 prefix().add(Bytes{}.u8(17).i32(3).i32(3).add(string(9, "a")).u8(14).i32(2)),
                 "array 3 holds a null element at index 1"});
    // The prefix takes 252 bytes and the array's type, id and length another 9, so its first
    // element starts at byte 261.
    c.push_back({"element of another record type", prefix().add(Bytes{}.u8(17).i32(3).i32(1).u8(8).i32(0)),
                 "element 0 of array 3 at byte 261 has record type 8"});
    c.push_back({"unequal coin arrays",
                 withArrays(prefix(), {array(3, {string(9, "CoinStandard")}), array(4, {}), array(5, {}),
                                       array(6, {}), array(7, {}), array(8, {})}),
                 "the coin arrays differ in length (tags 1, positions 0, rotations 0)"});
    c.push_back(
        {"unequal prize arrays",
         withArrays(prefix(), {array(3, {}), array(4, {}), array(5, {}), array(6, {string(9, "Garnet")}),
                               array(7, {string(10, "1,2,3")}), array(8, {})}),
         "the prize arrays differ in length (tags 1, positions 1, rotations 0)"});
    c.push_back({"duplicate string id", withArrays(prefix(), {array(3, {string(9, "a"), string(9, "b")})}),
                 "object id 9 is used twice"});
    c.push_back({"duplicate array id", withArrays(prefix(), {array(3, {}), array(3, {})}),
                 "object id 3 is used twice"});
    // Classes, arrays and strings share one set of ids, so an array may not reuse the id of the
    // class record.
    c.push_back({"array id equal to the class id", withArrays(prefix(), {array(1, {})}),
                 "object id 1 is used twice"});
    c.push_back({"unreferenced array", emptyArrays3To8(prefix()).add(array(40, {})).add(end()),
                 "array 40 is not referenced by any member"});
    c.push_back(
        {"trailing garbage", Bytes{valid}.u8(0).u8(0), "trailing data after the message end (2 bytes)"});
    // The complete empty board has 307 bytes, and leaving out the end byte makes it stop at 306.
    c.push_back({"no message end", emptyArrays3To8(prefix()), "ends at byte 306"});
    // A reader that reserved memory for the claimed length would ask for two billion strings; this
    // one has to notice that the input ends after a single element.
    c.push_back({"huge array length", prefix().u8(17).i32(3).i32(0x7FFFFFFF).add(string(9, "a")),
                 "array 3 at byte 252 claims 2147483647 elements but the stream ends after 1 of them"});
    c.push_back({"negative array length", prefix().u8(17).i32(3).i32(-1), "array 3 has negative length -1"});
    // Four bytes of FF give 28 set bits and the 07 adds three more at the top, which is 2^31 - 1.
    // The length field sits at 252 + 9 + 1 + 4 = 266, and five letters follow it.
    c.push_back({"huge string length",
                 prefix()
                     .u8(17)
                     .i32(3)
                     .i32(1)
                     .u8(6)
                     .i32(9)
                     .u8(0xFF)
                     .u8(0xFF)
                     .u8(0xFF)
                     .u8(0xFF)
                     .u8(0x07)
                     .u8('a')
                     .u8('b')
                     .u8('c')
                     .u8('d')
                     .u8('e'),
                 "string at byte 266 claims 2147483647 bytes but only 5 remain"});
    // With 0F as fifth byte the value would have 32 set bits, one more than a non-negative int32
    // can hold, so the prefix itself is malformed rather than too long for the input.
    c.push_back({"string length beyond int32",
                 prefix()
                     .u8(17)
                     .i32(3)
                     .i32(1)
                     .u8(6)
                     .i32(9)
                     .u8(0xFF)
                     .u8(0xFF)
                     .u8(0xFF)
                     .u8(0xFF)
                     .u8(0x0F)
                     .u8(0)
                     .u8(0)
                     .u8(0)
                     .u8(0)
                     .u8(0),
                 "length prefix of the string at byte 266 is malformed"});
    // The value would be zero, but five bytes in a row ask for a continuation, and the prefix may
    // not run to a sixth.
    c.push_back(
        {"six-byte length prefix",
         prefix().u8(17).i32(3).i32(1).u8(6).i32(9).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x00).u8(
             0),
         "is malformed"});
    // C3 opens a two-byte sequence, and 28 is not a continuation byte.
    c.push_back({"invalid UTF-8", prefix().add(array(3, {string(9, "\xC3\x28")})), "is not valid UTF-8"});
    c.push_back({"truncated class name", header().add(library()).u8(5).i32(1).u8(26).u8('S'),
                 "class name at byte 98 claims 26 bytes but only 1 remain"});
    return c;
}

TEST(GameDataRead, RefusesEveryOtherShapeWithAClearMessage) {
    for (const auto& c : rejectCases()) {
        const auto result = read(c.stream);
        EXPECT_FALSE(result) << c.name;
        // Comparing a part of the message leaves its surrounding wording free to change. The
        // message must also stay on one line.
        EXPECT_NE(result.message().find(c.error), std::string::npos)
            << c.name << ": got \"" << result.message() << "\", want \"" << c.error << "\"";
        EXPECT_EQ(result.message().find('\n'), std::string::npos) << c.name;
    }
}

TEST(GameDataRead, EveryTruncationFails) {
    std::vector<std::vector<std::uint8_t>> streams = {writeGameData(sampleBoard())};
    for (const auto& c : acceptCases()) streams.push_back(c.stream.v);
    for (const auto& full : streams) {
        // The longest cut, one byte short, loses just the end record, so data that is otherwise
        // complete must still be refused without it.
        for (std::size_t n = 0; n < full.size(); ++n) {
            const auto result = readGameData(std::span(full.data(), n));
            ASSERT_FALSE(result) << "length " << n << " of " << full.size();
            EXPECT_FALSE(result.message().empty());
        }
    }
}

TEST(GameDataRead, DamagedBytesNeverCrashAndWhatReadsRoundTrips) {
    const auto good = writeGameData(sampleBoard());
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Some replacements equal the old byte or merely change a number or a letter, so a
        // successful read is allowed here; a failure has to come with a message.
        for (std::uint8_t value : {0x00, 0x09, 0x0A, 0x7F, 0x80, 0xFF}) {
            auto bytes = good;
            bytes[i] = value;
            const auto result = readGameData(bytes);
            if (!result) {
                EXPECT_FALSE(result.message().empty());
                continue;
            }
            // The comparison is between data, not bytes, because damage may leave an id or library
            // name that the reader accepts and the writer would not produce.
            const auto again = readGameData(writeGameData(*result));
            ASSERT_TRUE(again) << again.message();
            EXPECT_EQ(*again, *result);
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST(GameDataValidate, NamesTheFirstBadEntry) {
    // An empty message stands for a valid board, including one with no entries at all.
    EXPECT_EQ(validateGameData(GameData{}).message(), "");
    EXPECT_EQ(validateGameData(sampleBoard()).message(), "");

    struct Case {
        const char* name;
        void (*damage)(GameData&);
        const char* error;
    };
    // Messages name the array and the index, and quote the text with control bytes escaped: a
    // newline appears as \x0A, which keeps the message on one line.
    const Case cases[] = {
        {"two parts", [](GameData& d) { d.goCoinPos[1] = "1.0,2.0"; },
         "goCoinPos[1] is not a vector text: \"1.0,2.0\""},
        {"garbage", [](GameData& d) { d.goCoinRot[0] = "abc"; }, "goCoinRot[0] is not a vector text"},
        {"nan", [](GameData& d) { d.goPrizePos[1] = "1,2,nan"; }, "goPrizePos[1]"},
        {"comma decimal", [](GameData& d) { d.goPrizeRot[0] = "1,5;2,5;3,5"; }, "goPrizeRot[0]"},
        {"control bytes quoted", [](GameData& d) { d.goPrizeRot[1] = "x\ny"; }, "\"x\\x0Ay\""},
        {"coin lengths", [](GameData& d) { d.goCoinRot.pop_back(); }, "the coin arrays differ in length"},
        {"prize lengths", [](GameData& d) { d.goPrizeTag.push_back("Garnet"); },
         "the prize arrays differ in length"},
    };
    for (const auto& c : cases) {
        GameData d = sampleBoard();
        // A fresh sample board is built for each case, so damage does not carry over from one to
        // the next.
        c.damage(d);
        const Status valid = validateGameData(d);
        EXPECT_FALSE(valid) << c.name;
        EXPECT_NE(valid.message().find(c.error), std::string::npos) << c.name << ": " << valid.message();
        EXPECT_EQ(valid.message().find('\n'), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace cp
