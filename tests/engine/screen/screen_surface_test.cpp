// The screen surface on the virtual GP2X: the open, flips and what is shown, the blend level and
// pixel writers, rectangles and lines, the blitter copies, and the small register helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/screen/screen_surface.h"
#include "engine/screen/upper_memory.h"
#include "headless_device.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/mapped_regs.h"
#include "support/row_names.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using vgp2x::Device;

// Every test shares the one global gScreen, opened once for the whole suite; SetUp returns it to
// blend level 0, a full 320 x 240 viewport and an all-zero back buffer, so each test can check
// exact pixel values.
class ScreenSurfaceTest : public ::testing::Test {
protected:
    // The headless device must be chosen before OpenHardware, and stdout is captured around the
    // open so the lines it prints end up in openTrace_ for the first test to search.
    static void SetUpTestSuite() {
        UseHeadlessDevice();
        CaptureStdout();
        opened_ = gScreen.OpenHardware(0, 320, 240, 0);
        openTrace_ = GetCapturedStdout();
    }
    void SetUp() override {
        // If the suite-wide open failed, every test stops here instead of writing through unmapped
        // buffers.
        ASSERT_EQ(opened_, 1);
        gScreen.SetBlendLevel(0);
        gScreen.viewX = gScreen.viewY = 0;
        gScreen.viewW = 320;
        gScreen.viewH = 240;
        // 320 x 240 pixels of 2 bytes each is 153,600 bytes, the whole back buffer. A flip swaps
        // which buffer is the back one, so this clears whichever is current.
        std::memset(gScreen.backMapping, 0, 320 * 240 * 2);
    }
    // Reads in absolute screen coordinates with a 320-pixel row stride and ignores the viewport,
    // so expected positions already include the viewport origin.
    static uint16_t Back(int x, int y) { return gScreen.backMapping[y * 320 + x]; }
    static Device& device() { return Device::Get(); }

    static int opened_;
    static std::string openTrace_;
};

int ScreenSurfaceTest::opened_ = 0;
std::string ScreenSurfaceTest::openTrace_;

// Formats a pointer with %p so the expected trace and error lines can be built in the same form.
std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Besides the trace, this checks that the open starts with buffer 0 shown and buffer 1 as the back
// buffer. The display address halves 0x0310 and 0x1000 read together give 0x03101000. The depth
// buffer is 150 KB, the same as one 320 x 240 x 2-byte frame.
TEST_F(ScreenSurfaceTest, OpenMapsShowsTheFirstBufferAndClearsTheSecond) {
    EXPECT_NE(openTrace_.find("Got blitter at: " + Hex(gBlitterRegs) + "\n"), std::string::npos) << openTrace_;
    EXPECT_NE(openTrace_.find("BackBuffer is " + Hex(gScreen.backMapping) + " (virtual)\n"), std::string::npos);
    EXPECT_EQ(gBackBufferPhys, vgp2x::kFrameBuffer1Phys);
    EXPECT_EQ(gFrontBufferPhys, vgp2x::kFrameBuffer0Phys);
    EXPECT_EQ(device().shownAddress(), vgp2x::kFrameBuffer0Phys);
    EXPECT_EQ(GetUpperPhysAddr(gScreen.backMapping), vgp2x::kFrameBuffer1Phys);
    EXPECT_EQ(GetUpperPhysAddr(gScreen.frontMapping), vgp2x::kFrameBuffer0Phys);
    EXPECT_EQ(gIoRegs->Read16(vgp2x::kRegCpuClock), 0x5904);
    EXPECT_EQ(gIoRegs->Read16(vgp2x::kRegMemTimingB), 0xFFFF);
    EXPECT_TRUE(gIoRegs->Read16(vgp2x::kRegMemTiming) & 0x400);
    EXPECT_EQ(gIoRegs->Read16(vgp2x::kRegDisplayAddrLowA), 0x1000);
    EXPECT_EQ(gIoRegs->Read16(vgp2x::kRegDisplayAddrHighA), 0x0310);
    EXPECT_EQ(GetUpperSize(gScreen.depthBuffer), 150 * 1024);
    int32_t w = 0, h = 0;
    gScreen.GetSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

// Pixel 7 gets a different mark on each pass, so a stale shown frame would fail. Four passes cover
// both directions of the swap twice.
TEST_F(ScreenSurfaceTest, EveryFlipShowsTheFinishedBufferAndSwapsTheBackBuffer) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t finished = gBackBufferPhys;
        uint16_t* finishedMapping = gScreen.backMapping;
        finishedMapping[7] = static_cast<uint16_t>(0x1000 + i);
        const uint64_t frames = device().framesPresented();
        // A non-zero level is set before every flip to show that Flip resets the level to 0 and
        // puts back the store writer.
        gScreen.SetBlendLevel(-40);
        gScreen.Flip();
        EXPECT_EQ(device().framesPresented(), frames + 1);
        EXPECT_EQ(device().shownAddress(), finished);
        EXPECT_EQ(device().ShownFrame()[7], 0x1000 + i);
        EXPECT_EQ(gFrontBufferPhys, finished);
        EXPECT_NE(gBackBufferPhys, finished);
        EXPECT_EQ(gScreen.frontMapping, finishedMapping);
        EXPECT_EQ(gScreen.blendLevel, 0);
        EXPECT_EQ(gScreen.pixelWriter, &WritePixelStore);
    }
}

