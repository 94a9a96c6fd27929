// Table tests of the virtual blitter: copies at even and odd source and destination pixels,
// keyed copies, fills, the no-op, and rectangles refused because they leave upper memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/vgp2x/blitter.h"
#include "platform/vgp2x/hardware.h"

namespace vgp2x {
namespace {

constexpr uint32_t kSrc = 0x2100000;  // a source image: 8 x 4 pixels, 16 bytes a row
constexpr uint32_t kSrcStride = 16;
constexpr uint32_t kDst = kFrameBuffer1Phys;

// Upper memory shared by the cases; each case starts from a known pattern.
class BlitterTest : public ::testing::Test {
protected:
    // One static buffer stands for upper memory from kUpperMemPhys and lives across all cases.
    // SetUp resets only the destination frame and the source image, so cases that use other images
    // write those themselves.
    static uint8_t* Memory() {
        static std::vector<uint8_t> memory(kUpperMemSize);
        return memory.data();
    }
    // Translates a physical address into the buffer by subtracting kUpperMemPhys; every address
    // passed here lies in upper memory.
    uint16_t* Pixels(uint32_t physical) { return reinterpret_cast<uint16_t*>(Memory() + (physical - kUpperMemPhys)); }
    uint16_t Dst(uint32_t x, uint32_t y) { return Pixels(kDst)[y * kFrameWidth + x]; }

    void SetUp() override {
        std::memset(Memory() + (kDst - kUpperMemPhys), 0, kFrameBytes);
        // Each source pixel encodes its place as 0x100 times (row + 1) plus column, so pixel (3,
        // 1) holds 0x203 and a misplaced copy shows the wrong value.
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x) Pixels(kSrc)[y * 8 + x] = static_cast<uint16_t>(0x100 * (y + 1) + x);
        std::memset(regs_, 0, sizeof regs_);
    }

    void Set(uint32_t offset, uint32_t value) { regs_[offset / 4] = value; }

    // Programs a copy as the engine does: word-aligned addresses, the second-pixel bit from
    // bit 1 of each byte address.
    void ProgramCopy(uint32_t srcAddress, uint32_t dstAddress, uint32_t w, uint32_t h, uint32_t command) {
        // Worked example: a destination at byte address 22 gives (22 >> 1) & 1 = 1, so bit 4 is
        // set, and the address register gets 20.
        Set(kBlitDstControl, 0x20 | (((dstAddress >> 1) & 1) << 4));
        Set(kBlitDstAddr, dstAddress & ~3u);
        Set(kBlitDstStride, kFrameStride);
        Set(kBlitSrcControl, 0x1A0 | (((srcAddress >> 1) & 1) << 4));
        Set(kBlitSrcAddr, srcAddress & ~3u);
        Set(kBlitSrcStride, kSrcStride);
        Set(kBlitSize, (h << 16) | w);
        Set(kBlitCommand, command);
    }

    // RunBlit works on the register copy and the buffer; when why is given, it receives the reason
    // text that the refusal cases require to be non-empty.
    BlitOutcome Run(std::string* why = nullptr) { return RunBlit(regs_, Memory(), why); }

