// SpriteImage: building from decoded pictures (key, row flags, rectangles), drawing by the
// blitter and through the pixel writer, clipping to the viewport, the stretched copy's column
// choice, and the background copy.
#include <gtest/gtest.h>

#include <vector>

#include "device_fixture.h"
#include "engine/gfx2d/sprite_image.h"
#include "engine/screen/upper_memory.h"

using gfxtest::DeviceTest;
using gfxtest::Ink;
using gfxtest::Paint;

namespace {

const std::vector<Ink> kInks = {{'R', 255, 0, 0}, {'W', 255, 255, 255}, {'K', 0, 0, 0}, {'B', 0, 0, 255}};
constexpr uint16_t kRed = 0xF800, kWhite = 0xFFFF, kBlue = 0x001F;

// A picture whose column c has the pixel (c << 11): red = c * 8, so columns read back as indexes.
void ColumnRamp(DecodedImage& image, int width, int height) {
    // Byte 0 is red and byte 3 is alpha; red x * 8 comes back as (x << 11) once packed to 5-6-5,
    // so Back(x, y) >> 11 reads the source column.
    image.Resize(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.PixelAt(x, y);
            // The cast keeps x * 8 modulo 256, so column 32 reads as column 0 again; the
            // background test depends on this wrap.
            p[0] = static_cast<uint8_t>(x * 8);
            // Full alpha everywhere, so a ramp never holds key pixels and is copied whole.
            p[3] = 255;
        }
    }
}

class SpriteImageTest : public DeviceTest {};

}  // namespace

