// The 2D graphics command wrappers: the language's number conversions, font selection, the
// blend factor and its one-frame life, zoom about the centre, rectangle overlap, pixel reads,
// text and numbers, targets, and slot numbers far out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/commands/graphics_commands.h"
#include "engine/gfx2d/device_2d_fixture.h"
#include "engine/input/input_device.h"
#include "engine/settings/engine_settings.h"
#include "shell/engine_lifecycle.h"
#include "runtime/string/basic_string.h"

namespace {

using gfx2dtest::Device2DTest;
using gfx2dtest::Opaque;

// Font numbers are truncated toward zero and clamped to slots 0..31: 2.9 selects 2, -0.5 selects
// 0, 99 and 1e12 select 31, and NaN selects 0. The test ends on slot 0 because gCurrentFont is
// global and later tests share it.
TEST_F(Device2DTest, SelectFontClampsToTheFontSlots) {
    const struct {
        double n;
        int32_t font;
    } cases[] = {{99, 31}, {31, 31}, {-3, 0}, {2.9, 2}, {-0.5, 0}, {1e12, 31}, {NAN, 0}};
    for (const auto& c : cases) {
        SelectFont(c.n);
        EXPECT_EQ(gCurrentFont, c.font) << c.n;
    }
    SelectFont(0);
}

// Edges that only touch count as overlap. Rectangle 0,0 size 10 meets 10,0 size 5 at x = 10 and
// counts; starting at 10.5 does not. A negative size reaches back from its corner, so 10,10 size
// -10,-10 covers 0..10.
TEST(RectanglesOverlapCommand, TouchingEdgesAndNegativeSizesCount) {
    const struct {
        double r[8];
        double expected;
    } cases[] = {
        {{0, 0, 10, 10, 10, 0, 5, 5}, 1.0},   // touching edges
        {{0, 0, 10, 10, 10.5, 0, 5, 5}, 0.0},
        {{10, 10, -10, -10, 5, 5, 1, 1}, 1.0},  // negative sizes
        {{0, 0, 10, 10, 3, 10, 1, 1}, 1.0},
        {{0, 0, 10, 10, 3, 10.01, 1, 1}, 0.0},
        {{0, 0, 10, 10, -5, -5, 4.99, 20}, 0.0},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 1.0},        // two points at the same place
    };
    for (const auto& c : cases) {
        const double* r = c.r;
        EXPECT_EQ(RectanglesOverlap(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]), c.expected)
            << r[0] << "," << r[1] << "," << r[2] << "," << r[3] << " / " << r[4] << "," << r[5];
        // The reversed call must give the same answer, so swapping the two rectangles can never
        // change the result.
        EXPECT_EQ(RectanglesOverlap(r[4], r[5], r[6], r[7], r[0], r[1], r[2], r[3]), c.expected);
    }
}

// Gives the fixture an input object on demand, so tests that run the frame step have one to read.
class GraphicsCommandTest : public Device2DTest {
protected:
    // The frame step reads the buttons; a device that was never opened reads none.
    static void EnsureInput() {
        if (!gInput) gInput = new InputDevice();
    }
};

// The level is stored signed, and 2 clamps to 255. The factor is the size of the level's fraction,
// except that 0, ±1, 2 and NaN all give 1.0, so -0.5 gives 0.5 like 0.5 does.
TEST_F(GraphicsCommandTest, BlendFactorSetsLevelAndFactorForOneFrame) {
    const struct {
        double a;
        int32_t level;  // as the surface stores it
        float factor;
    } cases[] = {
        {0, 0, 1.0f},    {0.5, 127, 0.5f},  {-1, -255, 1.0f}, {2, 255, 1.0f},
        {-0.5, -127, 0.5f}, {0.001, 1, 0.001f}, {-0.001, -1, 0.001f}, {NAN, 0, 1.0f},
    };
    for (const auto& c : cases) {
        SetBlendFactor(c.a);
        EXPECT_EQ(gScreen.blendLevel, c.level) << c.a;
        EXPECT_FLOAT_EQ(dev().blendFactor, c.factor) << c.a;
    }
    EnsureInput();
    SetBlendFactor(0.5);
    // The frame step's printout is captured and thrown away. After that one frame, level and
    // factor are back to 0 and 1.0.
    testing::internal::CaptureStdout();
    FinishFrame();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gScreen.blendLevel, 0);
    EXPECT_EQ(dev().blendFactor, 1.0f);
}

