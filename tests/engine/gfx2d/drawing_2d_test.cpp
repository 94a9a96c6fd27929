// 2D drawing on the device: colour conversions both ways, pixels (clipped to the screen, not
// the draw area), lines and rectangles with negative sizes, polygons and animation-frame quads
// through the render front end, rotated, zoomed and stretched sprites, and virtual screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "device_2d_fixture.h"
#include "engine/gfx2d/colour565.h"
#include "engine/gfx2d/polygon_state.h"

namespace {

using gfx2dtest::Device2DTest;
using gfx2dtest::kClear;
using gfx2dtest::Opaque;

TEST(ColourConversion, ExactBothWays) {
    struct Case {
        uint32_t colour;
        uint16_t pixel;
        uint32_t readBack;
    };
    const Case cases[] = {
        {0x8000FF, 0xF810, 0x8000F8}, {0xFFFFFF, 0xFFFF, 0xF8FCF8}, {0x000000, 0x0000, 0x000000},
        {0x0000FF, 0xF800, 0x0000F8}, {0x00FF00, 0x07E0, 0x00FC00}, {0xFF0000, 0x001F, 0xF80000},
        {0x070307, 0x0000, 0x000000}, {0x080408, 0x0821, 0x080408},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColourToRgb565(c.colour), c.pixel) << std::hex << c.colour;
        EXPECT_EQ(Rgb565ToColour(c.pixel), c.readBack) << std::hex << c.pixel;
    }
}

TEST_F(Device2DTest, PixelsAreRelativeToTheDrawAreaButClippedOnlyToTheScreen) {
    dev().SetDrawArea(100, 50, 40, 30);
    dev().PutPixel(-10.7f, -5.2f, 0x8000FF);  // outside the draw area, inside the screen
    EXPECT_EQ(Back(90, 45), 0xF810);
    EXPECT_EQ(dev().ReadPixel(-10, -5), 0x8000F8u);
    dev().PutPixel(300, 0, 0xFFFFFF);  // screen x 400: off the screen, ignored
    dev().PutPixel(-1e30f, 1e30f, 0xFFFFFF);
    EXPECT_EQ(dev().ReadPixel(300, 0), 0u);
    EXPECT_EQ(dev().ReadPixel(-101, 0), 0u);
    EXPECT_EQ(dev().ReadPixel(219, 189), 0u);  // screen (319, 239): inside, black
    SetBack(319, 239, 0xFFFF);
    EXPECT_EQ(dev().ReadPixel(219, 189), 0xF8FCF8u);
}

TEST_F(Device2DTest, RectanglesWithNegativeSizesGrowBackFromTheirCorner) {
    struct Case {
        float x, width;
        int first, last;  // columns covered
    };
    const Case cases[] = {{50, -10, 41, 50}, {50, -1, 50, 50}, {50, 3, 50, 52}, {50.9f, 2, 50, 51}};
    for (const Case& c : cases) {
        ClearScreen(0);
        dev().FillRectangle(c.x, 10, c.width, -2, 0xFFFFFF);
        for (int x = 35; x < 60; ++x) {
            const bool inside = x >= c.first && x <= c.last;
            EXPECT_EQ(Back(x, 10), inside ? 0xFFFF : 0) << "x " << x << " for width " << c.width;
            EXPECT_EQ(Back(x, 9), inside ? 0xFFFF : 0) << "x " << x;
            EXPECT_EQ(Back(x, 8), 0) << "x " << x;
            EXPECT_EQ(Back(x, 11), 0) << "x " << x;
        }
    }
}

TEST_F(Device2DTest, LinesRunBetweenTruncatedEndPointsInTheDrawArea) {
    dev().SetDrawArea(10, 10, 100, 100);
    dev().DrawLineSegment(0.9f, 5, 10.9f, 5, 0x00FF00);
    for (int x = 8; x < 24; ++x) EXPECT_EQ(Back(x, 15), x >= 10 && x <= 20 ? 0x07E0 : 0) << x;
}