// The first flip lines the clock up with a vsync edge, so the second one measures a whole refresh.
// At 60 Hz that is about 16,667 µs of virtual time, within the 16,000 to 16,700 window.
TEST_F(ScreenSurfaceTest, FlipWaitsForARisingVsyncEdge) {
    gScreen.Flip();
    const uint64_t before = device().clock().PeekElapsedMicros();
    gScreen.Flip();
    const uint64_t spent = device().clock().PeekElapsedMicros() - before;
    EXPECT_GE(spent, 16000u) << "one refresh of virtual time passes between two flips";
    EXPECT_LE(spent, 16700u);
}

// The display-only flip changes only which buffer is shown. The last check makes sure the back
// mapping and gBackBufferPhys still name the same buffer after these calls.
TEST_F(ScreenSurfaceTest, ShowFirstFrameBufferAndFlipDisplayOnly) {
    ShowFirstFrameBuffer();
    EXPECT_EQ(device().shownAddress(), vgp2x::kFrameBuffer0Phys);
    const uint64_t frames = device().framesPresented();
    ShowFirstFrameBuffer();
    EXPECT_EQ(device().framesPresented(), frames) << "already shown: nothing to do";
    FlipDisplayOnly();
    EXPECT_EQ(device().shownAddress(), vgp2x::kFrameBuffer1Phys);
    ShowFirstFrameBuffer();
    EXPECT_EQ(device().shownAddress(), vgp2x::kFrameBuffer0Phys);
    EXPECT_EQ(GetUpperPhysAddr(gScreen.backMapping), gBackBufferPhys);
}

// The stored level is the low 16 bits read as signed, clamped to ±255. For example, 65535 gives
// 0xFFFF, which is -1 and selects the blend writer, and 65536 gives 0, which selects the store
// writer. Positive levels select the add writer.
TEST_F(ScreenSurfaceTest, BlendLevelUsesTheLowSixteenBitsAndClamps) {
    struct Case {
        int32_t level;
        int32_t stored;
        PixelWriter writer;
    };
    const Case cases[] = {
        {0, 0, WritePixelStore},       {300, 255, WritePixelAdd},     {-1000, -255, WritePixelBlend},
        {65536, 0, WritePixelStore},   {255, 255, WritePixelAdd},     {-255, -255, WritePixelBlend},
        {-256, -255, WritePixelBlend}, {65535, -1, WritePixelBlend},  {1, 1, WritePixelAdd},
    };
    for (const Case& c : cases) {
        gScreen.SetBlendLevel(c.level);
        EXPECT_EQ(gScreen.blendLevel, c.stored) << c.level;
        EXPECT_EQ(gScreen.pixelWriter, c.writer) << c.level;
    }
}

