/*
 * Encodes an RGBA picture to PNG in memory, then puts it on disk through a temporary sibling file.
 * Arguments are checked first, so bad input leaves the disk untouched. Each failure returns a
 * Status with a reason and a hint, and the write and rename failures also try to remove the
 * temporary file.
 */
#include "render/screenshot.hpp"

#include <fstream>
#include <system_error>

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

namespace {

// Called by the encoder with each finished chunk; `context` is the vector that writePng passed in.
// Appending keeps the chunks in order.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

Status writePng(const std::filesystem::path& path, int width, int height,
                const std::vector<std::uint8_t>& rgba) {
    // The cast makes the product std::size_t instead of int. A 640 x 480 picture needs 1,228,800
    // bytes; a longer buffer is accepted and its tail ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4)
        return Status::failure("no picture to write", "open the window before taking a screenshot");
    if (path.empty()) return Status::failure("no screenshot path given", "give a file name ending in .png");
    const std::string name = path.string();
    std::vector<std::uint8_t> encoded;
    // The last argument is the row stride, so rows must be packed with no padding.
    if (!stbi_write_png_to_func(appendBytes, &encoded, width, height, 4, rgba.data(), width * 4) ||
        encoded.empty())
        return Status::failure("could not encode the picture for " + name,
                               "check that there is memory to spare");
    // The file appears whole or not at all: written beside it, checked, then moved over it. The
    // library's own file writer does not report a short write (a full disk).
    std::filesystem::path partial = path;
    // Staying in the same folder keeps the rename on one file system, where it can replace the
    // target in one step.
    partial += ".part";
    std::error_code ec;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(encoded.data()),
                      static_cast<std::streamsize>(encoded.size()));
        // Closing flushes the buffered bytes, so a full disk may show only here; the stream must
        // be tested after it.
        if (out) out.close();
        if (!out) {
            std::filesystem::remove(partial, ec);
            return Status::failure(
                "could not write " + name,
                "check that its folder exists and is writable, and that the disk is not full");
        }
    }
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        return Status::failure("could not write " + name + " (" + ec.message() + ")",
                               "check that the folder is writable and that no folder has that name");
    }
    return Status::ok();
}

}  // namespace cp
