// Saving sprites and the screen: the BMP layout byte by byte, PNG for names ending ".png" in any
// case, key pixels in both formats, read back by the engine's own readers and by independent
// ones (Python's standard library for BMP; pngcheck and ImageMagick for PNG, skipped when not
// installed), and failed saves that report 0 and keep the old file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "device_2d_fixture.h"
#include "engine/gfx2d/decoded_image.h"
#include "image_file_builder.h"

namespace {

using gfx2dtest::Device2DTest;
using gfx2dtest::kClear;
using gfx2dtest::Opaque;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Output of a shell command, or nothing when it failed.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    *status = pclose(p);
    return out;
}

// A BMP reader made only of Python's standard library: prints "width height" and then one
// "rrggbb" per pixel, rows top first.
constexpr const char* kPythonBmpReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:2] == b'BM'
size, offset = struct.unpack_from('<I', data, 2)[0], struct.unpack_from('<I', data, 10)[0]
assert size == len(data)
header, w, h, planes, bits = struct.unpack_from('<IiiHH', data, 14)
assert header == 40 and planes == 1 and bits == 24 and h > 0
row = (3 * w + 3) // 4 * 4
out = ['%d %d' % (w, h)]
for y in range(h):
    base = offset + (h - 1 - y) * row
    for x in range(w):
        b, g, r = data[base + 3 * x: base + 3 * x + 3]
        out.append('%02x%02x%02x' % (r, g, b))
print(' '.join(out))
)";

// The 3 x 2 test sprite: a key pixel at (1, 0), distinct colours elsewhere (already 565-exact).
constexpr uint32_t kPicture[2][3] = {{0x0000F8, 0, 0x00FC00}, {0xF80000, 0x808080, 0xF8FCF8}};

class ImageWritingTest : public Device2DTest {
protected:
    static constexpr int kSlot = 300;
    void SetUp() override {
        Device2DTest::SetUp();
        MakeSprite(kSlot, 3, 2, [](int x, int y) { return x == 1 && y == 0 ? kClear : Opaque(kPicture[y][x]); });
    }
    std::string Path(const std::string& name) { return folder_.path() + "/" + name; }
    int Save(const std::string& path) {
        CaptureStdout();
        const int result = dev().WriteSpriteFile(kSlot, path.c_str());
        output_ = GetCapturedStdout();
        written_.push_back(path);
        return result;
    }
    void TearDown() override {
        for (const std::string& f : written_) std::remove(f.c_str());
    }

    imagetest::TempFolder folder_;
    std::vector<std::string> written_;
    std::string output_;
};

TEST_F(ImageWritingTest, BmpHasTheStandardLayoutAndReadsBackEverywhere) {
    const std::string path = Path("sprite.bmp");
    ASSERT_EQ(Save(path), 1);
    EXPECT_NE(output_.find("ok, write mode - simply fopen now (1)\n"), std::string::npos) << output_;
    const std::vector<uint8_t> b = ReadFile(path);
    ASSERT_EQ(b.size(), 54u + 12 * 2);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(Le32(b, 10), 54u);  // pixel data right after the two headers
    EXPECT_EQ(Le32(b, 14), 40u);  // info header right after the file header
    EXPECT_EQ(Le32(b, 18), 3u);
    EXPECT_EQ(Le32(b, 22), 2u);
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 24);
    EXPECT_EQ(Le32(b, 38), 10000u);
    // The bottom row is stored first: blue, green, red per pixel.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 63),
              (std::vector<uint8_t>{0xF8, 0, 0, 0x80, 0x80, 0x80, 0xF8, 0xFC, 0xF8}));
    // The key pixel takes the default transparent colour (red 255, green 0, blue 128).
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 69, b.begin() + 72), (std::vector<uint8_t>{128, 0, 255}));

    DecodedImage image;
    ASSERT_EQ(image.DecodeBmpFile(path.c_str(), kNoColourKey), 1);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint32_t c = x == 1 && y == 0 ? 0x8000FF : kPicture[y][x];
            const uint8_t* p = image.PixelAt(x, y);
            EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, static_cast<int>(c)) << x << "," << y;
        }
    }

    if (!HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
    int status = -1;
    const std::string script = folder_.path() + "/read_bmp.py";
    folder_.Write("read_bmp.py", imagetest::Bytes(kPythonBmpReader, kPythonBmpReader + std::strlen(kPythonBmpReader)));
    const std::string out = RunCommand("python3 " + script + " " + path, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "3 2 f80000 ff0080 00fc00 0000f8 808080 f8fcf8\n");
}

TEST_F(ImageWritingTest, PngNamesInAnyCaseWritePngWithTransparentKeyPixels) {
    for (const char* name : {"a.png", "b.PNG", "c.Png"}) {
        const std::string path = Path(name);
        ASSERT_EQ(Save(path), 1) << name;
        const std::vector<uint8_t> b = ReadFile(path);
        ASSERT_GT(b.size(), 8u);
        EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 4), "PNG") << name;

        DecodedImage image;
        ASSERT_EQ(image.DecodePngFile(path.c_str(), kNoColourKey), 1) << name;
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = image.PixelAt(x, y);
                if (x == 1 && y == 0) {
                    EXPECT_EQ(p[3], 0);
                    continue;
                }
                EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, static_cast<int>(kPicture[y][x])) << x << "," << y;
                EXPECT_EQ(p[3], 255);
            }
        }
    }
}

