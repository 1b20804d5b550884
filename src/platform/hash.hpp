#pragma once
// FNV-1a, 64 bits: the game's one hash for its own fingerprints (the digest that pairs a board
// snapshot with its store, a run's state hash, the tests' fingerprints of generated data). Small,
// the same on every build and platform; not meant to resist anyone who chooses the input.

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace cp {

class Fnv1a64 {
  public:
    void byte(std::uint8_t b) { h_ = (h_ ^ b) * kPrime; }
    void bytes(std::span<const std::uint8_t> data) {
        for (std::uint8_t b : data) byte(b);
    }
    /// The text and a 0 after it, so that "ab" then "c" and "a" then "bc" differ.
    void text(std::string_view s) {
        for (char c : s) byte(static_cast<std::uint8_t>(c));
        byte(0);
    }
    /// Little-endian, whatever the machine.
    void u16(std::uint16_t v) {
        for (int i = 0; i < 2; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    std::uint64_t value() const { return h_; }

    static std::uint64_t of(std::span<const std::uint8_t> data) {
        Fnv1a64 h;
        h.bytes(data);
        return h.value();
    }

  private:
    static constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
    static constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t h_ = kOffsetBasis;
};

}  // namespace cp