TEST_F(SpriteImageTest, BuildTurnsAlphaZeroIntoTheKeyAndFlagsItsRows) {
    DecodedImage picture;
    Paint(picture, {"RR", ".W", "BB"}, kInks);
    SpriteImage sprite;
    // A null rectangle takes the whole picture; the '.' pixel (alpha zero) becomes the key colour
    // derived from the given transparent colour.
    sprite.LoadFromImage(picture, 0x8000FF, nullptr);
    ASSERT_NE(sprite.pixels, nullptr);
    EXPECT_EQ(sprite.width, 2);
    EXPECT_EQ(sprite.height, 3);
    EXPECT_EQ(sprite.colourKey, 0xF810);
    EXPECT_EQ(sprite.hasKeyPixels, 1);
    // Only row 1 holds the '.' pixel, so only its flag is set.
    EXPECT_EQ(std::vector<uint8_t>(sprite.rowFlags, sprite.rowFlags + 3), (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(std::vector<uint16_t>(sprite.pixels, sprite.pixels + 6),
              (std::vector<uint16_t>{kRed, kRed, 0xF810, kWhite, kBlue, kBlue}));
}

TEST_F(SpriteImageTest, WhollyOpaquePictureGetsKeyFFFFAndIsCopiedWithoutKey) {
    DecodedImage picture;
    Paint(picture, {"WR"}, kInks);
    SpriteImage sprite;
    sprite.LoadFromImage(picture, 0x8000FF, nullptr);
    // No alpha-zero pixel means hasKeyPixels stays 0 and the key falls back to 0xFFFF.
    EXPECT_EQ(sprite.colourKey, 0xFFFF);
    EXPECT_EQ(sprite.hasKeyPixels, 0);
    SetBack(5, 5, kBlue);
    sprite.DrawRegion(5, 5, 0, 0, 2, 1);
    EXPECT_EQ(Back(5, 5), kWhite);  // white equals the key 0xFFFF, yet it is copied
    EXPECT_EQ(Back(6, 5), kRed);
}

TEST_F(SpriteImageTest, RectangleIsClampedToThePicture) {
    DecodedImage picture;
    Paint(picture, {"RWB", "WBR"}, kInks);
    struct Case {
        ImageRect rect;
        int width, height;
        uint16_t first;
    };
    // Rectangles read as left, right, top, bottom with right and bottom inclusive: {-4, 0, -2, 0}
    // clamps to the single pixel (0, 0), giving 1 x 1, while {1, 10, 0, 10} keeps columns 1 and 2
    // and rows 0 and 1.
    const Case cases[] = {
        {{1, 10, 0, 10}, 2, 2, kWhite},  // right and bottom cut to the picture
        {{-4, 0, -2, 0}, 1, 1, kRed},    // left and top before the picture start at 0
        {{5, 9, 0, 1}, 0, 0, 0},         // wholly right of the picture: empty
        {{2, 1, 0, 1}, 0, 0, 0},         // left past right: empty
    };
    for (const Case& c : cases) {
        ImageRect rect = c.rect;
        SpriteImage sprite;
        sprite.LoadFromImage(picture, 0, &rect);
        EXPECT_EQ(sprite.width, c.width) << c.rect.left;
        EXPECT_EQ(sprite.height, c.height) << c.rect.left;
        if (c.width > 0) {
            EXPECT_EQ(sprite.pixels[0], c.first);
        } else {
            EXPECT_EQ(sprite.pixels, nullptr);
        }
    }
}

TEST_F(SpriteImageTest, FreeReturnsUpperMemory) {
    DecodedImage picture;
    Paint(picture, {"RR"}, kInks);
    SpriteImage sprite;
    sprite.LoadFromImage(picture, 0, nullptr);
    void* pixels = sprite.pixels;
    // The pixels live in upper memory; GetUpperSize reports the block's size, which must drop to 0
    // once Free hands it back.
    ASSERT_EQ(GetUpperSize(pixels), 1024);
    sprite.Free();
    EXPECT_EQ(GetUpperSize(pixels), 0);
    EXPECT_EQ(sprite.pixels, nullptr);
    EXPECT_EQ(sprite.width, 0);
}

TEST_F(SpriteImageTest, BlitterCopySkipsKeyPixels) {
    DecodedImage picture;
    Paint(picture, {"R.R", ".W."}, kInks);
    SpriteImage sprite;
    sprite.LoadFromImage(picture, 0x8000FF, nullptr);
    // The comma operator fills both destination rows with blue, so skipped key pixels stay visibly
    // blue.
    for (int x = 0; x < 10; ++x) SetBack(x, 3, kBlue), SetBack(x, 4, kBlue);
    // Arguments are destination x and y, source x and y, then width and height.
    sprite.DrawRegion(3, 3, 0, 0, 3, 2);
    EXPECT_EQ(Back(3, 3), kRed);
    EXPECT_EQ(Back(4, 3), kBlue);
    EXPECT_EQ(Back(5, 3), kRed);
    EXPECT_EQ(Back(3, 4), kBlue);
    EXPECT_EQ(Back(4, 4), kWhite);
}

TEST_F(SpriteImageTest, DrawRegionClipsToTheViewport) {
    DecodedImage picture;
    ColumnRamp(picture, 10, 2);
    SpriteImage sprite;
    sprite.LoadFromImage(picture, 0, nullptr);

    // Drawn at x = -5, source columns 0 to 4 fall off the left edge, so screen column 0 shows
    // source column 5.
    sprite.DrawRegion(-5, 0, 0, 0, 10, 2);  // the right five columns at the left edge
    EXPECT_EQ(Back(0, 0), 5 << 11);
    EXPECT_EQ(Back(4, 1), 9 << 11);
    EXPECT_EQ(Back(5, 0), 0);

    // The draw area starts at (10, 20) and is 30 x 30, so DrawRegion positions become relative to
    // that corner and x is cut at 10 + 30 = 40.
    device().SetDrawArea(10, 20, 30, 30);
    sprite.DrawRegion(0, 0, 0, 0, 10, 2);  // top-left pixel at the viewport's origin
    EXPECT_EQ(Back(10, 20), 0);
    EXPECT_EQ(Back(11, 20), 1 << 11);
    // Screen x 35 to 39 take source columns 0 to 4; the other five columns lie past the cut.
    sprite.DrawRegion(25, 5, 0, 0, 10, 2);  // cut at the viewport's right edge (screen x 40)
    EXPECT_EQ(Back(39, 25), 4 << 11);
    EXPECT_EQ(Back(40, 25), 0);
}

TEST_F(SpriteImageTest, BlendLevelWritesThroughThePixelWriterAndKeepsKeyPixels) {
    DecodedImage picture;
    Paint(picture, {"R.", "RR"}, kInks);
    SpriteImage sprite;
    sprite.LoadFromImage(picture, 0x8000FF, nullptr);
    SetBack(1, 0, kBlue);
    // Level -128 gives half strength: red 31 over black becomes 15, and 15 << 11 is 0x7800.
    gScreen.SetBlendLevel(-128);
    sprite.DrawRegion(0, 0, 0, 0, 2, 2);
    gScreen.SetBlendLevel(0);
    EXPECT_EQ(Back(0, 0), 0x7800);  // half of red over black
    EXPECT_EQ(Back(1, 0), kBlue);   // the key pixel leaves the destination alone
    EXPECT_EQ(Back(1, 1), 0x7800);
}

TEST_F(SpriteImageTest, StretchedCopyTakesTheTruncatedStepColumns) {
    DecodedImage picture;
    ColumnRamp(picture, 10, 1);
    SpriteImage sprite;
    sprite.LoadFromImage(picture, 0, nullptr);
    struct Case {
        int columns;
        std::vector<int> sources;
    };
    const Case cases[] = {
        {20, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9}},
        {5, {0, 1, 3, 5, 7}},
    };
    for (const Case& c : cases) {
        // DrawStretched takes two corners, and giving them in either order must pick the same
        // source columns.
        for (bool swapped : {false, true}) {
            // Only row 0 is checked: 640 bytes cover its 320 pixels, and 0xAAAA marks pixels the
            // copy left alone, such as the column just past the stretched width.
            std::memset(gScreen.backMapping, 0xAA, 320 * 2);
            if (swapped) {
                sprite.DrawStretched(c.columns, 1, 0, 0);
            } else {
                sprite.DrawStretched(0, 0, c.columns, 1);
            }
            std::vector<int> got;
            for (int x = 0; x < c.columns; ++x) got.push_back(Back(x, 0) >> 11);
            EXPECT_EQ(got, c.sources) << c.columns << (swapped ? " swapped corners" : "");
            EXPECT_EQ(Back(c.columns, 0), 0xAAAA);
        }
    }
}

TEST_F(SpriteImageTest, StretchedCopyOfZeroHeightDrawsNothingAndLargeImagesStayInside) {
    DecodedImage picture;
    ColumnRamp(picture, 30, 2000);
    SpriteImage sprite;
    sprite.LoadFromImage(picture, 0, nullptr);
    // Both corners share y = 5, so the target has no rows and nothing is written.
    sprite.DrawStretched(0, 5, 50, 5);
    EXPECT_EQ(Back(1, 5), 0);
    sprite.DrawStretched(0, 0, 3, 240);  // 2000 rows into 240: every source row inside the image
    EXPECT_EQ(Back(1, 239), 9 << 11);  // column (21845 * 30) >> 16
}

TEST_F(SpriteImageTest, BackgroundCopyIsAtMostTheScreenAndIgnoresTheViewport) {
    DecodedImage picture;
    ColumnRamp(picture, 400, 300);
    SpriteImage background;
    background.LoadFromImage(picture, 0xFFFFFFFFu, nullptr);
    device().SetDrawArea(50, 50, 10, 10);
    // The copy always starts at screen (0, 0) and stops at 320 x 240, ignoring the 10 x 10 draw
    // area set above.
    background.BlitToBackBuffer();
    EXPECT_EQ(Back(0, 0), 0);
    // Column 31 is the last one before the ramp wraps, so it reads 31 << 11 on the bottom row.
    EXPECT_EQ(Back(31, 239), 31 << 11);
    EXPECT_EQ(Back(319, 0), Back(319 - 32 * 9, 0));  // the ramp wraps at 32 in red
}

TEST_F(SpriteImageTest, CopyAndTransposeKeepThePixels) {
    DecodedImage picture;
    Paint(picture, {"RW.", "BBB"}, kInks);
    SpriteImage sprite;
    sprite.LoadFromImage(picture, 0x8000FF, nullptr);
    SpriteImage copy;
    copy.CopyFrom(sprite);
    ASSERT_EQ(copy.width, 3);
    EXPECT_EQ(copy.colourKey, sprite.colourKey);
    EXPECT_EQ(copy.pixels[1], kWhite);
    // Transposing moves pixel (x, y) to (y, x): the old column 2 ('.' over B) becomes row 2, so
    // that row inherits the key flag.
    copy.Transpose();
    EXPECT_EQ(copy.width, 2);
    EXPECT_EQ(copy.height, 3);
    EXPECT_EQ(copy.pixels[0], kRed);
    EXPECT_EQ(copy.pixels[1], kBlue);
    EXPECT_EQ(copy.pixels[2], kWhite);
    EXPECT_EQ(copy.rowFlags[2], 1);
}

TEST_F(SpriteImageTest, PlaceholderIsABlueSquareWithACross) {
    SpriteImage sprite;
    sprite.MakePlaceholder();
    ASSERT_EQ(sprite.width, 14);
    EXPECT_EQ(sprite.colourKey, 0xFFFF);
    EXPECT_EQ(sprite.pixels[0], kBlue);
    // Pixels (4, 4) and (10, 4) lie on the white cross, while the corner (0, 0) stays blue.
    EXPECT_EQ(sprite.pixels[4 * 14 + 4], kWhite);
    EXPECT_EQ(sprite.pixels[4 * 14 + 10], kWhite);
}
