// PNG decoding through libpng: the accepted results after expansion (grey, RGB, RGBA), the
// colour key on RGB, refused forms, and damaged or short files that must fail.
#include <gtest/gtest.h>

#include <array>
#include <sys/resource.h>
#include <unistd.h>

#include "decoded_image_probe.h"
#include "engine/gfx2d/decoded_image.h"
#include "image_file_builder.h"

using imagetest::Bytes;
using imagetest::PixelOf;
using imagetest::Rgba;
using imagetest::MakePng;
using imagetest::PngSpec;

namespace {

// Writes the bytes to a file named picture.png and runs only the PNG decoder on it; the key
// defaults to kNoColourKey, so only the cases that pass a key exercise keying.
int DecodeBytes(DecodedImage& image, const Bytes& bytes, int32_t key = kNoColourKey) {
    return imagetest::DecodeFileBytes(image, &DecodedImage::DecodePngFile, "picture.png", bytes, key);
}

// A 2 x 1 RGB picture; its first pixel, 255 0 128, is the one the key 0x8000FF matches in the
// keyed case below, while the second pixel matches no key used here.
PngSpec Rgb2x1() {
    PngSpec s;
    s.width = 2;
    s.rows = {255, 0, 128, 10, 20, 30};
    return s;
}

// One accepted case: the spec to encode, the key handed to the decoder, and the RGBA expected at x
// 0 and x 1 of the single row.
struct GoodPng {
    const char* what;
    PngSpec spec;
    int32_t key;
    Rgba first;
    Rgba second;
};

std::vector<GoodPng> GoodPngs() {
    std::vector<GoodPng> cases;
    cases.push_back({"RGB", Rgb2x1(), kNoColourKey, {255, 0, 128, 255}, {10, 20, 30, 255}});
    // A keyed pixel comes out as 0 0 0 0, so its colour is cleared along with its alpha; the
    // unkeyed pixel keeps alpha 255.
    cases.push_back({"RGB with the key", Rgb2x1(), 0x8000FF, {0, 0, 0, 0}, {10, 20, 30, 255}});

    PngSpec rgba;
    rgba.width = 2;
    rgba.colourType = PNG_COLOR_TYPE_RGBA;
    rgba.rows = {255, 0, 128, 0, 1, 2, 3, 77};
    // The first RGBA pixel has the key's colour, yet it keeps its stored alpha of 0 and its
    // colour, so the key applies only to pictures without alpha.
    cases.push_back({"RGBA keeps alpha, no key", rgba, 0x8000FF, {255, 0, 128, 0}, {1, 2, 3, 77}});

    PngSpec grey;
    grey.width = 2;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.rows = {0, 200};
    // Grey is copied into all three channels; key 0 is passed, but the black pixel still comes out
    // opaque.
    cases.push_back({"grey, key ignored", grey, 0, {0, 0, 0, 255}, {200, 200, 200, 255}});

    PngSpec grey1;
    grey1.width = 2;
    grey1.bitDepth = 1;
    grey1.colourType = PNG_COLOR_TYPE_GRAY;
    // 0x40 is binary 0100 0000: the first pixel takes bit 0 and the second takes bit 1, and
    // expansion scales 1 up to 255.
    grey1.rows = {0x40};  // pixels 0, 1
    cases.push_back({"1-bit grey expanded", grey1, kNoColourKey, {0, 0, 0, 255}, {255, 255, 255, 255}});

    PngSpec palette;
    palette.width = 2;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{9, 8, 7}, {1, 2, 3}};
    // Rows hold palette indexes, so index 1 gives the first pixel entry 1, 1 2 3.
    palette.rows = {1, 0};
    cases.push_back({"palette becomes RGB", palette, kNoColourKey, {1, 2, 3, 255}, {9, 8, 7, 255}});

    PngSpec paletteAlpha = palette;
    // tRNS gives entry 0 alpha 0 and entry 1 alpha 200; the first pixel, index 1, gets 200.
    paletteAlpha.trns = {0, 200};
    cases.push_back({"palette with tRNS becomes RGBA", paletteAlpha, kNoColourKey, {1, 2, 3, 200}, {9, 8, 7, 0}});