// A polygon state with an untextured, then a textured quad, given counter-clockwise on the screen.
TEST_F(Device2DTest, PolygonsFillThroughTheRenderFrontEnd) {
    dev().BeginPolygon(-1);
    const int corners[4][2] = {{20, 20}, {20, 40}, {60, 40}, {60, 20}};
    for (const auto& c : corners) dev().AddPolygonVertex(c[0], c[1], 0, 0, 0x0000FF);
    dev().DrawPolygon();
    EXPECT_EQ(Back(21, 21), 0xF800);
    EXPECT_EQ(Back(58, 38), 0xF800);
    EXPECT_EQ(Back(40, 30), 0xF800);
    EXPECT_EQ(Back(19, 30), 0);
    EXPECT_EQ(Back(40, 41), 0);
    EXPECT_EQ(Back(61, 30), 0);

    // The same corners clockwise on the screen are culled by the 2D state.
    ClearScreen(0);
    dev().BeginPolygon(-1);
    for (int i = 3; i >= 0; --i) dev().AddPolygonVertex(corners[i][0], corners[i][1], 0, 0, 0x0000FF);
    dev().DrawPolygon();
    EXPECT_EQ(Back(40, 30), 0);
}

TEST_F(Device2DTest, TexturedPolygonMapsImagePixelsAndSkipsKeyPixels) {
    // 8 x 8: quadrants red, green / blue, clear.
    MakeSprite(40, 8, 8, [](int x, int y) {
        if (y < 4) return Opaque(x < 4 ? 0x0000FF : 0x00FF00);
        return x < 4 ? Opaque(0xFF0000) : kClear;
    });
    ClearScreen(0x1234);
    dev().SetDrawArea(10, 10, 0, 0);  // whole-screen size, origin moved by the draw area
    dev().BeginPolygon(40);
    dev().AddPolygonVertex(100, 100, 0, 0, 0xFFFFFF);
    dev().AddPolygonVertex(100, 116, 0, 8, 0xFFFFFF);
    dev().AddPolygonVertex(116, 116, 8, 8, 0xFFFFFF);
    dev().AddPolygonVertex(116, 100, 8, 0, 0xFFFFFF);
    dev().DrawPolygon();
    EXPECT_EQ(Back(112, 112), 0xF800);  // top-left quadrant (screen = viewport + 10)
    EXPECT_EQ(Back(122, 112), 0x07E0);  // top-right
    EXPECT_EQ(Back(112, 122), 0x001F);  // bottom-left
    EXPECT_EQ(Back(122, 122), 0x1234);  // bottom-right: key pixels leave the screen alone
    EXPECT_EQ(Back(108, 108), 0x1234);
}

