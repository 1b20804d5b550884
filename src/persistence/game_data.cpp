/*
 * Writes a board snapshot as a .NET binary serialization stream, reads one back and checks its
 * vector texts. The writer emits a single fixed layout, while the Parser also accepts members in
 * another order, arrays in any order and strings shared by reference. Parsing takes two stages: a
 * forward pass records objects by id, then resolve follows the ids and fills the GameData. The
 * first failure stores a message and ends the parse, so no partial snapshot is returned. Vector
 * texts are not examined while parsing; validateGameData does that separately.
 */
#include "persistence/game_data.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "persistence/nrbf.hpp"
#include "persistence/vector_text.hpp"

namespace cp {
namespace {

using nrbf::BinaryType;
using nrbf::RecordType;

constexpr std::size_t kMemberCount = 8;
// The position in this table is the member index used throughout the parser, and also the order in
// which the writer emits members.
constexpr std::array<std::string_view, kMemberCount> kMemberNames = {
    "coin", "xp", "goCoinTag", "goCoinPos", "goCoinRot", "goPrizeTag", "goPrizePos", "goPrizeRot"};
// Members below this index (coin and xp) are Int32 values stored in place; the rest are string
// arrays stored by reference.
constexpr std::size_t kFirstArrayMember = 2;
constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kLibraryId = 2;
constexpr std::int32_t kFirstArrayId = 3;
// Ids 3 to 8 belong to the six arrays, so strings start at 9. A further array would have to move
// this, or the ids would collide.
constexpr std::int32_t kFirstStringId = 9;
// Far above any real board (a few hundred pieces make tens of kilobytes); bounds what a hostile
// file can make the reader hold.
constexpr std::size_t kMaxBytes = 64u << 20;
// The smallest element record the reader accepts: a member reference, type byte and id.
constexpr std::size_t kMinElementBytes = 5;

// The order must match kMemberNames from index 2 on, because the writer pairs entry k with array
// id 3 + k.
std::array<const std::vector<std::string>*, 6> arraysOf(const GameData& d) {
    return {&d.goCoinTag, &d.goCoinPos, &d.goCoinRot, &d.goPrizeTag, &d.goPrizePos, &d.goPrizeRot};
}

template <class Int>
std::string num(Int v) {
    return std::to_string(v);
}

// ---------------------------------------------------------------------------------------------

class Parser {
  public:
    explicit Parser(std::span<const std::uint8_t> bytes) : in_(bytes), size_(bytes.size()) {}

    // Meant for one call per Parser: the tables and the read position are not reset.
    std::optional<GameData> run();
    const std::string& error() const { return error_; }

  private:
    enum class Kind { Class, String, Array };
    struct Object {
        Kind kind;
        std::size_t index;  // into strings_ or arrays_
    };
    struct Array {
        std::int32_t id = 0;
        // Ids are kept instead of text because a reference may name a string that appears later in
        // the stream.
        std::vector<std::int32_t> elements;  // ids of string records
        bool referenced = false;
    };

    // Returns false so that a reader can record the message and leave in one statement.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }
    bool truncated(const char* what) {
        return fail("the stream ends at byte " + num(in_.offset()) + " inside " + what);
    }
    // The right side runs only when the read fails, so success leaves error_ untouched.
    bool byte(std::uint8_t& v, const char* what) { return in_.byte(v) || truncated(what); }
    bool int32(std::int32_t& v, const char* what) { return in_.int32(v) || truncated(what); }
    bool text(std::string& v, const char* what);
    bool addObject(std::int32_t id, Kind kind, std::size_t index);

    bool header();
    bool library();
    bool classRecord();
    bool memberValues();
    bool array();
    bool resolve(GameData& out);