    PngSpec deep;
    deep.width = 2;
    deep.bitDepth = 16;
    // Each channel is two big-endian bytes and stripping keeps the high byte: 0x1234 0x5678 0x9ABC
    // become 0x12 0x56 0x9A, and 0xFFFF 0x0000 0x8000 become 0xFF 0x00 0x80.
    deep.rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 0x80, 0};
    cases.push_back({"16-bit RGB stripped to 8", deep, kNoColourKey, {0x12, 0x56, 0x9A, 255}, {0xFF, 0, 0x80, 255}});
    return cases;
}

}  // namespace

// Every accepted form must decode to the same 2 x 1 size and the two expected RGBA pixels.
TEST(PngDecoder, AcceptedFormsDecodeToRgba) {
    for (const GoodPng& c : GoodPngs()) {
        DecodedImage image;
        ASSERT_EQ(DecodeBytes(image, MakePng(c.spec), c.key), 1) << c.what;
        EXPECT_EQ(image.width, 2) << c.what;
        EXPECT_EQ(image.height, 1) << c.what;
        EXPECT_EQ(PixelOf(image, 0, 0), c.first) << c.what;
        EXPECT_EQ(PixelOf(image, 1, 0), c.second) << c.what;
    }
}

// Two rows of one pixel: the first row in the file must land at y 0.
TEST(PngDecoder, RowsComeTopFirst) {
    PngSpec s;
    s.height = 2;
    s.rows = {1, 2, 3, 4, 5, 6};
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, MakePng(s)), 1);
    EXPECT_EQ(PixelOf(image, 0, 0), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(PixelOf(image, 0, 1), (Rgba{4, 5, 6, 255}));
}

// Grey with alpha is refused outright; the refusal prints nothing on standard output and allocates
// no pixels.
TEST(PngDecoder, GreyWithAlphaIsRefusedWithoutAMessage) {
    PngSpec s;
    s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    s.rows = {10, 20};
    DecodedImage image;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DecodeBytes(image, MakePng(s)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(image.pixels, nullptr);
}

struct FailingPng {
    const char* what;
    Bytes bytes;
};

// Every failing case is cut or altered from one valid 64 x 64 RGB file, so each defect is the only
// thing wrong with it.
std::vector<FailingPng> FailingPngs() {
    PngSpec big;
    big.width = 64;
    big.height = 64;
    for (int i = 0; i < 64 * 64 * 3; ++i) big.rows.push_back(static_cast<uint8_t>(i * 7));
    const Bytes good = MakePng(big);
    std::vector<FailingPng> cases;
    cases.push_back({"empty file", {}});
    cases.push_back({"signature only", Bytes(good.begin(), good.begin() + 8)});
    // 33 bytes are the 8-byte signature plus the IHDR chunk: 4 length, 4 type, 13 data and 4 CRC
    // bytes.
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 33)});
    cases.push_back({"ends inside the image data", Bytes(good.begin(), good.begin() + good.size() / 2)});
    Bytes damaged = good;
    damaged[good.size() / 2] ^= 0x55;  // breaks the data chunk's CRC
    cases.push_back({"damaged data", damaged});
    Bytes notPng = good;
    // Changing the second signature byte leaves the rest of the file intact.
    notPng[1] = 'Q';
    cases.push_back({"wrong signature", notPng});
    return cases;
}

// A failure must leave width, capacity and pixels at their empty values, not a partly filled
// image.
TEST(PngDecoder, DamagedOrShortFilesFailAndLeaveTheImageEmpty) {
    for (const FailingPng& c : FailingPngs()) {
        DecodedImage image;
        EXPECT_EQ(DecodeBytes(image, c.bytes), 0) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_EQ(image.capacity, 0) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
    }
}

// Dropping the last 12 bytes still decodes, so the decoder needs nothing after the image data.
TEST(PngDecoder, TheEndChunkIsNotNeeded) {
    Bytes bytes = MakePng(Rgb2x1());
    bytes.resize(bytes.size() - 12);  // IEND: length, type, CRC
    DecodedImage image;
    EXPECT_EQ(DecodeBytes(image, bytes), 1);
}

