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

Status writePng(const std::filesystem::path& path, int width, int height,
                const std::vector<std::uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4)
        return Status::failure("no picture to write", "open the window before taking a screenshot");
    if (path.empty()) return Status::failure("no screenshot path given", "give a file name ending in .png");
    const std::string name = path.string();
    if (!stbi_write_png(name.c_str(), width, height, 4, rgba.data(), width * 4))
        return Status::failure("could not write " + name,
                               "check that its folder exists and is writable, and that the disk is not full");
    return Status::ok();
}

}  // namespace cp