// Pixels are RGB565 and each channel is scaled on its own, rounding down. At -128, new red 31
// becomes 15, and 15 << 11 is 0x7800. At 64, green 63 × 64 / 256 gives 15, and 15 << 5 is 0x01E0.
TEST_F(ScreenSurfaceTest, PixelWritersMixChannelsByTheBlendLevel) {
    struct Case {
        int32_t level;
        uint16_t oldPixel, newPixel, expected;
    };
    const Case cases[] = {
        {0, 0x1234, 0xABCD, 0xABCD},
        {255, 0xFFFF, 0xFFFF, 0xFFFF},   // each channel saturates
        {-128, 0x0000, 0xF800, 0x7800},  // half of full red
        {-255, 0x0000, 0xFFFF, 0xF7DE},  // almost only the new colour
        {-1, 0xFFFF, 0x0000, 0xF7DE},    // almost only the old one
        {128, 0x0800, 0xF800, 0x8000},   // red adds half of the new red
        {255, 0x001F, 0x0001, 0x001F},   // blue already full stays full
        {64, 0x0000, 0x07E0, 0x01E0},    // a quarter of full green
    };
    for (const Case& c : cases) {
        gScreen.SetBlendLevel(c.level);
        uint16_t pixel = c.oldPixel;
        gScreen.pixelWriter(&pixel, c.newPixel);
        EXPECT_EQ(pixel, c.expected) << "level " << c.level << " old " << c.oldPixel << " new " << c.newPixel;
    }
}

// Each row is one FillRect call in viewport coordinates, together with the screen rectangle it
// must leave filled.
struct RectCase {
    const char* name;
    int32_t viewX, viewY, viewW, viewH;
    int32_t x, y, w, h;
    int32_t blend;
    int fx0, fy0, fx1, fy1;  // filled screen rectangle [fx0, fx1) x [fy0, fy1); empty when fx0 == fx1
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class FillRectTest : public ScreenSurfaceTest, public ::testing::WithParamInterface<RectCase> {};

// Every pixel on the screen is checked, so a fill that spills outside the expected rectangle fails
// just as a gap inside it does.
TEST_P(FillRectTest, FillsTheClippedRectangle) {
    const RectCase& c = GetParam();
    gScreen.viewX = c.viewX;
    gScreen.viewY = c.viewY;
    gScreen.viewW = c.viewW;
    gScreen.viewH = c.viewH;
    gScreen.SetBlendLevel(c.blend);
    gScreen.FillRect(c.x, c.y, c.w, c.h, 0xF800);
    // The background is 0, so at level -128 the blend halves full red 0xF800 to 0x7800, as the
    // pixel writer cases show.
    const uint16_t filled = c.blend == 0 ? 0xF800 : 0x7800;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= c.fx0 && x < c.fx1 && y >= c.fy0 && y < c.fy1;
            ASSERT_EQ(Back(x, y), inside ? filled : 0) << c.name << " at " << x << "," << y;
        }
    }
}

// Worked rows: x 5 with width -10 covers -5 to 5, which clips to [0, 5). In "cut at the viewport's
// far edges", x 15 + 100 starts at screen x 115 and stops at the viewport's right edge, 100 + 20 =
// 120. In the blended row, y 25 to 35 clips to 30 and lands at screen y 35 to 40.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, FillRectTest,
    ::testing::Values(
        RectCase{"negative width moves the origin", 0, 0, 320, 240, 5, 3, -10, 2, 0, 0, 3, 5, 5},
        RectCase{"negative height", 0, 0, 320, 240, 10, 10, 2, -4, 0, 10, 6, 12, 10},
        RectCase{"odd x and width", 0, 0, 320, 240, 7, 1, 3, 1, 0, 7, 1, 10, 2},
        RectCase{"cut at the viewport's far edges", 100, 50, 20, 10, 15, 5, 100, 100, 0, 115, 55, 120, 60},
        RectCase{"relative to the viewport origin", 100, 50, 100, 100, 0, 0, 2, 2, 0, 100, 50, 102, 52},
        RectCase{"zero width draws nothing", 0, 0, 320, 240, 5, 5, 0, 9, 0, 0, 0, 0, 0},
        RectCase{"wholly left of the viewport", 0, 0, 320, 240, -20, 0, 10, 10, 0, 0, 0, 0, 0},
        RectCase{"whole screen", 0, 0, 320, 240, 0, 0, 320, 240, 0, 0, 0, 320, 240},
        RectCase{"blended through the pixel writer", 10, 10, 30, 30, -5, 25, 10, 10, -128, 10, 35, 15, 40}),
    [](const ::testing::TestParamInfo<RectCase>& row) { return TestNameOf(row.param.name); });

