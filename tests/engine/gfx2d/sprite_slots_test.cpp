// Sprite slots: grabbing the screen (partly or wholly outside the draw area, corners in either
// order), slot sizes, frame sizes that survive emptying, and slot numbers out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "device_2d_fixture.h"

namespace {

using gfx2dtest::Device2DTest;

// Every screen pixel a value of its own position.
uint16_t Marked(int x, int y) { return static_cast<uint16_t>((x * 7 + y * 331) & 0xFFFF); }

class SpriteSlotTest : public Device2DTest {
protected:
    void SetUp() override {
        Device2DTest::SetUp();
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                uint16_t p = Marked(x, y);
                if (p == kDefaultColourKey565) p = 1;  // no stray key pixels on the screen
                SetBack(x, y, p);
            }
        }
    }
    static uint16_t Screen(int x, int y) { return Back(x, y); }
};

TEST_F(SpriteSlotTest, GrabsCopyTheVisiblePartAndKeyTheRest) {
    struct Case {
        const char* what;
        int viewX, viewY, viewW, viewH;  // draw area
        int x1, y1, x2, y2;              // grab corners
        int width, height;
        int firstX, lastX, firstY, lastY;  // image columns and rows that hold screen pixels
        bool partial;
    };
    const Case cases[] = {
        {"whole rectangle inside", 0, 0, 0, 0, 10, 20, 14, 23, 4, 3, 0, 3, 0, 2, false},
        {"right part past the screen", 0, 0, 0, 0, 300, 0, 340, 10, 40, 10, 0, 19, 0, 9, true},
        {"both sides past the screen", 0, 0, 0, 0, -10, 0, 330, 10, 340, 10, 10, 329, 0, 9, true},
        {"corners given right to left", 0, 0, 0, 0, 50, 50, 40, 45, 10, 5, 0, 9, 0, 4, false},
        {"top rows above the draw area", 20, 30, 100, 100, 5, -4, 9, 6, 4, 10, 0, 3, 4, 9, true},
        {"bottom rows below the draw area", 20, 30, 100, 100, 0, 95, 3, 105, 3, 10, 0, 2, 0, 4, true},
    };
    for (const Case& c : cases) {
        dev().SetDrawArea(c.viewX, c.viewY, c.viewW, c.viewH);
        SpriteImage image;
        image.GrabFromScreen(c.x1, c.y1, c.x2, c.y2, kDefaultTransparentColour);
        ASSERT_EQ(image.width, c.width) << c.what;
        ASSERT_EQ(image.height, c.height) << c.what;
        ASSERT_NE(image.pixels, nullptr) << c.what;
        EXPECT_EQ(image.hasKeyPixels, c.partial ? 1 : 0) << c.what;
        EXPECT_EQ(image.colourKey, c.partial ? kDefaultColourKey565 : 0xFFFF) << c.what;
        for (int y = 0; y < c.height; ++y) {
            EXPECT_EQ(image.rowFlags[y], c.partial ? 1 : 0) << c.what << " row " << y;
            for (int x = 0; x < c.width; ++x) {
                const bool copied = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
                const uint16_t expected =
                    copied ? Screen(gScreen.viewX + c.x1 + x, gScreen.viewY + c.y1 + y) : kDefaultColourKey565;
                ASSERT_EQ(image.pixels[y * c.width + x], expected) << c.what << " at " << x << "," << y;
            }
        }
    }
}

