#pragma once
// PNG files of the window's picture.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cp {

/// Writes RGBA rows (top row first) as a PNG; an empty string on success, else the reason.
std::string writePng(const std::filesystem::path& path, int width, int height,
                     const std::vector<std::uint8_t>& rgba);

}  // namespace cp