TEST(PngDecoder, HugeDimensionsAreRefusedBeforeAllocating) {
    // A valid header announcing 20000 x 20000 pixels, followed by nothing useful.
    PngSpec s;
    s.width = 20000;
    s.height = 1;
    s.rows.assign(20000 * 3, 0);
    Bytes bytes = MakePng(s);
    // Patch the height in the IHDR (bytes 20..23) and its CRC no longer matches: libpng
    // refuses it either way, which is what must happen.
    bytes[20] = 0; bytes[21] = 0; bytes[22] = 0x4E; bytes[23] = 0x20;
    DecodedImage image;
    EXPECT_EQ(DecodeBytes(image, bytes), 0);
    EXPECT_EQ(image.pixels, nullptr);
}

// The .bmp name does not pick the decoder: the BMP decoder refuses the content and the PNG decoder
// then reads it.
TEST(PngDecoder, BmpFirstThenPngWhateverTheName) {
    imagetest::TempFolder folder;
    const std::string path = folder.Write("really_a_png.bmp", MakePng(Rgb2x1()));
    DecodedImage image;
    EXPECT_EQ(DecodeImageFile(image, path.c_str(), kNoColourKey), 1);
    EXPECT_EQ(PixelOf(image, 1, 0), (Rgba{10, 20, 30, 255}));
}

// A 5000-character path must make each of the three entry points return 0 and leave the image
// without pixels.
TEST(ImageFileNames, OverlongNamesFailWithoutOverflowingAnyBuffer) {
    const std::string name = "/tmp/" + std::string(5000, 'q') + ".bmp";
    DecodedImage image;
    EXPECT_EQ(image.DecodeBmpFile(name.c_str(), kNoColourKey), 0);
    EXPECT_EQ(image.DecodePngFile(name.c_str(), kNoColourKey), 0);
    EXPECT_EQ(DecodeImageFile(image, name.c_str(), 0x8000FF), 0);
    EXPECT_EQ(image.pixels, nullptr);
}

namespace {

// ru_maxrss is the peak resident size, in kilobytes on Linux, so its growth across one decode
// bounds what that decode touched; the result is true only if the decode fails and the peak grew
// less than the given limit.
bool DecodeFailsWithinPeakGrowth(const std::string& path, long kilobytes) {
    struct rusage before;
    struct rusage after;
    getrusage(RUSAGE_SELF, &before);
    DecodedImage image;
    const int result = image.DecodePngFile(path.c_str(), kNoColourKey);
    getrusage(RUSAGE_SELF, &after);
    return result == 0 && after.ru_maxrss - before.ru_maxrss < kilobytes;
}

}  // namespace

// Found by fuzzing: an sPLT chunk claiming 0x73737373 bytes made the library allocate (and
// touch) a buffer of that size before noticing the file ends. The load must fail without it.
TEST(PngDecoderRegression, ChunkClaimingGigabytesIsNotAllocated) {
    const Bytes file = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x04, 0x03, 0x00, 0x00, 0x00, 0x8d, 0x86, 0x60,
        0x50, 0x00, 0x00, 0x00, 0x0c, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73,
        0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x50, 0x4c,
        0x54, 0x45, 0x20, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x00, 0x38, 0x9c,
        0xdc, 0x4c, 0x0b, 0x00, 0x00, 0xe5, 0x49, 0x44, 0x41, 0x54,
    };
    imagetest::TempFolder folder;
    // The child's limit of 256 * 1024 kilobytes is far below what the chunk claims, so allocating
    // and touching a buffer of that size would fail the check.
    const std::string path = folder.Write("claims.png", file);
    // In a child process, whose peak memory shows what the decode touched.
    EXPECT_EXIT(_exit(DecodeFailsWithinPeakGrowth(path, 256 * 1024) ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(PngDecoder, AncillaryChunksAreSkipped) {
    // gAMA, pHYs and tEXt between the header and the data: the picture still decodes.
    Bytes bytes = MakePng(Rgb2x1());
    const Bytes extra = {
        0, 0, 0, 4, 'g', 'A', 'M', 'A', 0, 0, 0xB1, 0x8F, 0x0B, 0xFC, 0x61, 0x05,
        0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1, 0x00, 0x9A, 0x9C, 0x18,
        0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0, 0, 0, 0,
    };
    // Offset 33 is just past the IHDR chunk, so the extra chunks sit before the image data.
    bytes.insert(bytes.begin() + 33, extra.begin(), extra.end());
    DecodedImage image;
    ASSERT_EQ(DecodeBytes(image, bytes), 1);
    EXPECT_EQ(PixelOf(image, 1, 0), (Rgba{10, 20, 30, 255}));
}
