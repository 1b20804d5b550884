// libFuzzer target for the board snapshot reader: whatever it accepts must write back and read
// again to the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "persistence/game_data.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto first = cp::readGameData(std::span(data, size));
    if (!first.data) {
        if (first.error.empty()) std::abort();  // every refusal must say why
        return 0;
    }
    (void)cp::validateGameData(*first.data);
    const auto bytes = cp::writeGameData(*first.data);
    const auto second = cp::readGameData(bytes);
    if (!second.data || !(*second.data == *first.data)) std::abort();
    if (cp::writeGameData(*second.data) != bytes) std::abort();
    return 0;
}
