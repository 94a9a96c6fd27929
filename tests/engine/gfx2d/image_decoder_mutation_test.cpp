// Damaged-file sweep over both decoders: seeded, repeatable mutations of good BMP and PNG
// files (byte flips, boundary values in header fields, truncation). Whatever the bytes, a
// decode either succeeds with a sane picture or fails with the image empty; the sanitizer
// build turns any read or write out of bounds into a failure. Keeps what brief fuzzing of
// both decoders exercised.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "engine/gfx2d/decoded_image.h"
#include "image_file_builder.h"

using imagetest::Bytes;

namespace {

enum class Format { kBmp, kPng };

void ExpectSaneDecode(const Bytes& bytes, Format format, const char* what) {
    Bytes copy = bytes;
    if (copy.empty()) copy.push_back(0);
    FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    ASSERT_NE(file, nullptr);
    DecodedImage image;
    int result;
    if (format == Format::kBmp) {
        result = image.DecodeBmpStream(file, 0x8000FF);
        std::fclose(file);
    } else {
        result = image.DecodePngStream(file, "mutated", 0x8000FF);
    }
    if (result) {
        EXPECT_GT(image.width, 0) << what;
        EXPECT_GT(image.height, 0) << what;
        EXPECT_NE(image.pixels, nullptr) << what;
        EXPECT_GE(static_cast<int64_t>(image.capacity), int64_t{4} * image.width * image.height) << what;
    } else {
        EXPECT_EQ(image.pixels, nullptr) << what;
        EXPECT_EQ(image.width, 0) << what;
        EXPECT_EQ(image.height, 0) << what;
    }
}

void Sweep(const Bytes& seed, Format format, unsigned rounds) {
    std::mt19937 random(12345);
    const uint32_t boundaries[] = {0, 1, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    for (unsigned round = 0; round < rounds; ++round) {
        Bytes bytes = seed;
        switch (round % 3) {
            case 0:  // a few flipped bytes
                for (int k = 0; k < 1 + static_cast<int>(random() % 4); ++k) {
                    bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
                }
                break;
            case 1: {  // a boundary value over a 4-byte field in the first 64 bytes
                const size_t at = random() % std::min<size_t>(bytes.size() - 4, 60);
                const uint32_t v = boundaries[random() % 7];
                for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<uint8_t>(v >> (8 * b));
                break;
            }
            default:  // cut short
                bytes.resize(random() % bytes.size());
                break;
        }
        ExpectSaneDecode(bytes, format, format == Format::kBmp ? "bmp" : "png");
    }
}

Bytes SeedBmp(uint32_t bits, uint32_t infoSize) {
    imagetest::BmpSpec s;
    s.infoSize = infoSize;
    s.width = 5;
    s.height = 3;
    s.bitCount = bits;
    if (bits == 8) s.palette.assign(infoSize == 12 ? 768 : 64, 0x55);
    const size_t row = ((bits / 8) * 5 + 3) & ~3u;
    for (size_t i = 0; i < row * 3; ++i) s.rows.push_back(static_cast<uint8_t>(i * 13));
    return imagetest::MakeBmp(s);
}

Bytes SeedPng(int colourType, int depth, int channels) {
    imagetest::PngSpec s;
    s.width = 6;
    s.height = 4;
    s.colourType = colourType;
    s.bitDepth = depth;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        s.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        s.trns = {0, 128};
    }
    const size_t row = (6 * channels * depth + 7) / 8;
    for (size_t i = 0; i < row * 4; ++i) s.rows.push_back(static_cast<uint8_t>(i % 3));
    return imagetest::MakePng(s);
}

}  // namespace

TEST(ImageDecoderMutation, BmpSurvivesDamagedFiles) {
    Sweep(SeedBmp(24, 40), Format::kBmp, 300);
    Sweep(SeedBmp(32, 40), Format::kBmp, 300);
    Sweep(SeedBmp(8, 40), Format::kBmp, 300);
    Sweep(SeedBmp(8, 12), Format::kBmp, 300);
}

TEST(ImageDecoderMutation, PngSurvivesDamagedFiles) {
    Sweep(SeedPng(PNG_COLOR_TYPE_RGB, 8, 3), Format::kPng, 300);
    Sweep(SeedPng(PNG_COLOR_TYPE_RGBA, 8, 4), Format::kPng, 300);
    Sweep(SeedPng(PNG_COLOR_TYPE_PALETTE, 2, 1), Format::kPng, 300);
    Sweep(SeedPng(PNG_COLOR_TYPE_GRAY, 16, 1), Format::kPng, 300);
}
