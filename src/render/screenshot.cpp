#include "render/screenshot.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Static, so it cannot clash with a copy in a system library.
#define STBIW_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace cp {

std::string writePng(const std::filesystem::path& path, int width, int height,
                     const std::vector<std::uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4)
        return "no picture to write";
    if (path.empty()) return "no screenshot path given";
    const std::string name = path.string();
    if (!stbi_write_png(name.c_str(), width, height, 4, rgba.data(), width * 4))
        return "could not write " + name + " (does its folder exist and is it writable?)";
    return {};
}

}  // namespace cp