// Both endpoints are drawn. Each point is clipped against the screen on its own, so a line partly
// off the screen keeps its on-screen pixels.
TEST_F(ScreenSurfaceTest, LinesFollowBresenhamAndClipToTheScreenOnly) {
    struct Case {
        int32_t x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    };
    const Case cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {5, 5, 5, 5, {{5, 5}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {2, 0, 0, 2, {{2, 0}, {1, 1}, {0, 2}}},
        {-2, 0, 1, 0, {{0, 0}, {1, 0}}},  // points left of the screen are skipped
    };
    for (const Case& c : cases) {
        // Cleared for every case because the count below covers every non-zero pixel on the
        // screen.
        std::memset(gScreen.backMapping, 0, 320 * 240 * 2);
        gScreen.PlotLine(c.x0, c.y0, c.x1, c.y1, 0x001F);
        int count = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) count += Back(x, y) != 0;
        EXPECT_EQ(count, int(c.pixels.size())) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        for (const auto& p : c.pixels) EXPECT_EQ(Back(p.first, p.second), 0x001F) << p.first << "," << p.second;
    }
    // The viewport moves the origin but does not clip lines.
    std::memset(gScreen.backMapping, 0, 320 * 240 * 2);
    // A viewport only 10 pixels wide at x 300 still lets the point at x 15 land at screen x 315.
    gScreen.viewX = 300;
    gScreen.viewW = 10;
    gScreen.PlotLine(15, 0, 15, 0, 0x001F);
    EXPECT_EQ(Back(315, 0), 0x001F);
    // A linear index for x 325 on row 0 would wrap to pixel 5 of row 1, so that pixel must stay
    // empty.
    gScreen.PlotLine(25, 0, 25, 0, 0x001F);  // x 325 is off the screen
    EXPECT_EQ(Back(5, 1), 0);
}

// The viewport origin is added first: (10, 5) reads screen (310, 10), (20, 5) reads x 320, (-301,
// 0) reads x -1 and (0, -6) reads y -1, and the last three are off the screen.
TEST_F(ScreenSurfaceTest, RawPixelReadsAreViewportRelativeAndZeroOffTheScreen) {
    gScreen.backMapping[10 * 320 + 310] = 0xF810;
    gScreen.viewX = 300;
    gScreen.viewY = 5;
    EXPECT_EQ(gScreen.ReadRawPixel(10, 5), 0xF810);
    EXPECT_EQ(gScreen.ReadRawPixel(20, 5), 0);   // x 320 is past the right edge
    EXPECT_EQ(gScreen.ReadRawPixel(-301, 0), 0);
    EXPECT_EQ(gScreen.ReadRawPixel(0, -6), 0);
}

// A 3 x 3 sprite in upper memory: an odd width, so row 1 starts on a word's second pixel.
TEST_F(ScreenSurfaceTest, CopiesFromOddRowsOfOddWidthSpritesStartAtTheRightPixel) {
    // The blitter takes a physical address, so the sprite must be in upper memory. Its 18 bytes
    // take one whole block.
    uint16_t* sprite = static_cast<uint16_t*>(UpperMalloc(3 * 3 * 2));
    ASSERT_NE(sprite, nullptr);
    // Every pixel gets a distinct value, so starting from the wrong pixel shows up.
    for (int i = 0; i < 9; ++i) sprite[i] = static_cast<uint16_t>(0xC000 + i);
    const int32_t phys = static_cast<int32_t>(GetUpperPhysAddr(sprite));
    struct Case {
        int32_t sx, sy, dx, dy, w, h;
    };
    const Case cases[] = {{0, 1, 10, 10, 3, 2}, {1, 1, 11, 20, 2, 2}, {0, 0, 0, 0, 3, 3}, {2, 2, 319, 239, 1, 1}};
    for (const Case& c : cases) {
        std::memset(gScreen.backMapping, 0, 320 * 240 * 2);
        // 6 is the sprite's row length in bytes, 3 pixels of 2 bytes. The last case copies the
        // sprite's final pixel to the screen's bottom-right corner.
        BlitterCopyToBackBuffer(phys, c.sx, c.sy, 6, c.dx, c.dy, c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(Back(c.dx + x, c.dy + y), sprite[(c.sy + y) * 3 + c.sx + x])
                    << "from " << c.sx << "," << c.sy << " pixel " << x << "," << y;
    }
    UpperFree(sprite);
}

// The source is 4 x 2 pixels with an 8-byte row and is copied to screen (1, 0). Each 0xF810 pixel
// is skipped, so the 0x0F0F background shows through at those places and around the copy.
TEST_F(ScreenSurfaceTest, KeyedCopyLeavesTheBackgroundUnderKeyPixels) {
    uint16_t* sprite = static_cast<uint16_t*>(UpperMalloc(4 * 2 * 2));
    const uint16_t pixels[8] = {0x1111, 0xF810, 0x2222, 0xF810, 0xF810, 0x3333, 0x4444, 0xF810};
    std::memcpy(sprite, pixels, sizeof pixels);
    // The background covers the first 8 pixels of rows 0 and 1, wider than the copy, so a write
    // past the sprite's right edge would show.
    for (int x = 0; x < 8; ++x) gScreen.backMapping[x] = gScreen.backMapping[320 + x] = 0x0F0F;
    BlitterCopyKeyedToBackBuffer(static_cast<int32_t>(GetUpperPhysAddr(sprite)), 0, 0, 8, 1, 0, 4, 2, 0xF810);
    const uint16_t row0[6] = {0x0F0F, 0x1111, 0x0F0F, 0x2222, 0x0F0F, 0x0F0F};
    const uint16_t row1[6] = {0x0F0F, 0x0F0F, 0x3333, 0x4444, 0x0F0F, 0x0F0F};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(Back(x, 0), row0[x]) << x;
        EXPECT_EQ(Back(x, 1), row1[x]) << x;
    }
    UpperFree(sprite);
}