TEST_F(Device2DTest, PolygonVerticesCarryScaledCoordinatesAndTheBlendFactorAsAlpha) {
    MakeSolidSprite(41, 8, 16, 0xFFFFFF);
    dev().blendFactor = 0.5f;
    dev().BeginPolygon(41);
    dev().AddPolygonVertex(1, 2, 4, 4, 0x336699);
    dev().AddPolygonVertex(3, 4, 8, 0, kDefaultTransparentColour);
    ASSERT_EQ(gPolygonVertices.Count(), 2);
    const PolygonVertex& v = gPolygonVertices[0];
    EXPECT_FLOAT_EQ(v.x, 1);
    EXPECT_FLOAT_EQ(v.y, 2);
    EXPECT_FLOAT_EQ(v.u, 0.5f);
    EXPECT_FLOAT_EQ(v.v, 0.75f);  // v from the top in image pixels, 0 at the bottom edge
    EXPECT_FLOAT_EQ(v.red, 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(v.green, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(v.blue, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(v.alpha, 0.5f);
    EXPECT_FLOAT_EQ(gPolygonVertices[1].alpha, 0.0f);  // the transparent colour
    EXPECT_FLOAT_EQ(gPolygonVertices[1].v, 1.0f);
    // Begin empties the list; numbers past the slots bind no texture.
    dev().BeginPolygon(99999);
    EXPECT_EQ(gPolygonVertices.Count(), 0);
    EXPECT_EQ(gPolygonTexture, -1);
}

class FrameQuadTest : public Device2DTest {
protected:
    static constexpr int kSheet = 42;  // 32 x 16: frame 0 red; frame 1 green with a blue 4 x 4 top-left corner
    void SetUp() override {
        Device2DTest::SetUp();
        MakeSprite(kSheet, 32, 16, [](int x, int y) {
            if (x < 16) return Opaque(0x0000FF);
            return x < 20 && y < 4 ? Opaque(0xFF0000) : Opaque(0x00FF00);
        });
        dev().SetSpriteFrameSize(kSheet, 16, 16);
    }
};

TEST_F(FrameQuadTest, FrameQuadsLandOnTheExpectedPixels) {
    struct Case {
        const char* what;
        float angle, zoom;
        int blueX, blueY, greenX, greenY, emptyX, emptyY;
    };
    const Case cases[] = {
        {"upright", 0, 1, 51, 51, 60, 60, 49, 49},
        {"half a turn puts the corner at the bottom right", 180, 1, 64, 64, 52, 52, 67, 67},
        {"a quarter turn counter-clockwise puts it at the bottom left", 90, 1, 51, 64, 60, 52, 49, 49},
        {"double size about the centre", 0, 2, 44, 44, 70, 70, 41, 41},
    };
    for (const Case& c : cases) {
        ClearScreen(0);
        dev().DrawSpriteFrameRotatedScaled(kSheet, 1, 50, 50, c.angle, c.zoom);
        EXPECT_EQ(Back(c.blueX, c.blueY), 0x001F) << c.what;
        EXPECT_EQ(Back(c.greenX, c.greenY), 0x07E0) << c.what;
        EXPECT_EQ(Back(c.emptyX, c.emptyY), 0) << c.what;
    }
    ClearScreen(0);
    dev().DrawSpriteFrameToRect(kSheet, 0, 100, 100, 16, 16);
    EXPECT_EQ(Back(101, 101), 0xF800);
    EXPECT_EQ(Back(115, 115), 0xF800);
    EXPECT_EQ(Back(99, 99), 0);
    EXPECT_EQ(Back(118, 118), 0);
}

TEST_F(FrameQuadTest, SlotsWithoutFramesDrawNoQuads) {
    dev().SetSpriteFrameSize(kSheet, 0, 0);
    dev().DrawSpriteFrameRotatedScaled(kSheet, 0, 50, 50, 0, 1);
    dev().DrawSpriteFrameToRect(kSheet, 0, 50, 50, 16, 16);
    dev().DrawSpriteFrame(kSheet, 0, 50, 50);
    dev().SetSpriteFrameSize(kSheet, 64, 16);  // wider than the image: no frame fits in a row
    dev().DrawSpriteFrameRotatedScaled(kSheet, 0, 50, 50, 0, 1);
    dev().DrawSpriteFrame(kSheet, 0, 50, 50);
    EXPECT_EQ(Back(55, 55), 0);
}

TEST_F(FrameQuadTest, OneToOneFramesAreCutFromTheGrid) {
    dev().DrawSpriteFrame(kSheet, 1, 10, 10);
    EXPECT_EQ(Back(10, 10), 0x001F);
    EXPECT_EQ(Back(25, 25), 0x07E0);
    EXPECT_EQ(Back(26, 26), 0);
    dev().DrawSpriteFrame(kSheet, 2, 100, 100);  // row 1 lies below the image: nothing
    EXPECT_EQ(Back(100, 100), 0);
}

TEST_F(Device2DTest, RotatedCopyIsASquareAroundTheCentre) {
    // 10 x 20, a distinct colour per pixel (no key pixels).
    MakeSprite(43, 10, 20, [](int x, int y) { return Opaque(static_cast<uint32_t>((x << 3) | (y << 11))); });
    const SpriteImage& source = dev().sprites[43];
    SpriteImage turned;
    source.MakeRotated(0, turned);
    ASSERT_EQ(turned.width, 28);
    ASSERT_EQ(turned.height, 28);
    EXPECT_EQ(turned.colourKey, source.colourKey);
    EXPECT_EQ(turned.hasKeyPixels, 1);
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 28; ++x) {
            const int sx = x - 9, sy = y - 4;
            const bool inside = sx >= 0 && sx < 10 && sy >= 0 && sy < 20;
            ASSERT_EQ(turned.pixels[y * 28 + x], inside ? source.pixels[sy * 10 + sx] : source.colourKey)
                << x << "," << y;
        }
        EXPECT_EQ(turned.rowFlags[y], 1);  // every row has key columns at its sides
    }
}

// The turned square of a very wide (or tall) sprite needs side x side x 2 bytes, more than 32 bits
// can count: such a square cannot be held, so the copy stays empty and nothing is drawn.
TEST_F(Device2DTest, RotatingASpriteWhoseSquareCannotBeHeldDrawsNothing) {
    for (const int length : {32635, 40000}) {
        MakeSolidSprite(49, length, 1, 0xFFFFFF);
        SpriteImage turned;
        dev().sprites[49].MakeRotated(30, turned);
        EXPECT_EQ(turned.pixels, nullptr) << length;
        EXPECT_EQ(turned.width, 0) << length;
        dev().DrawSpriteRotatedScaled(49, 0, 0, 30, 1);
        EXPECT_EQ(std::count(gScreen.backMapping, gScreen.backMapping + 320 * 240, 0), 320 * 240) << length;
        dev().FreeSprite(49);
    }
}

TEST_F(Device2DTest, PositiveAnglesTurnCounterClockwise) {
    // A 20 x 20 sprite with a 3 x 3 marker at the middle of its right edge.
    MakeSprite(44, 20, 20, [](int x, int y) { return x >= 17 && y >= 9 && y <= 11 ? Opaque(0xFF) : Opaque(0xFF00); });
    SpriteImage turned;
    dev().sprites[44].MakeRotated(90, turned);
    ASSERT_EQ(turned.width, 28);
    EXPECT_EQ(turned.pixels[5 * 28 + 14], 0xF800);   // the marker moved to the top middle
    EXPECT_EQ(turned.pixels[14 * 28 + 22], 0x07E0);  // the right middle is plain now
    SpriteImage empty;
    dev().sprites[45].Free();
    dev().sprites[45].MakeRotated(30, empty);  // no pixels: nothing to turn
    EXPECT_EQ(empty.pixels, nullptr);
}

TEST_F(Device2DTest, RotatedSpritesStayCentredAndZoomSignDoesNotMatter) {
    MakeSprite(46, 10, 10, [](int x, int y) { return Opaque(static_cast<uint32_t>(0x10 + x * 16 + y * 4096)); });
    dev().DrawSpriteRotatedScaled(46, 50, 60, 0, 1);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) ASSERT_EQ(Back(50 + x, 60 + y), dev().sprites[46].pixels[y * 10 + x]);
    }
    EXPECT_EQ(Back(49, 60), 0);
    EXPECT_EQ(Back(60, 60), 0);

    ClearScreen(0);
    dev().DrawSpriteRotatedScaled(46, 100, 100, 33, 2);
    const std::vector<uint16_t> positive(gScreen.backMapping, gScreen.backMapping + 320 * 240);
    ClearScreen(0);
    dev().DrawSpriteRotatedScaled(46, 100, 100, 33, -2);
    EXPECT_TRUE(std::equal(positive.begin(), positive.end(), gScreen.backMapping));
    EXPECT_NE(Back(105, 105), 0);  // the zoomed picture covers the sprite's centre
}