TEST_F(ImageWritingTest, IndependentPngReadersAgree) {
    const std::string path = Path("check.png");
    ASSERT_EQ(Save(path), 1);
    int status = -1;
    if (HaveTool("pngcheck")) {
        const std::string out = RunCommand("pngcheck " + path + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("OK"), std::string::npos) << out;
    }
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
    const std::string raw = RunCommand("convert " + path + " -depth 8 rgba:- 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(raw.size(), 3u * 2 * 4);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(raw.data()) + (y * 3 + x) * 4;
            if (x == 1 && y == 0) {
                EXPECT_EQ(p[3], 0);
                continue;
            }
            EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, static_cast<int>(kPicture[y][x])) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
    }
}

TEST_F(ImageWritingTest, OnlyTheFourCharactersWriteABmpUnderThatName) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    const int result = Save(".png");
    const std::vector<uint8_t> b = ReadFile(".png");
    std::remove(".png");
    ASSERT_EQ(chdir(old), 0);
    ASSERT_EQ(result, 1);
    ASSERT_GT(b.size(), 2u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
}

TEST_F(ImageWritingTest, ScreenshotsTurnTheTransparentColourIntoKeyPixels) {
    SetBack(0, 0, kDefaultColourKey565);
    SetBack(1, 0, 0xFFFF);
    const std::string bmp = Path("shot.bmp"), png = Path("shot.png");
    written_.push_back(bmp);
    written_.push_back(png);
    CaptureStdout();
    ASSERT_EQ(dev().SaveScreenshot(bmp.c_str()), 1);
    ASSERT_EQ(dev().SaveScreenshot(png.c_str()), 1);
    GetCapturedStdout();

    DecodedImage image;
    ASSERT_EQ(image.DecodeBmpFile(bmp.c_str(), kNoColourKey), 1);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 240);
    EXPECT_EQ(image.PixelAt(0, 0)[0], 255);
    EXPECT_EQ(image.PixelAt(0, 0)[1], 0);
    EXPECT_EQ(image.PixelAt(0, 0)[2], 128);
    EXPECT_EQ(image.PixelAt(1, 0)[1], 0xFC);
    ASSERT_EQ(image.DecodePngFile(png.c_str(), kNoColourKey), 1);
    EXPECT_EQ(image.PixelAt(0, 0)[3], 0);
    EXPECT_EQ(image.PixelAt(1, 0)[3], 255);
    EXPECT_EQ(image.PixelAt(2, 0)[3], 255);  // black is not the key here

    // With transparent colour 0, black pixels are the key ones.
    dev().SetColorKey(0);
    CaptureStdout();
    ASSERT_EQ(dev().SaveScreenshot(png.c_str()), 1);
    GetCapturedStdout();
    ASSERT_EQ(image.DecodePngFile(png.c_str(), kNoColourKey), 1);
    EXPECT_EQ(image.PixelAt(2, 0)[3], 0);
    EXPECT_EQ(image.PixelAt(1, 0)[3], 255);
}

TEST_F(ImageWritingTest, FailedSavesReportZeroAndKeepTheOldFile) {
    // A folder where the picture should go cannot be replaced by it.
    const std::string path = Path("folder.bmp");
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    const std::string inside = folder_.Write("folder.bmp/old", imagetest::Bytes{'o', 'l', 'd'});
    EXPECT_EQ(Save(path), 0);
    EXPECT_NE(output_.find("can't write to file: " + path + "\n"), std::string::npos) << output_;
    EXPECT_EQ(ReadFile(inside), (std::vector<uint8_t>{'o', 'l', 'd'}));
    const std::string png = Path("folder.png");
    ASSERT_EQ(mkdir(png.c_str(), 0755), 0);
    EXPECT_EQ(Save(png), 0);
    std::remove(inside.c_str());
    EXPECT_EQ(rmdir(path.c_str()), 0) << "still a folder, and empty";
    EXPECT_EQ(rmdir(png.c_str()), 0) << "still a folder, and empty";

    EXPECT_EQ(Save(Path("no-such-folder/x.bmp")), 0);
    EXPECT_NE(output_.find("ok, write mode - simply fopen now (0)\n"), std::string::npos) << output_;

    // Nothing to save: an empty slot, a slot out of range. No file appears.
    dev().FreeSprite(kSlot);
    EXPECT_EQ(Save(Path("empty.bmp")), 0);
    EXPECT_EQ(access(Path("empty.bmp").c_str(), F_OK), -1);
    EXPECT_EQ(dev().WriteSpriteFile(70000, Path("far.bmp").c_str()), 0);
    EXPECT_EQ(dev().WriteSpriteFile(-1, Path("far.bmp").c_str()), 0);
}

// Names up to the longest a folder entry may have: the temporary file beside them still fits.
TEST_F(ImageWritingTest, TheLongestNamesSave) {
    for (const std::string& name : {std::string(251, 'n') + ".bmp", std::string(251, 'p') + ".png"}) {
        const std::string path = folder_.Write(name, imagetest::Bytes{'o', 'l', 'd'});
        EXPECT_EQ(Save(path), 1) << output_;
        EXPECT_GT(ReadFile(path).size(), 3u);
    }
}

TEST_F(ImageWritingTest, SavingOverAnExistingFileReplacesIt) {
    const std::string path = folder_.Write("Old.BMP", imagetest::Bytes{'o', 'l', 'd'});
    ASSERT_EQ(Save(Path("old.bmp")), 1);  // the file that differs only in case is the one replaced
    EXPECT_EQ(output_.find("simply fopen"), std::string::npos) << output_;
    EXPECT_EQ(ReadFile(path).size(), 54u + 12 * 2);
    EXPECT_EQ(access(Path("old.bmp").c_str(), F_OK), -1);
}

}  // namespace
