/*
 * Builds byte streams by appending. Bytes holds the growing buffer and returns itself from its
 * append calls so that they chain; the free functions each return one record, or a fixed run of
 * records, to be joined with add. Nothing checks the result for consistency, which lets the tests
 * assemble faulty streams from the same pieces.
 */
#pragma once
// Hand assembly of MS-NRBF streams for the snapshot tests, record by record, independent of the
// writer under test.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cp::test {

struct Bytes {
    std::vector<std::uint8_t> v;

    Bytes& u8(int b) {
        v.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    // Low byte first. The cast to unsigned keeps the shifts well defined for negative values; -1
    // gives FF FF FF FF.
    Bytes& i32(std::int32_t x) {
        for (int i = 0; i < 4; ++i) u8(static_cast<int>((static_cast<std::uint32_t>(x) >> (8 * i)) & 0xFF));
        return *this;
    }
    // The length goes first in groups of seven bits, lowest group first, with the top bit set
    // while more follow: 200 becomes C8 01. It counts bytes, not characters.
    Bytes& str(std::string_view s) {
        std::size_t n = s.size();
        while (n >= 0x80) {
            u8(static_cast<int>((n & 0x7F) | 0x80));
            n >>= 7;
        }
        u8(static_cast<int>(n));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& add(const Bytes& o) {
        v.insert(v.end(), o.v.begin(), o.v.end());
        return *this;
    }
};

inline constexpr std::string_view kLib =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

inline Bytes header(std::int32_t root = 1) {
    return Bytes{}.u8(0).i32(root).i32(-1).i32(1).i32(0);
}
inline Bytes library(std::int32_t id = 2, std::string_view name = kLib) {
    return Bytes{}.u8(12).i32(id).str(name);
}

struct Member {
    std::string name;
    int kind;            // 0 primitive, 6 string array
    int primitive = -1;  // additional info of a primitive member
};

inline std::vector<Member> standardMembers() {
    return {{"coin", 0, 8},   {"xp", 0, 8},      {"goCoinTag", 6},  {"goCoinPos", 6},
            {"goCoinRot", 6}, {"goPrizeTag", 6}, {"goPrizePos", 6}, {"goPrizeRot", 6}};
}

inline Bytes classRecord(const std::vector<Member>& members = standardMembers(), std::int32_t libraryId = 2,
                         std::string_view name = "SaveManagerScript+GameData", std::int32_t id = 1) {
    Bytes b;
    b.u8(5).i32(id).str(name).i32(static_cast<std::int32_t>(members.size()));
    for (const auto& m : members) b.str(m.name);
    for (const auto& m : members) b.u8(m.kind);
    for (const auto& m : members) {
        // Members left at -1 get no byte here, so this block can be shorter than the member list.
        if (m.primitive >= 0) b.u8(m.primitive);
    }
    return b.i32(libraryId);
}

inline Bytes ref(std::int32_t id) {
    return Bytes{}.u8(9).i32(id);
}
inline Bytes string(std::int32_t id, std::string_view s) {
    return Bytes{}.u8(6).i32(id).str(s);
}
// The count is taken from the elements given; a stream with a false count has to be written by
// hand.
inline Bytes array(std::int32_t id, const std::vector<Bytes>& elements) {
    Bytes b;
    b.u8(17).i32(id).i32(static_cast<std::int32_t>(elements.size()));
    for (const auto& e : elements) b.add(e);
    return b;
}
inline Bytes end() {
    return Bytes{}.u8(11);
}

/// Header, library, class record, coin and xp, references 3..8: everything before the arrays.
inline Bytes prefix(std::int32_t coin = 0, std::int32_t xp = 0) {
    // With the default names this comes to 252 bytes, on which offsets in expected messages
    // depend.
    Bytes b = header();
    b.add(library()).add(classRecord()).i32(coin).i32(xp);
    for (std::int32_t id = 3; id <= 8; ++id) b.add(ref(id));
    return b;
}

}  // namespace cp::test