    uint32_t regs_[kBlitterRegisterCount];
};

struct CopyCase {
    const char* name;
    uint32_t sx, sy, dx, dy, w, h;
};

class BlitterCopyTest : public BlitterTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(BlitterCopyTest, CopiesTheRectangleFromTheAddressedPixel) {
    const CopyCase& c = GetParam();
    // Addresses are in bytes: 16 per source row, kFrameStride per destination row and two per
    // pixel, so an odd sx or dx lands on the second pixel of a word.
    ProgramCopy(kSrc + c.sy * kSrcStride + c.sx * 2, kDst + c.dy * kFrameStride + c.dx * 2, c.w, c.h, 0x7CC);
    ASSERT_EQ(Run(), BlitOutcome::kDone);
    for (uint32_t y = 0; y < c.h; ++y) {
        for (uint32_t x = 0; x < c.w; ++x) {
            EXPECT_EQ(Dst(c.dx + x, c.dy + y), Pixels(kSrc)[(c.sy + y) * 8 + c.sx + x]) << c.name << " at " << x << "," << y;
        }
    }
    // Nothing outside the rectangle is touched.
    if (c.dx > 0) {
        EXPECT_EQ(Dst(c.dx - 1, c.dy), 0) << c.name;
    }
    EXPECT_EQ(Dst(c.dx + c.w, c.dy), 0) << c.name;
    EXPECT_EQ(Dst(c.dx, c.dy + c.h), 0) << c.name;
}

// The rows pair both parities of source column with both parities of destination column. The name
// generator returns the index because gtest parameter names allow only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EvenAndOddPixels, BlitterCopyTest,
    ::testing::Values(CopyCase{"even source, even destination", 0, 0, 10, 2, 4, 3},
                      CopyCase{"odd source, even destination", 1, 0, 10, 2, 4, 3},
                      CopyCase{"even source, odd destination", 2, 1, 11, 2, 5, 2},
                      CopyCase{"odd source, odd destination", 3, 1, 11, 5, 3, 3},
                      CopyCase{"one pixel", 7, 3, 319, 239, 1, 1},
                      CopyCase{"whole image at the origin", 0, 0, 0, 0, 8, 4}),
    [](const ::testing::TestParamInfo<CopyCase>& row) { return "Case" + std::to_string(row.index); });

TEST_F(BlitterTest, SourceOfOddWidthCutAtAnOddRowStartsOnTheSecondPixelOfItsWord) {
    // A 3-pixel-wide image: row 1 starts at byte 6, the second pixel of a word.
    const uint32_t image = 0x2200000;
    for (int i = 0; i < 9; ++i) Pixels(image)[i] = static_cast<uint16_t>(0xA000 + i);
    const uint32_t row1 = image + 1 * 6;
    Set(kBlitDstControl, 0x20);
    Set(kBlitDstAddr, kDst);
    Set(kBlitDstStride, kFrameStride);
    Set(kBlitSrcControl, 0x1A0 | (((row1 >> 1) & 1) << 4));
    Set(kBlitSrcAddr, row1 & ~3u);
    // With 6 bytes a row, the second copied row begins at byte 12, the first pixel of its word, so
    // the two rows start at different phases.
    Set(kBlitSrcStride, 6);
    Set(kBlitSize, (2u << 16) | 3u);
    Set(kBlitCommand, 0x7CC);
    ASSERT_EQ(Run(), BlitOutcome::kDone);
    // These are image pixels 3 to 8, rows 1 and 2 of the 3-pixel-wide image.
    const uint16_t expected[2][3] = {{0xA003, 0xA004, 0xA005}, {0xA006, 0xA007, 0xA008}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Dst(x, y), expected[y][x]) << x << "," << y;
}

TEST_F(BlitterTest, KeyedCopySkipsKeyPixelsAndKeepsTheDestination) {
    Pixels(kSrc)[1] = 0xF810;
    Pixels(kSrc)[8 + 2] = 0xF810;
    // The first eight pixels of destination rows 0 and 1 hold 0x1234, so a skipped key pixel and
    // the pixel right of the 4-pixel rectangle both read 0x1234.
    for (uint32_t x = 0; x < 8; ++x) Pixels(kDst)[x] = Pixels(kDst)[kFrameWidth + x] = 0x1234;
    // The key sits in the command's upper half. The same key with 0x7CC, in the test below, copies
    // the key pixel, so bit 0x800 is what turns skipping on.
    ProgramCopy(kSrc, kDst, 4, 2, (0xF810u << 16) | 0xFCC);
    ASSERT_EQ(Run(), BlitOutcome::kDone);
    EXPECT_EQ(Dst(0, 0), 0x100);
    EXPECT_EQ(Dst(1, 0), 0x1234);  // key pixel skipped
    EXPECT_EQ(Dst(2, 0), 0x102);
    EXPECT_EQ(Dst(2, 1), 0x1234);
    EXPECT_EQ(Dst(3, 1), 0x203);
    EXPECT_EQ(Dst(4, 0), 0x1234);  // outside the rectangle
}

