#pragma once
// The board snapshot record and its file form: one "SaveManagerScript+GameData" object as an
// MS-NRBF stream, byte for byte as .NET's BinaryFormatter lays it out.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace cp {

inline constexpr std::string_view kGameDataClassName = "SaveManagerScript+GameData";
inline constexpr std::string_view kGameDataLibraryName =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

/// The wallet, the experience and every piece on the board: entry i of the three coin arrays
/// describes one coin (tag, position text, Euler-angle text), and likewise for prizes.
struct GameData {
    std::int32_t coin = 0;
    std::int32_t xp = 0;
    std::vector<std::string> goCoinTag, goCoinPos, goCoinRot;
    std::vector<std::string> goPrizeTag, goPrizePos, goPrizeRot;

    bool operator==(const GameData&) const = default;
};

/// The whole stream: header, library 2, class record 1 with the eight members, references 3..8,
/// six string arrays in that order with string ids from 9, message end. 307 bytes for an empty
/// board. Writes what it is given; run validateGameData first to keep a reader from refusing it.
std::vector<std::uint8_t> writeGameData(const GameData& data);

/// Reads a stream of the one GameData shape. Besides what writeGameData produces it accepts what
/// BinaryFormatter may write for the same record: any member order (members are taken by name),
/// any library name and id the class record names, arrays in any order after the class record,
/// extra library records, arrays shared by two members, and strings repeated as member references
/// to a string record anywhere in the stream. It refuses: null arrays and null elements (the game
/// never writes them), any other record type, a second class record, arrays no member refers to,
/// duplicate object ids, dangling references, coin or prize arrays of unequal length, invalid
/// UTF-8, a stream over 64 MiB or one that would expand to more than 64 MiB of text, and any byte
/// after the message end.
/// A refusal is one English line.
Result<GameData> readGameData(std::span<const std::uint8_t> bytes);

/// Succeeds when every position and rotation text reads as a vector text and the coin and prize
/// arrays each have equal lengths; otherwise one English line naming the first bad entry.
Status validateGameData(const GameData& data);

}  // namespace cp