// The front buffer is filled with 0x5A5A so any clearing of it is seen. It is saved first and
// restored at the end because later tests share it.
TEST_F(ScreenSurfaceTest, ClearBackBufferBlanksTheWholeBuffer) {
    const std::vector<uint16_t> shown(gScreen.frontMapping, gScreen.frontMapping + 320 * 240);
    for (int i = 0; i < 320 * 240; ++i) {
        gScreen.backMapping[i] = 0xFFFF;
        gScreen.frontMapping[i] = 0x5A5A;
    }
    BlitterClearBackBuffer();
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(gScreen.backMapping[i], 0) << i;
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(gScreen.frontMapping[i], 0x5A5A) << "the shown buffer, pixel " << i;
    std::copy(shown.begin(), shown.end(), gScreen.frontMapping);
}

// At the end the register is set back to 0x5904, the value the open wrote, so other tests see the
// clock the open left.
TEST_F(ScreenSurfaceTest, CpuClockRegisterForAClockInMegahertz) {
    struct Case {
        int32_t mhz;
        uint16_t reg;
    };
    for (const Case& c : {Case{200, 0x4904}, Case{100, 0x2004}, Case{250, 0x5D04}}) {
        SetCpuClock(c.mhz);
        EXPECT_EQ(gIoRegs->Read16(vgp2x::kRegCpuClock), c.reg) << c.mhz;
    }
    gIoRegs->Write16(vgp2x::kRegCpuClock, 0x5904);
}

// The headless device has no EEPROM to answer, so the wait runs out and returns 0.
TEST_F(ScreenSurfaceTest, I2cWaitTimesOutWithoutAnEeprom) { EXPECT_EQ(WaitI2cPending(), 0); }

// Pixel (x, y) must move to index (319 - x) × 240 + y, a buffer 240 wide and 320 tall. For
// example, (0, 0) moves to 76,560, the start of the last row. Every 13th row and 11th column is
// sampled.
TEST_F(ScreenSurfaceTest, RotationTurnsTheBufferByNinetyDegrees) {
    std::vector<uint16_t> buffer(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) buffer[y * 320 + x] = static_cast<uint16_t>(x * 7 + y * 3);
    const std::vector<uint16_t> before = buffer;
    RotateFrameBuffer(buffer.data());
    for (int y = 0; y < 240; y += 13)
        for (int x = 0; x < 320; x += 11) ASSERT_EQ(buffer[(319 - x) * 240 + y], before[y * 320 + x]) << x << "," << y;
}

using ScreenSurfaceDeathTest = ScreenSurfaceTest;

// Runs in a child process: the clean-up closes upper memory, which the other tests still use.
TEST_F(ScreenSurfaceDeathTest, CleanUpSetsTheExitClockAndClosesUpperMemory) {
    // The inner scope destroys the surface before the checks. The result goes out as the child's
    // exit code, and stdout is flushed first because _Exit skips flushing it.
    EXPECT_EXIT(
        {
            {
                ScreenSurface surface;
            }
            const bool ok = gIoRegs->Read16(vgp2x::kRegCpuClock) == 0x4904 && gUpperBase == nullptr;
            std::fflush(stdout);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
