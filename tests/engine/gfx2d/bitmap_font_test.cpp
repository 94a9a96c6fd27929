// Bitmap fonts: the sheet rule, glyph keys, text at a fixed pitch, bytes past the glyph count,
// the built-in font as drawn, and fonts loaded from files through the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_fixture.h"
#include "engine/gfx2d/bitmap_font.h"
#include "image_file_builder.h"

using gfxtest::DeviceTest;

namespace {

// A sheet whose glyph i is filled with the opaque colour (i * 8 red, 0 green, 0 blue) except its
// top-left pixel, which is transparent: glyph numbers read back from drawn pixels.
void NumberedSheet(DecodedImage& sheet, int width, int height, int glyphW, int glyphH) {
    sheet.Resize(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = sheet.PixelAt(x, y);
            const int glyph = (y / glyphH) * 16 + x / glyphW;
            const bool corner = x % glyphW == 0 && y % glyphH == 0;
            p[0] = static_cast<uint8_t>((glyph % 32) * 8);
            p[1] = static_cast<uint8_t>(glyph / 32 * 4 + 4);
            p[3] = corner ? 0 : 255;
        }
    }
}

int GlyphAt(int x, int y) {
    const uint16_t p = gScreen.backMapping[y * 320 + x];
    return (p >> 11) + (((p >> 5) & 0x3F) - 1) * 32;
}

class BitmapFontTest : public DeviceTest {};

}  // namespace

TEST_F(BitmapFontTest, SheetRuleChoosesGlyphCountAndSize) {
    struct Case {
        int width, height;
        int count, glyphW, glyphH;
    };
    const Case cases[] = {
        {128, 64, 128, 8, 8},
        {128, 256, 256, 8, 16},
        {128, 128, 128, 8, 16},
        {100, 50, 128, 6, 6},  // divisions truncate
    };
    for (const Case& c : cases) {
        DecodedImage sheet;
        sheet.Resize(c.width, c.height);
        BitmapFont font;
        EXPECT_EQ(font.CutSheet(sheet), 1);
        EXPECT_EQ(font.glyphCount, c.count) << c.width << "x" << c.height;
        EXPECT_EQ(font.glyphWidth, c.glyphW) << c.width << "x" << c.height;
        EXPECT_EQ(font.glyphHeight, c.glyphH) << c.width << "x" << c.height;
        EXPECT_EQ(font.glyphs[c.count - 1].width, c.glyphW);
    }
}

TEST_F(BitmapFontTest, GlyphsWithTransparentPixelsGetKeyZero) {
    DecodedImage sheet;
    NumberedSheet(sheet, 128, 64, 8, 8);
    BitmapFont font;
    font.CutSheet(sheet);
    EXPECT_EQ(font.glyphs[5].colourKey, 0x0000);
    EXPECT_EQ(font.glyphs[5].hasKeyPixels, 1);
    DecodedImage solid;
    solid.Resize(128, 64);
    for (int i = 0; i < 128 * 64; ++i) solid.pixels[i * 4 + 3] = 255;
    font.CutSheet(solid);
    EXPECT_EQ(font.glyphs[5].colourKey, 0xFFFF);
}

TEST_F(BitmapFontTest, TextGoesAtAFixedPitchAndBytesWrapRoundTheGlyphCount) {
    DecodedImage sheet;
    NumberedSheet(sheet, 128, 64, 8, 8);
    BitmapFont font;
    font.CutSheet(sheet);
    font.DrawText("AB\xC8", 16, 4);  // 0xC8 = 200 draws glyph 72 of 128
    EXPECT_EQ(GlyphAt(17, 5), 'A');
    EXPECT_EQ(GlyphAt(25, 5), 'B');
    EXPECT_EQ(GlyphAt(33, 5), 72);
    EXPECT_EQ(gScreen.backMapping[4 * 320 + 16], 0);  // the transparent corner
}

TEST_F(BitmapFontTest, OpaqueBlackGlyphPixelsAreNotDrawnWhenTheGlyphHasAKey) {
    DecodedImage sheet;
    sheet.Resize(128, 64);  // all transparent ...
    uint8_t* black = sheet.PixelAt(8 * 1 + 2, 8 * 4 + 2);  // ... but one opaque black pixel in glyph 'A'
    black[3] = 255;
    BitmapFont font;
    font.CutSheet(sheet);
    gScreen.backMapping[2 * 320 + 2] = 0x1234;
    font.DrawText("A", 0, 0);
    EXPECT_EQ(gScreen.backMapping[2 * 320 + 2], 0x1234);
}

TEST_F(BitmapFontTest, BuiltinFontDrawsTheSheetsLetters) {
    device().InstallBuiltinFont(3);
    int32_t w = 0, h = 0;
    device().GetGlyphSize(3, &w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    DecodedImage sheet;
    sheet.MakeBuiltinFontSheet();
    device().DrawFontText(3, "Hi", 40.7f, 30.2f);  // positions truncate
    for (int ch = 0; ch < 2; ++ch) {
        const int code = "Hi"[ch];
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                const uint8_t* p = sheet.PixelAt((code % 16) * 8 + c, (code / 16) * 8 + r);
                const uint16_t want = p[3] == 0 ? 0 : static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
                EXPECT_EQ(gScreen.backMapping[(30 + r) * 320 + 40 + ch * 8 + c], want) << code << " " << c << "," << r;
            }
        }
    }
}

TEST_F(BitmapFontTest, FontFilesLoadWithTheFontKeyOrLeaveTheFontEmpty) {
    imagetest::TempFolder folder;
    imagetest::BmpSpec s;
    s.width = 16;
    s.height = 8;
    s.rows.assign(16 * 3 * 8, 0);
    s.rows[3 * 3 + 2] = 255;  // one red pixel in the bottom row of glyph 0
    const std::string path = folder.Write("sheet.bmp", imagetest::MakeBmp(s));
    ASSERT_EQ(device().LoadFontImage(4, path.c_str()), 1);
    EXPECT_EQ(device().fonts[4].glyphWidth, 1);
    EXPECT_EQ(device().fonts[4].glyphs[0].colourKey, 0x0000);  // black was the font key
    EXPECT_EQ(device().LoadFontImage(4, (folder.path() + "/missing.bmp").c_str()), 0);
    EXPECT_EQ(device().fonts[4].glyphWidth, 0);
    EXPECT_EQ(device().fonts[4].glyphs[0].pixels, nullptr);
    EXPECT_EQ(device().LoadFontImage(32, path.c_str()), 0);  // no such font
}
