#pragma once
// PNG files of the window's picture.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace cp {

/// Writes RGBA rows (top row first) as a PNG.
Status writePng(const std::filesystem::path& path, int width, int height,
                const std::vector<std::uint8_t>& rgba);

}  // namespace cp
