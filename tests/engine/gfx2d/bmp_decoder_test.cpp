// BMP decoding: header forms, depths, row order and padding, palettes, the colour key, and
// files that must fail (wrong forms, RLE, truncation, impossible sizes) leaving the image empty.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "decoded_image_probe.h"
#include "engine/gfx2d/decoded_image.h"
#include "image_file_builder.h"

using imagetest::Bytes;
using imagetest::PixelOf;
using imagetest::Rgba;
using imagetest::BmpSpec;
using imagetest::MakeBmp;

namespace {

// DecodeBmpFile reads a path, so the bytes go through a temporary file. With the default
// kNoColourKey no pixel is made transparent.
int DecodeBytes(DecodedImage& image, const Bytes& bytes, int32_t key = kNoColourKey) {
    return imagetest::DecodeFileBytes(image, &DecodedImage::DecodeBmpFile, "picture.bmp", bytes, key);
}

// 3 x 2 picture, 24 bits: stored bottom row first, rows padded from 9 to 12 bytes.
BmpSpec ThreeByTwo24() {
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    // Each row's 9 bytes of pixels (3 pixels × 3 bytes) are padded to 12, since BMP rows end on a
    // multiple of 4 bytes.
    s.rows = {
        // stored row 0 = picture's bottom row: blue, green, red per pixel
        1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,
        // stored row 1 = picture's top row
        10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0,
    };
    return s;
}

}  // namespace

TEST(BmpDecoder, TwentyFourBitsBottomUpWithPadding) {
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, MakeBmp(ThreeByTwo24())), 1);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // Picture row 0 comes from stored row 1, and blue, green, red turn into RGBA: stored bytes 10,
    // 11, 12 read back as 12, 11, 10 with alpha 255.
    EXPECT_EQ(PixelOf(image, 0, 0), (Rgba{12, 11, 10, 255}));
    EXPECT_EQ(PixelOf(image, 2, 0), (Rgba{18, 17, 16, 255}));
    EXPECT_EQ(PixelOf(image, 0, 1), (Rgba{3, 2, 1, 255}));
    EXPECT_EQ(PixelOf(image, 2, 1), (Rgba{9, 8, 7, 255}));
}

TEST(BmpDecoder, NegativeHeightIsReadTopDown) {
    BmpSpec s = ThreeByTwo24();
    // A negative height makes the stored rows top-down, and the image takes the height's absolute
    // value, 2.
    s.height = -2;
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, MakeBmp(s)), 1);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(PixelOf(image, 0, 0), (Rgba{3, 2, 1, 255}));
    EXPECT_EQ(PixelOf(image, 0, 1), (Rgba{12, 11, 10, 255}));
}

TEST(BmpDecoder, ThirtyTwoBitsIgnoreTheFourthByteAndNeedNoPadding) {
    BmpSpec s;
    s.width = 3;
    s.height = 1;
    s.bitCount = 32;
    // The fourth byte of each pixel, 99 here, is dropped and alpha is still 255. Three 4-byte
    // pixels fill 12 bytes, already a multiple of 4.
    s.rows = {1, 2, 3, 99, 4, 5, 6, 0, 7, 8, 9, 0};
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, MakeBmp(s)), 1);
    EXPECT_EQ(PixelOf(image, 0, 0), (Rgba{3, 2, 1, 255}));
    EXPECT_EQ(PixelOf(image, 2, 0), (Rgba{9, 8, 7, 255}));
}

TEST(BmpDecoder, ThirtyTwoBitsWithTheUsualBitFields) {
    BmpSpec s;
    s.width = 1;
    s.bitCount = 32;
    // Compression 3 is bit fields, with the red, green and blue masks stored where the palette
    // goes. This layout decodes; the reversed masks in FailingBmps do not.
    s.compression = 3;
    imagetest::Put32(s.palette, 0x00FF0000);
    imagetest::Put32(s.palette, 0x0000FF00);
    imagetest::Put32(s.palette, 0x000000FF);
    s.rows = {30, 20, 10, 0};
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, MakeBmp(s)), 1);
    EXPECT_EQ(PixelOf(image, 0, 0), (Rgba{10, 20, 30, 255}));
}