// The zoomed form samples the source straight through; it must draw exactly what stretching
// the turned square would.
TEST_F(Device2DTest, ZoomedRotationEqualsStretchingTheTurnedSquare) {
    MakeSprite(48, 23, 14, [](int x, int y) {
        return (x * 7 + y * 3) % 11 == 0 ? kClear : Opaque(static_cast<uint32_t>(0x102030 + x * 0x0801 + y * 0x40000));
    });
    const struct {
        float x, y, angle, zoom;
        int blend;
        int viewX, viewY;
    } cases[] = {
        {40, 50, 0, 2, 0, 0, 0},      {40, 50, 33, 1.5f, 0, 0, 0},   {-8, -4, 210, 0.7f, 0, 0, 0},
        {300, 220, -75, 3, 0, 0, 0},  {100, 100, 90, -1.25f, 0, 0, 0}, {60, 40, 145, 2.5f, 100, 0, 0},
        {10, 10, 400, 1.1f, -60, 30, 20}, {-5, 200, 17.5f, 4, 0, 25, 5},
    };
    for (const auto& c : cases) {
        dev().SetDrawArea(c.viewX, c.viewY, 0, 0);
        ClearScreen(0x4208);
        gScreen.SetBlendLevel(c.blend);
        dev().DrawSpriteRotatedScaled(48, c.x, c.y, c.angle, c.zoom);
        const std::vector<uint16_t> fused(gScreen.backMapping, gScreen.backMapping + 320 * 240);

        ClearScreen(0x4208);
        gScreen.SetBlendLevel(c.blend);
        SpriteImage turned;
        dev().sprites[48].MakeRotated(c.angle, turned);
        const float z = std::fabs(c.zoom * static_cast<float>(turned.width));
        const int x1 = static_cast<int>((z - 23.0f) * -0.5f + c.x), y1 = static_cast<int>((z - 14.0f) * -0.5f + c.y);
        turned.DrawStretched(x1, y1, x1 + static_cast<int>(z), y1 + static_cast<int>(z));
        gScreen.SetBlendLevel(0);
        EXPECT_TRUE(std::equal(fused.begin(), fused.end(), gScreen.backMapping))
            << "angle " << c.angle << " zoom " << c.zoom << " blend " << c.blend;
        EXPECT_NE(std::count(fused.begin(), fused.end(), 0x4208), 320 * 240) << "nothing drawn at angle " << c.angle;
    }
}

