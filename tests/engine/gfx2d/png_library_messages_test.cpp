// libpng's own messages stay out of the output: every loader tries the BMP decoder and then the
// PNG decoder, so each refused BMP also passes through libpng, and interlaced PNGs make libpng
// warn. A decode prints nothing on standard error, and on standard output only its own lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoded_image_probe.h"
#include "engine/gfx2d/decoded_image.h"
#include "image_file_builder.h"

using imagetest::Bytes;
using imagetest::BmpSpec;
using imagetest::MakeBmp;
using imagetest::MakePng;
using imagetest::PixelOf;
using imagetest::PngSpec;
using imagetest::Rgba;

namespace {

// Byte i is i * 13 modulo 256, so neighbouring channels differ; for example, pixel (1, 0) takes
// bytes 3, 4 and 5, which give 39 52 65.
PngSpec Rgb(uint32_t w, uint32_t h) {
    PngSpec s;
    s.width = w;
    s.height = h;
    for (uint32_t i = 0; i < w * h * 3; ++i) s.rows.push_back(static_cast<uint8_t>(i * 13));
    return s;
}

// decoded is the result DecodeImageFile must return; the output checks are the same for every
// case.
struct QuietCase {
    const char* what;
    Bytes bytes;
    int decoded;
};

// The BMP cases have forms the BMP decoder refuses, so each also reaches libpng; the PNG cases are
// either broken or valid but refused, and only the two interlaced files decode.
std::vector<QuietCase> QuietCases() {
    std::vector<QuietCase> cases;
    BmpSpec sixteenBits;
    sixteenBits.bitCount = 16;
    sixteenBits.rows.assign(4, 0);
    cases.push_back({"16-bit BMP", MakeBmp(sixteenBits), 0});
    BmpSpec otherHeader;
    otherHeader.infoSize = 64;
    otherHeader.rows.assign(4, 0);
    cases.push_back({"BMP with a 64-byte info header", MakeBmp(otherHeader), 0});
    cases.push_back({"text", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, 0});
    cases.push_back({"empty file", Bytes{}, 0});

    const Bytes good = MakePng(Rgb(16, 16));
    cases.push_back({"PNG cut inside its data", Bytes(good.begin(), good.begin() + good.size() / 2), 0});
    Bytes damaged = good;
    damaged[good.size() / 2] ^= 0x55;
    cases.push_back({"PNG with a damaged data chunk", damaged, 0});
    PngSpec greyAlpha;
    greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = {10, 20};
    cases.push_back({"grey with alpha PNG", MakePng(greyAlpha), 0});

    PngSpec interlaced = Rgb(16, 16);
    interlaced.interlace = PNG_INTERLACE_ADAM7;
    cases.push_back({"interlaced RGB PNG", MakePng(interlaced), 1});
    PngSpec interlacedPalette;
    interlacedPalette.width = 9;
    interlacedPalette.height = 9;
    interlacedPalette.colourType = PNG_COLOR_TYPE_PALETTE;
    interlacedPalette.palette = {{9, 8, 7}, {1, 2, 3}};
    interlacedPalette.trns = {0, 200};
    // 81 bytes are 9 x 9 pixels of one byte each, all index 1, which tRNS gives alpha 200.
    interlacedPalette.rows.assign(81, 1);
    interlacedPalette.interlace = PNG_INTERLACE_ADAM7;
    cases.push_back({"interlaced palette PNG with tRNS", MakePng(interlacedPalette), 1});
    return cases;
}

// Each file is named picture.bmp and goes through DecodeImageFile, so it meets the BMP decoder
// before libpng; standard output and standard error must both stay empty whether the decode
// succeeds or fails.
TEST(PngLibraryMessages, DecodesPrintNothingOfTheLibrarys) {
    for (const QuietCase& c : QuietCases()) {
        DecodedImage image;
        imagetest::TempFolder folder;
        const std::string path = folder.Write("picture.bmp", c.bytes);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int decoded = DecodeImageFile(image, path.c_str(), kNoColourKey);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(decoded, c.decoded) << c.what;
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(err, "") << c.what;
    }
}

// Without its warning the interlaced file still decodes to the rows it holds.
TEST(PngLibraryMessages, InterlacedFilesDecodeTheirRows) {
    // 11 x 7 is not a multiple of Adam7's 8 x 8 pattern, so the partial blocks at the edges are
    // checked too.
    PngSpec plain = Rgb(11, 7);
    PngSpec interlaced = plain;
    interlaced.interlace = PNG_INTERLACE_ADAM7;
    DecodedImage a, b;
    ASSERT_EQ(imagetest::DecodeFileBytes(a, &DecodedImage::DecodePngFile, "a.png", MakePng(plain), kNoColourKey), 1);
    ASSERT_EQ(imagetest::DecodeFileBytes(b, &DecodedImage::DecodePngFile, "b.png", MakePng(interlaced), kNoColourKey),
              1);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x) EXPECT_EQ(PixelOf(a, x, y), PixelOf(b, x, y)) << x << "," << y;
    // Pins one absolute pixel, so the test fails even if both decodes agree and are both wrong.
    EXPECT_EQ(PixelOf(b, 1, 0), (Rgba{39, 52, 65, 255}));
}

}  // namespace