TEST(BmpDecoder, EightBitsThroughTheFourBytePalette) {
    BmpSpec s;
    s.width = 3;
    s.bitCount = 8;
    // Palette entries take 4 bytes each (blue, green, red, unused), so entry 1 gives RGB 10, 20,
    // 30.
    s.palette = {0, 0, 0, 0, /* entry 1 */ 30, 20, 10, 0, /* entry 2 */ 3, 2, 1, 0};
    // The three index bytes are padded to 4. Index 7 lies past the palette and reads as opaque
    // black.
    s.rows = {1, 2, 7, 0};  // index 7 lies past the three entries
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, MakeBmp(s)), 1);
    EXPECT_EQ(PixelOf(image, 0, 0), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(PixelOf(image, 1, 0), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(PixelOf(image, 2, 0), (Rgba{0, 0, 0, 255}));
}

TEST(BmpDecoder, CoreHeaderWithThreeBytePalette) {
    BmpSpec s;
    // An info size of 12 selects the core header, whose palette entries take 3 bytes each. That is
    // why entry 5 starts at byte 15.
    s.infoSize = 12;
    s.width = 2;
    s.bitCount = 8;
    s.palette.assign(256 * 3, 0);
    s.palette[5 * 3 + 0] = 50;  // blue of entry 5
    s.palette[5 * 3 + 2] = 200; // red of entry 5
    s.rows = {5, 0, 0, 0};
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, MakeBmp(s)), 1);
    EXPECT_EQ(PixelOf(image, 0, 0), (Rgba{200, 0, 50, 255}));
    EXPECT_EQ(PixelOf(image, 1, 0), (Rgba{0, 0, 0, 255}));
}

TEST(BmpDecoder, CoreHeaderTwentyFourBits) {
    BmpSpec s = ThreeByTwo24();
    s.infoSize = 12;
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, MakeBmp(s)), 1);
    // The middle pixel of stored row 1 is 13, 14, 15, read back as 15, 14, 13.
    EXPECT_EQ(PixelOf(image, 1, 0), (Rgba{15, 14, 13, 255}));
}