TEST_F(GraphicsCommandTest, APositiveBlendAddsToTheScreen) {
    SetPixel(5, 5, 0x404040);
    SetBlendFactor(1);
    SetPixel(5, 5, 0x404040);  // added at full strength: twice the channel values
    SetBlendFactor(0);
    const uint32_t c = static_cast<uint32_t>(GetPixel(5, 5));
    // 0x40 added to 0x40 should give 0x80 in each channel. The slack of 8 covers the screen's
    // reduced channel precision, seen in the next test as 0xFF reading back as 0xF8.
    for (int shift : {0, 8, 16}) EXPECT_NEAR((c >> shift) & 0xFF, 0x80, 8) << std::hex << c;
}

TEST_F(GraphicsCommandTest, PixelsConvertColoursAndReadBackPositive) {
    // Coordinates are truncated, so 3.9,4.2 writes pixel 3,4. The colour is unsigned, so -5 stores
    // black.
    SetPixel(3.9, 4.2, -5);  // a negative colour is 0
    EXPECT_EQ(GetPixel(3, 4), 0.0);
    SetPixel(3, 4, 4294967295.0);
    // White comes back as 0xF8FCF8: the low bits of each channel are lost in the screen's 16-bit
    // pixels.
    EXPECT_EQ(GetPixel(3, 4), static_cast<double>(0xF8FCF8));
    SetPixel(3, 4, 0x8000FF);
    EXPECT_EQ(GetPixel(3, 4), static_cast<double>(0x8000F8));
    EXPECT_EQ(GetPixel(-1e20, 4), 0.0);
    // A box of width -3 at x = 10 reaches x = 8 but not x = 7.
    FillBox(10, 10, -3, 2, 0xFFFFFF);
    EXPECT_GT(GetPixel(8, 10), 0.0);
    EXPECT_EQ(GetPixel(7, 10), 0.0);
    DrawLine2D(20, 30, 25, 30, 0xFFFFFF);
    EXPECT_GT(GetPixel(25, 30), 0.0);
}

// Unzoomed, the 10x10 sprite at 50,50 covers 50..59 with its centre at 55. Zoom 2 gives a 20-pixel
// box around that centre, 45..64. X zoom 0.5 gives 52..56, and the height stays 50..59.
TEST_F(GraphicsCommandTest, ZoomKeepsTheSpriteCentreInPlace) {
    MakeSolidSprite(400, 10, 10, 0xFFFFFF);
    DrawSpriteZoomed(400, 50, 50, 2, 2);
    EXPECT_EQ(Back(45, 45), 0xFFFF);
    EXPECT_EQ(Back(64, 64), 0xFFFF);
    EXPECT_EQ(Back(44, 45), 0);
    EXPECT_EQ(Back(65, 64), 0);
    ClearScreen(0);
    DrawSpriteZoomed(400, 50, 50, 0.5, 1);
    EXPECT_EQ(Back(52, 50), 0xFFFF);
    EXPECT_EQ(Back(56, 59), 0xFFFF);
    EXPECT_EQ(Back(51, 50), 0);
    EXPECT_EQ(Back(57, 50), 0);
}