TEST_F(BlitterTest, WideKeyedCopyMatchesPixelByPixelSelection) {
    // Rows longer than the eight-pixel steps, starting on odd pixels, with keys at every phase.
    const uint32_t image = 0x2300000, stride = 2 * 64;
    uint16_t* src = Pixels(image);
    // Indices divisible by 3 or 7 hold the key, which puts key pixels at every position within a
    // run of eight.
    for (uint32_t i = 0; i < 64 * 4; ++i) src[i] = (i % 3 == 0 || i % 7 == 0) ? 0xF810 : static_cast<uint16_t>(i);
    for (uint32_t i = 0; i < kFrameWidth * 4; ++i) Pixels(kDst)[i] = 0x5555;
    // 45 pixels are five full runs of eight plus five, and sx 3 and dx 5 are both odd, so the copy
    // starts mid-word on both sides.
    const uint32_t sx = 3, sy = 1, dx = 5, w = 45, h = 3;
    ProgramCopy(image + sy * stride + sx * 2, kDst + dx * 2, w, h, (0xF810u << 16) | 0xFCC);
    // This is set after ProgramCopy, which writes the 16-byte stride of the small image.
    Set(kBlitSrcStride, stride);
    ASSERT_EQ(Run(), BlitOutcome::kDone);
    for (uint32_t y = 0; y < h; ++y) {
        // Every pixel of each row is checked, so a write past the rectangle's 45 pixels fails too.
        for (uint32_t x = 0; x < kFrameWidth; ++x) {
            uint16_t expected = 0x5555;
            if (x >= dx && x < dx + w) {
                const uint16_t s = src[(sy + y) * 64 + sx + (x - dx)];
                if (s != 0xF810) expected = s;
            }
            ASSERT_EQ(Dst(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(BlitterTest, KeyInTheCommandWithoutTheKeyedBitCopiesEverything) {
    Pixels(kSrc)[1] = 0xF810;
    ProgramCopy(kSrc, kDst, 4, 1, (0xF810u << 16) | 0x7CC);
    ASSERT_EQ(Run(), BlitOutcome::kDone);
    EXPECT_EQ(Dst(1, 0), 0xF810);
}

struct FillCase {
    const char* name;
    uint32_t x, y, w, h, command;
};

class BlitterFillTest : public BlitterTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(BlitterFillTest, FillsExactlyTheRectangle) {
    const FillCase& c = GetParam();
    const uint32_t address = kDst + c.y * kFrameStride + c.x * 2;
    Set(kBlitDstControl, 0x20 | (((address >> 1) & 1) << 4));
    Set(kBlitDstAddr, address & ~3u);
    Set(kBlitDstStride, kFrameStride);
    // Foreground and background are both 0xBEEF, so the expected colour does not depend on which
    // of the two the operation draws.
    Set(kBlitPatternControl, 0x30);
    Set(kBlitForeground, 0xBEEF);
    Set(kBlitBackground, 0xBEEF);
    Set(kBlitSize, (c.h << 16) | c.w);
    Set(kBlitCommand, c.command);
    ASSERT_EQ(Run(), BlitOutcome::kDone);
    // The whole frame is scanned, and SetUp cleared it, so any write outside the rectangle shows
    // as non-zero.
    for (uint32_t y = 0; y < kFrameHeight; ++y) {
        for (uint32_t x = 0; x < kFrameWidth; ++x) {
            const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
            ASSERT_EQ(Dst(x, y), inside ? 0xBEEF : 0) << c.name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, BlitterFillTest,
    ::testing::Values(FillCase{"fill at odd x", 5, 3, 7, 2, 0x7F0}, FillCase{"fill at even x", 6, 0, 1, 1, 0x7F0},
                      FillCase{"full clear", 0, 0, 320, 240, 0x3F0}),
    [](const ::testing::TestParamInfo<FillCase>& row) { return "Case" + std::to_string(row.index); });

// A foreground of all ones would show in any pixel written, and the 40 pixels checked run past the
// 32 of the rectangle.
TEST_F(BlitterTest, DestinationUnchangedOperationWritesNothing) {
    Set(kBlitDstControl, 0x60);
    Set(kBlitDstAddr, kDst);
    Set(kBlitDstStride, 4);
    Set(kBlitForeground, 0xFFFFFFFF);
    Set(kBlitSize, (1u << 16) | 32u);
    Set(kBlitCommand, 0x7AA);
    EXPECT_EQ(Run(), BlitOutcome::kNoOp);
    for (uint32_t x = 0; x < 40; ++x) EXPECT_EQ(Dst(x, 0), 0);
}

struct RefusedCase {
    const char* name;
    uint32_t srcAddress, dstAddress, dstStride, w, h, command;
    BlitOutcome outcome;
};

class BlitterRefusalTest : public BlitterTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(BlitterRefusalTest, WritesNothing) {
    const RefusedCase& c = GetParam();
    ProgramCopy(c.srcAddress, c.dstAddress, c.w, c.h, c.command);
    Set(kBlitDstStride, c.dstStride);
    std::string why;
    EXPECT_EQ(Run(&why), c.outcome) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    // Row 0 of the frame, the destination in most cases, must stay zero when the blit is refused.
    for (uint32_t x = 0; x < kFrameWidth; ++x) ASSERT_EQ(Dst(x, 0), 0) << c.name;
}

// Every case expects kRefused except the unknown raster operation, which expects kUnsupported; all
// must write nothing and give a reason.
INSTANTIATE_TEST_SUITE_P(
    OutsideUpperMemory, BlitterRefusalTest,
    ::testing::Values(
        RefusedCase{"destination below upper memory", kSrc, 0x1FFFFFC, 640, 4, 1, 0x7CC, BlitOutcome::kRefused},
        RefusedCase{"destination rows run past the end", kSrc, 0x3FFF000, 640, 4, 8, 0x7CC, BlitOutcome::kRefused},
        RefusedCase{"last row one byte past the end", kSrc, 0x4000000 - 640, 640, 321, 1, 0x7F0, BlitOutcome::kRefused},
        RefusedCase{"source in the I/O block", 0xC0000000, kDst, 640, 4, 1, 0x7CC, BlitOutcome::kRefused},
        RefusedCase{"huge stride", kSrc, kDst, 0x10000000, 4, 2, 0x7CC, BlitOutcome::kRefused},
        RefusedCase{"unknown raster operation", kSrc, kDst, 640, 4, 1, 0x766, BlitOutcome::kUnsupported}),
    [](const ::testing::TestParamInfo<RefusedCase>& row) { return "Case" + std::to_string(row.index); });

// Four pixels, 8 bytes, start 8 bytes below the end of upper memory. The last pixel fills the
// buffer's final two bytes and the blit is still done, so a rectangle that ends exactly at the top
// is accepted.
TEST_F(BlitterTest, RectangleEndingExactlyAtTheTopOfUpperMemoryIsDone) {
    Set(kBlitDstControl, 0x20);
    Set(kBlitDstAddr, kUpperMemPhys + kUpperMemSize - 8);
    Set(kBlitDstStride, 640);
    Set(kBlitForeground, 0x1111);
    Set(kBlitSize, (1u << 16) | 4u);
    Set(kBlitCommand, 0x7F0);
    EXPECT_EQ(Run(), BlitOutcome::kDone);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(Memory() + kUpperMemSize - 2)[0], 0x1111);
}

}  // namespace
}  // namespace vgp2x