// A grab without area cannot be allocated (upper memory refuses 0 bytes): it reports "Out of
// memory" and leaves an empty image, 0 x 0. Only a rectangle wholly outside the draw area keeps
// its size, as it does with any area.
TEST_F(SpriteSlotTest, GrabsWithoutAreaAreEmpty) {
    struct Case {
        int x1, y1, x2, y2;
        int width, height;
        bool message;
    };
    const Case cases[] = {
        {10, 10, 10, 15, 0, 0, true},
        {10, 10, 18, 10, 0, 0, true},
        {400, 10, 400, 15, 0, 5, false},  // wholly outside: no allocation asked for
    };
    for (const Case& c : cases) {
        SpriteImage image;
        testing::internal::CaptureStdout();
        image.GrabFromScreen(c.x1, c.y1, c.x2, c.y2, kDefaultTransparentColour);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(image.width, c.width) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(image.height, c.height) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(out, c.message ? "Out of memory\n" : "");
    }
    EXPECT_EQ(dev().CopyScreenToSprite(504, 10, 10, 0, 5), 1);
    int32_t w = -1, h = -1;
    dev().GetSpriteDims(504, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(SpriteSlotTest, KeyColouredScreenPixelsFlagTheirRows) {
    SetBack(5, 6, kDefaultColourKey565);
    SpriteImage image;
    image.GrabFromScreen(0, 0, 10, 10, kDefaultTransparentColour);
    EXPECT_EQ(image.hasKeyPixels, 1);
    EXPECT_EQ(image.colourKey, kDefaultColourKey565);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(image.rowFlags[y], y == 6 ? 1 : 0) << y;
}

TEST_F(SpriteSlotTest, CopyScreenToSpriteRecordsTheSizesAsGiven) {
    EXPECT_EQ(dev().CopyScreenToSprite(500, 300, 0, 40, 10), 1);
    const SpriteInfo& info = dev().spriteInfo[500];
    EXPECT_EQ(info.imageWidth, 40);
    EXPECT_EQ(info.textureWidth, 40);
    EXPECT_EQ(info.imageHeight, 10);
    int32_t w = 0, h = 0;
    dev().GetSpriteDims(500, &w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(dev().sprites[500].pixels[20], kDefaultColourKey565);  // column 20 is past the screen

    // Wholly outside: a size but no pixels; drawing it does nothing.
    EXPECT_EQ(dev().CopyScreenToSprite(501, -50, 0, 40, 10), 1);
    EXPECT_EQ(dev().sprites[501].width, 40);
    EXPECT_EQ(dev().sprites[501].pixels, nullptr);
    ClearScreen(0);
    dev().DrawSprite(501, 0, 0);
    dev().DrawSpriteRotatedScaled(501, 0, 0, 45, 1);
    dev().DrawSpriteRotatedScaled(501, 0, 0, 45, 2);
    EXPECT_EQ(Back(5, 5), 0);

    EXPECT_EQ(dev().CopyScreenToSprite(70000, 0, 0, 4, 4), 0);
    EXPECT_EQ(dev().CopyScreenToSprite(-1, 0, 0, 4, 4), 0);
    dev().GetSpriteDims(70000, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(SpriteSlotTest, EmptyingASlotKeepsItsFrameSize) {
    MakeSolidSprite(502, 64, 16, 0xFF);
    dev().SetSpriteFrameSize(502, 16, 16);
    dev().FreeSprite(502);
    const SpriteInfo& info = dev().spriteInfo[502];
    EXPECT_EQ(info.frameWidth, 16);
    EXPECT_EQ(info.frameHeight, 16);
    EXPECT_EQ(info.textureWidth, -1);
    EXPECT_EQ(info.imageWidth, 0);
    int32_t w = -1, h = -1;
    dev().GetSpriteDims(502, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    MakeSolidSprite(502, 64, 16, 0xFF00);  // loaded again: cut into the same frames
    ClearScreen(0);
    dev().DrawSpriteFrame(502, 3, 0, 0);
    EXPECT_EQ(Back(15, 15), 0x07E0);
    EXPECT_EQ(Back(16, 0), 0);
    dev().SetSpriteFrameSize(70000, 1, 1);  // ignored
}

// Frame numbers so large that the frame's row lies past 32 bits draw nothing and collide with
// nothing; they must not wrap round onto a frame of the image.
TEST_F(SpriteSlotTest, FramesFarPastTheImageDrawNothing) {
    // Green with one transparent pixel, so that its pixels count in the overlap test.
    MakeSprite(505, 16, 16, [](int x, int y) { return x + y == 0 ? gfx2dtest::kClear : gfx2dtest::Opaque(0xFF00); });
    dev().SetSpriteFrameSize(505, 16, 16);
    MakeSprite(506, 16, 16, [](int x, int) { return x < 8 ? gfx2dtest::kClear : gfx2dtest::Opaque(0xFF); });
    EXPECT_EQ(dev().SpriteFramesOverlap(505, 0, 0, 0, 506, 0, 0, 0), 1);
    ClearScreen(0);
    for (int32_t frame : {268435456, 536870912, 1073741824, 2147483647}) {
        dev().DrawSpriteFrame(505, frame, 0, 0);
        dev().DrawSpriteFrameToRect(505, frame, 20, 0, 16, 16);
        EXPECT_EQ(dev().SpriteFramesOverlap(505, frame, 0, 0, 506, 0, 0, 0), 0) << frame;
    }
    EXPECT_EQ(std::count(gScreen.backMapping, gScreen.backMapping + 320 * 240, 0), 320 * 240);
    dev().DrawSpriteFrame(505, 0, 0, 0);  // frame 0 itself is drawn
    EXPECT_EQ(Back(1, 0), 0x07E0);
}

TEST_F(SpriteSlotTest, WholeScreenGrabIgnoresTheDrawArea) {
    dev().SetDrawArea(40, 40, 10, 10);
    SpriteImage image;
    image.GrabWholeScreen();
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 240);
    EXPECT_EQ(image.pixels[239 * 320 + 319], Back(319, 239));
    EXPECT_EQ(image.hasKeyPixels, 0);
}

}  // namespace

namespace {

// Positions (and zooms) far outside the screen, as a program may compute them: sprites, frames
// and text there draw nothing, through the blitter or the pixel writer alike.
TEST_F(SpriteSlotTest, FarAwayPositionsDrawNothing) {
    MakeSolidSprite(503, 10, 10, 0xFFFFFF);
    dev().SetSpriteFrameSize(503, 5, 5);
    dev().InstallBuiltinFont(7);
    const float far[] = {1e10f, -1e10f, 3e9f, -3e9f, 2147483648.0f, -2147483904.0f, INFINITY, -INFINITY};
    const std::vector<uint16_t> before(gScreen.backMapping, gScreen.backMapping + 320 * 240);
    for (int blend : {0, -128, 100}) {
        for (float x : far) {
            for (float y : {0.0f, x}) {
                gScreen.SetBlendLevel(blend);
                dev().DrawSprite(503, x, y);
                dev().DrawSpriteFrame(503, 1, x, y);
                dev().DrawFontText(7, "AB", x, y);
                dev().DrawSpriteToRect(503, x, y, 20, 20);
                dev().DrawSpriteRotatedScaled(503, x, y, 30, 1);
                dev().DrawSpriteRotatedScaled(503, x, y, 30, std::fabs(x));
            }
        }
    }
    gScreen.SetBlendLevel(0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), gScreen.backMapping));
}

}  // namespace