TEST_F(GraphicsCommandTest, SizesAndInfoOfSlotsAndScreen) {
    MakeSolidSprite(401, 12, 7, 0xFF);
    double w = -1, h = -1;
    GetSpriteSize(401, w, h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 7);
    dev().FreeSprite(402);
    GetSpriteSize(402, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // An out-of-range slot reads as size 0 like a freed one.
    GetSpriteSize(1e10, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(GetSpriteInfoWord(401), 0.0);
    EXPECT_EQ(GetSpriteInfoWord(-4), 0.0);
    QueryScreenSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    dev().InstallBuiltinFont(5);
    SelectFont(5);
    QueryFontCellSize(w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    SelectFont(0);
}

TEST_F(GraphicsCommandTest, NumbersAreDrawnAsTheirText) {
    dev().InstallBuiltinFont(6);
    SelectFont(6);
    DrawTextAt(BasicString(".5"), 10, 20);
    const std::vector<uint16_t> text(gScreen.backMapping, gScreen.backMapping + 320 * 240);
    ClearScreen(0);
    DrawNumberAt(0.5, 10, 20);
    // The number 0.5 is drawn with the same pixels as the text ".5", without a leading zero.
    EXPECT_TRUE(std::equal(text.begin(), text.end(), gScreen.backMapping));
    // Checks that some white pixels were drawn, so two blank screens cannot pass as equal.
    EXPECT_NE(std::count(text.begin(), text.end(), 0xFFFF), 0);
    SelectFont(0);
}

TEST_F(GraphicsCommandTest, OverlapAndGrabCommandsConvertTheirNumbers) {
    MakeSolidSprite(403, 10, 10, 0xFF);
    MakeSolidSprite(404, 10, 10, 0xFF00);
    dev().SetSpriteFrameSize(403, 0, 0);
    dev().SetSpriteFrameSize(404, 0, 0);
    // Sprite 404 at x = 9.9 still overlaps 403, which covers 0..9; at x = 11 it does not.
    EXPECT_EQ(SpritesOverlapAt(403, 0, 0, 404, 9.9, 0), 1.0);
    EXPECT_EQ(SpritesOverlapAt(403, 0, 0, 404, 11, 0), 0.0);
    EXPECT_EQ(SpriteFramesOverlapAt(403, 0, 0, 0, 404, 0, 10, 10), 1.0);
    EXPECT_EQ(SpritesOverlapAt(1e15, 0, 0, 404, 0, 0), 0.0);
    EXPECT_EQ(SpritesOverlapAt(403, 1e15, 1e15, 404, -1e15, -1e15), 0.0);

    SetPixel(1, 1, 0xFFFFFF);
    GrabSprite(405, 0, 0, 4, 3);
    double w = 0, h = 0;
    GetSpriteSize(405, w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // Screen pixel 1,1 lands at row 1, column 1 of the 4-wide grabbed image.
    EXPECT_EQ(dev().sprites[405].pixels[1 * 4 + 1], 0xFFFF);
    // Slot 70000 and slot -1 are only called here; no result is checked.
    GrabSprite(70000, 0, 0, 4, 3);  // ignored
    DrawSpriteAt(70000, 0, 0);
    DrawSpriteRotoZoom(-1, 0, 0, 10, 2);
}

TEST_F(GraphicsCommandTest, TargetsFrameRateAndFullScreenFlag) {
    CreateScreenTarget(7, 406, 8, 8);
    UseScreenTarget(7);
    EXPECT_EQ(dev().currentTarget, 7);
    UseScreenTarget(-1);
    EXPECT_EQ(dev().currentTarget, -1);
    LimitFrameRate(0);
    // A limit of 0 gives a frame time of 2.0 ms. 60 frames per second gives 1000/60 ms.
    EXPECT_EQ(dev().frameTime, 2.0);
    LimitFrameRate(60);
    EXPECT_DOUBLE_EQ(dev().frameTime, 1000.0 / 60);
    dev().SetFullScreenFlag();
    EXPECT_EQ(IsFullScreenMode(), 1.0);
    dev().ClearFullScreenFlag();
    EXPECT_EQ(IsFullScreenMode(), 0.0);
}

TEST_F(GraphicsCommandTest, SaveCommandsWriteFiles) {
    // Files are written into a fresh temporary folder. The save commands' printout is captured and
    // dropped, and the files and folder are removed at the end.
    char pattern[] = "/tmp/quorbel-savecmd-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string sprite = std::string(pattern) + "/s.png", screen = std::string(pattern) + "/screen.bmp";
    MakeSolidSprite(407, 4, 4, 0xFF);
    testing::internal::CaptureStdout();
    SaveSpriteToFile(407, BasicString(sprite.c_str()));
    SaveScreenToFile(BasicString(screen.c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(access(sprite.c_str(), F_OK), 0);
    EXPECT_EQ(access(screen.c_str(), F_OK), 0);
    std::remove(sprite.c_str());
    std::remove(screen.c_str());
    rmdir(pattern);
}

}  // namespace