TEST_F(Device2DTest, StretchingAndZoomingKeepTheLayoutOfTheSourceColumns) {
    MakeSprite(47, 10, 1, [](int x, int) { return Opaque(static_cast<uint32_t>(x * 8)); });
    dev().DrawSpriteToRect(47, 0, 0, 20, 1);
    const int expected[20] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9};
    for (int j = 0; j < 20; ++j) EXPECT_EQ(Back(j, 0), dev().sprites[47].pixels[expected[j]]) << j;
    dev().DrawSpriteToRect(47, 0, 5, 10, 0);  // zero height: nothing
    EXPECT_EQ(Back(0, 5), 0);
}

TEST_F(Device2DTest, VirtualScreensCopyAndRedrawTheScreen) {
    SetBack(7, 8, 0xABCD);
    dev().CopyScreenToVirtualScreen(3);
    ClearScreen(0);
    dev().DrawVirtualScreen(3);
    EXPECT_EQ(Back(7, 8), 0xABCD);
    dev().FreeVirtualScreen(3);
    EXPECT_EQ(dev().virtualScreens[3].pixels, nullptr);
    dev().CopyScreenToVirtualScreen(16);  // out of range: ignored
    dev().CopyScreenToVirtualScreen(-1);
}

}  // namespace

// A polygon of many points keeps them all, in order; its list grows by doubling, never past
// twice what it holds plus one step.
TEST_F(Device2DTest, APolygonOfManyPointsKeepsThemInOrder) {
    dev().blendFactor = 1.0f;
    dev().BeginPolygon(-1);
    constexpr int kPoints = 20000;
    for (int i = 0; i < kPoints; ++i) dev().AddPolygonVertex(i % 320, i / 320, 0, 0, static_cast<uint32_t>(i));
    ASSERT_EQ(gPolygonVertices.Count(), kPoints);
    for (int i = 0; i < kPoints; ++i) {
        ASSERT_FLOAT_EQ(gPolygonVertices[i].x, static_cast<float>(i % 320)) << i;
        ASSERT_FLOAT_EQ(gPolygonVertices[i].y, static_cast<float>(i / 320)) << i;
        ASSERT_FLOAT_EQ(gPolygonVertices[i].red, static_cast<float>(i & 0xFF) / 255.0f) << i;
    }
    EXPECT_LE(gPolygonVertices.Capacity(), 2 * kPoints + 128);
    dev().BeginPolygon(-1);
}