    nrbf::Cursor in_;
    std::size_t size_;
    std::string error_;
    std::int32_t rootId_ = 0;
    std::set<std::int32_t> libraries_;
    // The class, the arrays and the strings share this one id space; libraries have their own set.
    std::map<std::int32_t, Object> objects_;
    std::vector<std::string> strings_;
    std::vector<Array> arrays_;
    std::array<std::size_t, kMemberCount> order_{};  // stream position -> member index
    std::int32_t coin_ = 0, xp_ = 0;
    // Indexed by member index, not by stream position; the entries for coin and xp stay unused.
    std::array<std::int32_t, kMemberCount> memberRefs_{};
};

bool Parser::text(std::string& v, const char* what) {
    // Taken before the read, so that messages point at the length prefix and not at wherever
    // reading stopped.
    const std::size_t at = in_.offset();
    std::uint64_t claimed = 0;
    std::size_t available = 0;
    switch (in_.lengthPrefixed(v, claimed, available)) {
        case nrbf::ReadStatus::Ok:
            return true;
        case nrbf::ReadStatus::Truncated:
            return truncated(what);
        case nrbf::ReadStatus::TooLong:
            return fail(std::string("the ") + what + " at byte " + num(at) + " claims " + num(claimed) +
                        " bytes but only " + num(available) + " remain");
        case nrbf::ReadStatus::BadPrefix:
            return fail(std::string("the length prefix of the ") + what + " at byte " + num(at) +
                        " is malformed");
        case nrbf::ReadStatus::BadUtf8:
            return fail(std::string("the ") + what + " at byte " + num(at) + " is not valid UTF-8");
    }
    return fail("internal error reading a string");
}

bool Parser::addObject(std::int32_t id, Kind kind, std::size_t index) {
    // emplace leaves an existing entry alone and reports it, which makes a repeated id an error
    // instead of a silent replacement.
    if (!objects_.emplace(id, Object{kind, index}).second) {
        return fail("object id " + num(id) + " is used twice");
    }
    return true;
}

bool Parser::header() {
    std::uint8_t type = 0;
    if (!byte(type, "the header")) return false;
    if (type != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader)) {
        return fail("the stream does not start with a serialization header (record type " + num(type) + ")");
    }
    std::int32_t headerId = 0, major = 0, minor = 0;
    // rootId_ is kept for classRecord to compare with the id of the class. The header id is read
    // only to move past it.
    if (!int32(rootId_, "the header") || !int32(headerId, "the header") || !int32(major, "the header") ||
        !int32(minor, "the header")) {
        return false;
    }
    if (major != 1 || minor != 0) {
        return fail("the stream has format version " + num(major) + "." + num(minor) + ", expected 1.0");
    }
    return true;
}

bool Parser::library() {
    std::int32_t id = 0;
    std::string name;
    if (!int32(id, "a library record") || !text(name, "library name")) return false;
    if (!libraries_.insert(id).second) return fail("library id " + num(id) + " is defined twice");
    return true;
}

// Reads the description of the class: id, name, member names, then the kinds of all members, then
// the extra type bytes, then the library id. It leaves the member order in order_, which
// memberValues needs to know which value comes next.
bool Parser::classRecord() {
    std::int32_t id = 0;
    std::string name;
    if (!int32(id, "the class record") || !text(name, "class name")) return false;
    if (name != kGameDataClassName) {
        return fail("the record is of class " + nrbf::quoted(name) + ", expected " +
                    std::string(kGameDataClassName));
    }
    if (id != rootId_) {
        return fail("the header names root object " + num(rootId_) + " but the class record is object " +
                    num(id));
    }
    if (!addObject(id, Kind::Class, 0)) return false;

    std::int32_t count = 0;
    if (!int32(count, "the class record")) return false;
    // A coarse limit that stops an absurd count before the loop. The exact number follows from the
    // name checks: with unknown, repeated and missing names all refused, only eight can remain.
    if (count < 0 || count > 64) return fail("the class record claims " + num(count) + " members");

    std::vector<std::size_t> members;  // member index for each position in the record
    std::array<bool, kMemberCount> seen{};
    for (std::int32_t i = 0; i < count; ++i) {
        std::string member;
        if (!text(member, "member name")) return false;
        std::size_t m = 0;
        while (m < kMemberCount && kMemberNames[m] != member) ++m;
        if (m == kMemberCount)
            return fail("the class record has an unexpected member " + nrbf::quoted(member));
        if (seen[m]) return fail("member " + member + " appears twice");
        seen[m] = true;
        members.push_back(m);
    }
    for (std::size_t m = 0; m < kMemberCount; ++m) {
        if (!seen[m]) return fail("member " + std::string(kMemberNames[m]) + " is missing");
    }
    // From here on there are exactly the eight members, in the record's order.
    for (std::size_t i = 0; i < kMemberCount; ++i) order_[i] = members[i];

    // The kinds of all eight members come before any extra type information, so these two loops
    // cannot be merged.
    for (std::size_t i = 0; i < kMemberCount; ++i) {
        std::uint8_t kind = 0;
        if (!byte(kind, "the member kinds")) return false;
        const std::size_t m = order_[i];
        const auto expected = m < kFirstArrayMember ? BinaryType::Primitive : BinaryType::StringArray;
        if (kind != static_cast<std::uint8_t>(expected)) {
            return fail("member " + std::string(kMemberNames[m]) + " is of binary type " + num(kind) +
                        (m < kFirstArrayMember ? ", expected a primitive" : ", expected a string array"));
        }
    }
    for (std::size_t i = 0; i < kMemberCount; ++i) {
        // Only coin and xp have a byte here, so this loop consumes two bytes; reading one for an
        // array as well would shift everything that follows.
        if (order_[i] >= kFirstArrayMember) continue;  // string arrays carry no type information
        std::uint8_t primitive = 0;
        if (!byte(primitive, "the member types")) return false;
        if (primitive != static_cast<std::uint8_t>(nrbf::PrimitiveType::Int32)) {
            return fail("member " + std::string(kMemberNames[order_[i]]) + " is of primitive type " +
                        num(primitive) + ", expected Int32 (8)");
        }
    }
    std::int32_t libraryId = 0;
    if (!int32(libraryId, "the class record")) return false;
    if (!libraries_.contains(libraryId)) {
        return fail("the class record names library " + num(libraryId) +
                    ", which no record before it defines");
    }
    return true;
}

// Values come in the record's order. coin and xp are plain Int32 values, while an array member
// holds only a reference, since the arrays themselves follow the class record.
bool Parser::memberValues() {
    for (std::size_t i = 0; i < kMemberCount; ++i) {
        const std::size_t m = order_[i];
        const std::string name(kMemberNames[m]);
        if (m == 0 && !int32(coin_, "the member values")) return false;
        if (m == 1 && !int32(xp_, "the member values")) return false;
        if (m < kFirstArrayMember) continue;
        const std::size_t at = in_.offset();
        std::uint8_t type = 0;
        if (!byte(type, "the member values")) return false;
        // Null gets its own message; it would otherwise be reported as an unexpected record type.
        if (type == static_cast<std::uint8_t>(RecordType::ObjectNull))
            return fail("member " + name + " is null");
        if (type != static_cast<std::uint8_t>(RecordType::MemberReference)) {
            return fail("member " + name + " holds record type " + num(type) + " at byte " + num(at) +
                        ", expected a member reference");
        }
        if (!int32(memberRefs_[m], "a member reference")) return false;
    }
    return true;
}

bool Parser::array() {
    // run has already consumed the record type byte, so the record starts one byte back.
    const std::size_t at = in_.offset() - 1;
    std::int32_t id = 0, length = 0;
    if (!int32(id, "a string array") || !int32(length, "a string array")) return false;
    if (length < 0) return fail("array " + num(id) + " has negative length " + num(length));
    // The index is the size before the push, which is the slot the next line fills. Strings are
    // registered the same way below.
    if (!addObject(id, Kind::Array, arrays_.size())) return false;
    // This reference stays valid through the loop because nothing in it adds to arrays_.
    Array& a = arrays_.emplace_back();
    a.id = id;
    // The claimed length only sizes the buffer as far as the remaining bytes could fill it.
    a.elements.reserve(std::min(static_cast<std::size_t>(length), in_.remaining() / kMinElementBytes));
    // The stream has to supply each element, so a length of two thousand million with 50 bytes
    // left reserves room for 10 and fails as soon as the bytes run out.
    for (std::int32_t i = 0; i < length; ++i) {
        const std::size_t elementAt = in_.offset();
        if (in_.atEnd()) {
            return fail("array " + num(id) + " at byte " + num(at) + " claims " + num(length) +
                        " elements but the stream ends after " + num(i) + " of them");
        }
        std::uint8_t type = 0;
        std::int32_t ref = 0;
        if (!byte(type, "an array element")) return false;
        switch (static_cast<RecordType>(type)) {
            case RecordType::BinaryObjectString: {
                std::string value;
                if (!int32(ref, "a string record") || !text(value, "string")) return false;
                // A string defined inside an array is registered like any other object, so
                // elements of other arrays can refer to it as well.
                if (!addObject(ref, Kind::String, strings_.size())) return false;
                strings_.push_back(std::move(value));
                break;
            }
            case RecordType::MemberReference:
                if (!int32(ref, "a member reference")) return false;
                break;
            case RecordType::ObjectNull:
            case RecordType::ObjectNullMultiple256:
            case RecordType::ObjectNullMultiple:
                return fail("array " + num(id) + " holds a null element at index " + num(i));
            default:
                return fail("element " + num(i) + " of array " + num(id) + " at byte " + num(elementAt) +
                            " has record type " + num(type) + ", expected a string or a reference");
        }
        // An inline string and a reference both end up as an id, so resolve need not tell them
        // apart.
        a.elements.push_back(ref);
    }
    return true;
}

// Runs after the whole stream has been read, when a missing id is certainly missing. It links
// members to arrays, checks each element, compares lengths, and only then copies.
bool Parser::resolve(GameData& out) {
    std::array<const Array*, kMemberCount> target{};
    for (std::size_t m = kFirstArrayMember; m < kMemberCount; ++m) {
        const std::string name(kMemberNames[m]);
        const auto it = objects_.find(memberRefs_[m]);
        if (it == objects_.end()) {
            return fail("member " + name + " refers to object " + num(memberRefs_[m]) +
                        ", which the stream lacks");
        }
        if (it->second.kind != Kind::Array) {
            return fail("member " + name + " refers to object " + num(memberRefs_[m]) +
                        ", which is not a string array");
        }
        Array& a = arrays_[it->second.index];
        // Two members may name the same array; each then receives its own copy of the strings.
        a.referenced = true;
        target[m] = &a;
    }
    for (const Array& a : arrays_) {
        // An array that no member uses is refused, so its contents cannot be dropped unnoticed.
        if (!a.referenced) return fail("array " + num(a.id) + " is not referenced by any member");
    }

    // References let a small stream expand greatly: a 1 MiB string named 64 times by records of
    // five bytes already passes the limit. The sum is therefore checked before anything is copied.
    std::size_t budget = 0;
    for (std::size_t m = kFirstArrayMember; m < kMemberCount; ++m) {
        const Array& a = *target[m];
        for (std::size_t i = 0; i < a.elements.size(); ++i) {
            const auto it = objects_.find(a.elements[i]);
            if (it == objects_.end()) {
                return fail("element " + num(i) + " of array " + num(a.id) + " refers to object " +
                            num(a.elements[i]) + ", which the stream lacks");
            }
            if (it->second.kind != Kind::String) {
                return fail("element " + num(i) + " of array " + num(a.id) + " refers to object " +
                            num(a.elements[i]) + ", which is not a string");
            }
            // The size of the string object is counted too, so that a great many empty strings
            // still use up the budget.
            budget += sizeof(std::string) + strings_[it->second.index].size();
            if (budget > kMaxBytes) return fail("the snapshot would expand to more than 64 MiB of text");
        }
    }

    const auto sizeOf = [&](std::size_t m) { return num(target[m]->elements.size()); };
    // Entry i of the tags, positions and rotations describes one piece, so the three lengths must
    // agree. Indexes 2 to 4 are the coin arrays and 5 to 7 the prize arrays.
    if (target[2]->elements.size() != target[3]->elements.size() ||
        target[2]->elements.size() != target[4]->elements.size()) {
        return fail("the coin arrays differ in length (tags " + sizeOf(2) + ", positions " + sizeOf(3) +
                    ", rotations " + sizeOf(4) + ")");
    }
    if (target[5]->elements.size() != target[6]->elements.size() ||
        target[5]->elements.size() != target[7]->elements.size()) {
        return fail("the prize arrays differ in length (tags " + sizeOf(5) + ", positions " + sizeOf(6) +
                    ", rotations " + sizeOf(7) + ")");
    }

    // From here on no check can fail, so out is either left untouched or filled completely.
    out.coin = coin_;
    out.xp = xp_;
    std::array<std::vector<std::string>*, 6> dest = {&out.goCoinTag,  &out.goCoinPos,  &out.goCoinRot,
                                                     &out.goPrizeTag, &out.goPrizePos, &out.goPrizeRot};
    for (std::size_t k = 0; k < dest.size(); ++k) {
        const Array& a = *target[kFirstArrayMember + k];
        dest[k]->reserve(a.elements.size());
        // The result of find needs no test, because the budget loop has already found each of
        // these ids and confirmed that it is a string.
        for (std::int32_t ref : a.elements) dest[k]->push_back(strings_[objects_.find(ref)->second.index]);
    }
    return true;
}

// Fixes the order of the stream: header, libraries, the class record with its values, then arrays
// and further libraries up to the end record. Any other record type ends the parse.
std::optional<GameData> Parser::run() {
    if (size_ > kMaxBytes) {
        fail("the stream is " + num(size_) + " bytes, more than any snapshot (64 MiB)");
        return std::nullopt;
    }
    if (!header()) return std::nullopt;

    // Libraries, then the class record with its member values.
    for (;;) {
        const std::size_t at = in_.offset();
        std::uint8_t type = 0;
        if (!byte(type, "the records before the class record")) return std::nullopt;
        // Libraries are read first because classRecord accepts only a library id that is already
        // known.
        if (type == static_cast<std::uint8_t>(RecordType::BinaryLibrary)) {
            if (!library()) return std::nullopt;
            continue;
        }
        if (type != static_cast<std::uint8_t>(RecordType::ClassWithMembersAndTypes)) {
            fail("expected the class record at byte " + num(at) + ", found record type " + num(type));
            return std::nullopt;
        }
        break;
    }
    if (!classRecord() || !memberValues()) return std::nullopt;

    // The arrays, in any order, until the message end.
    for (;;) {
        const std::size_t at = in_.offset();
        std::uint8_t type = 0;
        if (!byte(type, "the records after the class record")) return std::nullopt;
        const auto record = static_cast<RecordType>(type);
        // The only successful way out of the loop; a stream that stops without an end record fails
        // at the byte read above.
        if (record == RecordType::MessageEnd) break;
        bool ok = false;
        if (record == RecordType::ArraySingleString) {
            ok = array();
        } else if (record == RecordType::BinaryLibrary) {
            ok = library();
        } else {
            ok = fail("unexpected record type " + num(type) + " at byte " + num(at));
        }
        if (!ok) return std::nullopt;
    }
    // The end record must be the last byte, so a snapshot with something appended is refused.
    if (!in_.atEnd()) {
        fail("trailing data after the message end (" + num(in_.remaining()) + " bytes)");
        return std::nullopt;
    }

    GameData out;
    if (!resolve(out)) return std::nullopt;
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::vector<std::uint8_t> writeGameData(const GameData& data) {
    // Arrays are written as given, without comparing their lengths. A caller must keep each group
    // of three equal, or readGameData will refuse the result.
    const auto arrays = arraysOf(data);
    std::size_t size = 307;
    for (const auto* a : arrays) {
        // Each string costs a type byte and a four-byte id besides its prefixed text. The sum only
        // sets the reservation; the vector is still empty afterwards.
        for (const std::string& s : *a) size += 5 + nrbf::lengthPrefixedSize(s);
    }
    std::vector<std::uint8_t> out;
    out.reserve(size);
    nrbf::Writer w(out);

    w.record(RecordType::SerializedStreamHeader);
    w.int32(kRootId);
    w.int32(-1);  // header id
    w.int32(1);   // major version
    w.int32(0);   // minor version

    w.record(RecordType::BinaryLibrary);
    w.int32(kLibraryId);
    w.lengthPrefixed(kGameDataLibraryName);

    w.record(RecordType::ClassWithMembersAndTypes);
    w.int32(kRootId);
    w.lengthPrefixed(kGameDataClassName);
    w.int32(static_cast<std::int32_t>(kMemberCount));
    for (std::string_view name : kMemberNames) w.lengthPrefixed(name);
    for (std::size_t m = 0; m < kMemberCount; ++m) {
        w.byte(static_cast<std::uint8_t>(m < kFirstArrayMember ? BinaryType::Primitive
                                                               : BinaryType::StringArray));
    }
    // One type byte for coin and one for xp, matching the two that classRecord reads.
    w.byte(static_cast<std::uint8_t>(nrbf::PrimitiveType::Int32));
    w.byte(static_cast<std::uint8_t>(nrbf::PrimitiveType::Int32));
    w.int32(kLibraryId);

    w.int32(data.coin);
    w.int32(data.xp);
    // These references point forward, to the arrays written below under ids 3 to 8.
    for (std::int32_t k = 0; k < 6; ++k) {
        w.record(RecordType::MemberReference);
        w.int32(kFirstArrayId + k);
    }

    // The counter runs on across all six arrays, which keeps ids unique. With two coins the tags
    // take 9 and 10, and the positions 11 and 12. Equal strings are written again under a new id,
    // not shared.
    std::int32_t nextString = kFirstStringId;
    for (std::size_t k = 0; k < arrays.size(); ++k) {
        w.record(RecordType::ArraySingleString);
        w.int32(kFirstArrayId + static_cast<std::int32_t>(k));
        w.int32(static_cast<std::int32_t>(arrays[k]->size()));
        for (const std::string& s : *arrays[k]) {
            w.record(RecordType::BinaryObjectString);
            w.int32(nextString++);
            w.lengthPrefixed(s);
        }
    }
    w.record(RecordType::MessageEnd);
    return out;
}

// Success means that the structure is sound and the array lengths agree; the position and rotation
// texts may still be unreadable.
Result<GameData> readGameData(std::span<const std::uint8_t> bytes) {
    Parser parser(bytes);
    std::optional<GameData> data = parser.run();
    if (!data) return Result<GameData>::failure(parser.error());
    return std::move(*data);
}

// Checks the lengths again because the data may not come from the reader, then tries each position
// and rotation text. Tags are not examined, and the first bad entry is reported by array name and
// index.
Status validateGameData(const GameData& data) {
    if (data.goCoinTag.size() != data.goCoinPos.size() || data.goCoinTag.size() != data.goCoinRot.size()) {
        return Status::failure("the coin arrays differ in length");
    }
    if (data.goPrizeTag.size() != data.goPrizePos.size() ||
        data.goPrizeTag.size() != data.goPrizeRot.size()) {
        return Status::failure("the prize arrays differ in length");
    }
    const std::array<std::pair<const char*, const std::vector<std::string>*>, 4> texts = {{
        {"goCoinPos", &data.goCoinPos},
        {"goCoinRot", &data.goCoinRot},
        {"goPrizePos", &data.goPrizePos},
        {"goPrizeRot", &data.goPrizeRot},
    }};
    for (const auto& [name, values] : texts) {
        for (std::size_t i = 0; i < values->size(); ++i) {
            if (!vector3FromString((*values)[i])) {
                return Status::failure(std::string(name) + "[" + num(i) +
                                       "] is not a vector text: " + nrbf::quoted((*values)[i]));
            }
        }
    }
    return Status::ok();
}

}  // namespace cp
