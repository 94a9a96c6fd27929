// A snapshot that cannot be written whole: the old file stays, and the device's own line is all
// that tells it; libpng adds nothing of its own on standard error.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vgp2x/frame_image.h"
#include "platform/vgp2x/hardware.h"
#include "support/file_size_limit.h"

namespace vgp2x {
namespace {

TEST(FrameImage, AFailedSnapshotKeepsTheOldFileAndPrintsNothingOfTheLibrarys) {
    char pattern[] = "/tmp/frame-image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/frame.png";
    std::ofstream(path) << "an older frame";
    // Pixels that do not compress, so libpng writes past stdio's buffer into the limit.
    std::vector<uint16_t> frame(kFrameWidth * kFrameHeight);
    uint32_t noise = 12345;
    for (uint16_t& pixel : frame) pixel = static_cast<uint16_t>((noise = noise * 1103515245u + 12345u) >> 16);
    std::string error, err;
    bool written = true;
    {
        FileSizeLimit limit(1000);
        if (!limit.active()) GTEST_SKIP() << "no file size limit here";
        testing::internal::CaptureStderr();
        written = WriteFramePng(frame.data(), path, &error);
        err = testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(written);
    EXPECT_NE(error, "");
    EXPECT_EQ(err, "");
    std::ostringstream kept;
    kept << std::ifstream(path).rdbuf();
    EXPECT_EQ(kept.str(), "an older frame");
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace vgp2x
