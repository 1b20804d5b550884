#pragma once
// Byte-level pieces of the MS-NRBF stream format (little-endian integers, 7-bit length-prefixed
// UTF-8 strings) used by the board snapshot.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cp::nrbf {

enum class RecordType : std::uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

enum class BinaryType : std::uint8_t { Primitive = 0, String = 1, StringArray = 6 };
enum class PrimitiveType : std::uint8_t { Int32 = 8 };

/// Bytes taken by a length-prefixed string of `text`.
std::size_t lengthPrefixedSize(std::string_view text);

class Writer {
  public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void byte(std::uint8_t b) { out_.push_back(b); }
    void record(RecordType t) { byte(static_cast<std::uint8_t>(t)); }
    void int32(std::int32_t v);
    void lengthPrefixed(std::string_view text);

  private:
    std::vector<std::uint8_t>& out_;
};

enum class ReadStatus { Ok, Truncated, BadPrefix, TooLong, BadUtf8 };

/// Reads forward through a byte span; every read checks the bytes left and leaves the position
/// unchanged when it fails.
class Cursor {
  public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t offset() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    bool atEnd() const { return pos_ == bytes_.size(); }

    bool byte(std::uint8_t& out);
    bool int32(std::int32_t& out);
    /// A 7-bit length prefix of at most five bytes naming 0..INT32_MAX, then that many bytes of
    /// well-formed UTF-8. TooLong: the prefix claims more bytes than remain (nothing is allocated);
    /// `claimed` and `available` then say how many.
    ReadStatus lengthPrefixed(std::string& out, std::uint64_t& claimed, std::size_t& available);

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

bool isWellFormedUtf8(std::string_view text);

/// A short, single-line form of untrusted text for messages: quoted, non-printable bytes as \xHH,
/// cut after `limit` bytes.
std::string quoted(std::string_view text, std::size_t limit = 40);

}  // namespace cp::nrbf