TEST(BmpDecoder, ColourKeyMakesMatchingPixelsTransparent) {
    BmpSpec s;
    s.width = 2;
    // The key holds red in its low byte and blue in its high byte. So 0x8000FF matches stored blue
    // 128, green 0, red 255, and the matched pixel becomes all zero. The second pixel differs only
    // in red (254) and stays opaque.
    s.rows = {128, 0, 255, /* the default key 0x8000FF */ 128, 0, 254, 0, 0};
    DecodedImage keyed;
    ASSERT_EQ(DecodeBytes(keyed, MakeBmp(s), 0x8000FF), 1);
    EXPECT_EQ(PixelOf(keyed, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(PixelOf(keyed, 1, 0), (Rgba{254, 0, 128, 255}));
    DecodedImage plain;
    ASSERT_EQ(DecodeBytes(plain, MakeBmp(s), kNoColourKey), 1);
    EXPECT_EQ(PixelOf(plain, 0, 0), (Rgba{255, 0, 128, 255}));
}

struct FailingBmp {
    const char* what;
    Bytes bytes;
};

std::vector<FailingBmp> FailingBmps() {
    std::vector<FailingBmp> cases;
    // Each case changes one field of a picture that decodes, so only that change can make it fail.
    auto with = [](auto change) {
        BmpSpec s = ThreeByTwo24();
        change(s);
        return MakeBmp(s);
    };
    cases.push_back({"empty file", {}});
    Bytes wrongSignature = MakeBmp(ThreeByTwo24());
    wrongSignature[1] = 'A';
    cases.push_back({"signature BA", wrongSignature});
    cases.push_back({"info header of 108 bytes", with([](BmpSpec& s) { s.infoSize = 108; })});
    cases.push_back({"16 bits a pixel", with([](BmpSpec& s) { s.bitCount = 16; })});
    cases.push_back({"4 bits a pixel", with([](BmpSpec& s) { s.bitCount = 4; })});
    cases.push_back({"RLE8", with([](BmpSpec& s) { s.bitCount = 8; s.compression = 1; })});
    cases.push_back({"RLE4", with([](BmpSpec& s) { s.compression = 2; })});
    cases.push_back({"bit fields on 24 bits", with([](BmpSpec& s) { s.compression = 3; })});
    // The masks are in blue, green, red order. 24 row bytes are the full 3 × 2 pixels at 4 bytes
    // each, so only the masks differ.
    cases.push_back({"bit fields with other masks", with([](BmpSpec& s) {
                         s.bitCount = 32;
                         s.compression = 3;
                         s.palette.clear();
                         imagetest::Put32(s.palette, 0x000000FF);
                         imagetest::Put32(s.palette, 0x0000FF00);
                         imagetest::Put32(s.palette, 0x00FF0000);
                         s.rows.assign(24, 0);
                     })});
    cases.push_back({"width 0", with([](BmpSpec& s) { s.width = 0; })});
    cases.push_back({"negative width", with([](BmpSpec& s) { s.width = -3; })});
    cases.push_back({"height 0", with([](BmpSpec& s) { s.height = 0; })});
    cases.push_back({"lowest height", with([](BmpSpec& s) { s.height = INT32_MIN; })});
    // These sizes need pixel buffers the file's rows cannot fill; 65535 × 65535 × 4 bytes does not
    // even fit in 32 bits.
    cases.push_back({"huge width", with([](BmpSpec& s) { s.width = 0x7FFFFFFF; })});
    cases.push_back({"huge both", with([](BmpSpec& s) { s.width = 65535; s.height = 65535; })});
    cases.push_back({"rows cut short", with([](BmpSpec& s) { s.rows.resize(23); })});
    // These data offsets lie near the top of the 32-bit range, far past the end of the file.
    cases.push_back({"palette offset past the end", with([](BmpSpec& s) { s.dataOffset = 0x7FFFFFF0; })});
    cases.push_back({"palette offset at the top", with([](BmpSpec& s) { s.dataOffset = 0xFFFFFFFE; })});
    Bytes headerOnly = MakeBmp(ThreeByTwo24());
    // 30 bytes end before the 14-byte file header and the 40-byte info header are complete.
    headerOnly.resize(30);
    cases.push_back({"header cut short", headerOnly});
    return cases;
}

TEST(BmpDecoder, DamagedOrUnsupportedFilesFailAndLeaveTheImageEmpty) {
    for (const FailingBmp& c : FailingBmps()) {
        DecodedImage image;
        // The image is first filled by a good decode, so each failing decode must also release
        // that buffer, not merely leave an empty image empty.
        ASSERT_EQ(DecodeBytes(image, MakeBmp(ThreeByTwo24())), 1);
        EXPECT_EQ(DecodeBytes(image, c.bytes), 0) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_EQ(image.height, 0) << c.what;
        EXPECT_EQ(image.capacity, 0) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
    }
}

TEST(BmpDecoder, MissingFileFails) {
    DecodedImage image;
    EXPECT_EQ(image.DecodeBmpFile("/nonexistent/quorbel/picture.bmp", kNoColourKey), 0);
}

TEST(BmpDecoder, BufferGrowsExactlyAndNeverShrinks) {
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, MakeBmp(ThreeByTwo24())), 1);
    // The buffer holds 3 × 2 pixels at 4 bytes of RGBA each, 24 bytes.
    EXPECT_EQ(image.capacity, 3 * 2 * 4);
    BmpSpec small;
    // One 24-bit pixel plus one padding byte. The test expects width 1, and the 24-byte buffer is
    // kept although 4 bytes would do.
    small.rows = {1, 2, 3, 0};
    ASSERT_EQ(DecodeBytes(image, MakeBmp(small)), 1);
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.capacity, 3 * 2 * 4);
}
