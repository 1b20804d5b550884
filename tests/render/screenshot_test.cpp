// Screenshot files: written whole, or a clear failure and nothing left on disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/screenshot.hpp"
#include "support/temp_dir.hpp"

namespace cp {
namespace {

namespace fs = std::filesystem;

TEST(Screenshot, WritesAWholePngOrFailsClearlyLeavingNothing) {
    TempDir dir;
    // Four columns by three rows of RGBA at one byte a channel: 4 * 3 * 4 = 48 bytes.
    const std::vector<std::uint8_t> picture(4 * 3 * 4, 200);

    const fs::path good = dir.path / "shot.png";
    ASSERT_TRUE(writePng(good, 4, 3, picture));
    std::ifstream in(good, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG starts with the byte 0x89 and then the letters PNG, so the comparison begins at index
    // 1.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_FALSE(fs::exists(dir.path / "shot.png.part"));

    struct Case {
        const char* what;
        fs::path path;
        int width, height;
        // How many leading bytes of `picture` are handed over; 8 of the 48 are too few for 4 x 3.
        std::size_t bytes;
        const char* message;
    } cases[] = {
        {"missing folder", dir.path / "no-such-folder" / "shot.png", 4, 3, picture.size(), "could not write"},
        {"empty picture", dir.path / "empty.png", 0, 0, 0, "no picture"},
        {"picture shorter than its size", dir.path / "short.png", 4, 3, 8, "no picture"},
        {"a folder in the way", dir.path, 4, 3, picture.size(), "could not write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> rgba(picture.begin(), picture.begin() + static_cast<long>(c.bytes));
        const Status written = writePng(c.path, c.width, c.height, rgba);
        ASSERT_FALSE(written);
        EXPECT_NE(written.message().find(c.message), std::string::npos) << written.message();
        // The last case passes the temporary folder itself, which was there before the call and
        // must stay.
        if (c.path != dir.path) {
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
    // Only the good file is left.
    int files = 0;
    // The walk takes in every regular file below the folder, so a partial file left behind by a
    // failed write raises the count whatever its name.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace cp
