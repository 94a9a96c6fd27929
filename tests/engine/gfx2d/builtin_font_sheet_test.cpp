// The built-in font sheet: 128 x 64, characters in the cells of their own codes, white letter
// pixels with a dark outline, transparent elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "engine/gfx2d/builtin_font.h"
#include "engine/gfx2d/decoded_image.h"

namespace {

// One cell as text: '#' white, 'o' outline, '.' transparent.
std::string Cell(const DecodedImage& sheet, int code) {
    std::string out;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            // Character cells are 8 × 8 in 16 columns: 'A' (65) lies in column 1, row 4, pixels x
            // 8 to 15 and y 32 to 39.
            const uint8_t* p = sheet.PixelAt((code % 16) * 8 + c, (code / 16) * 8 + r);
            if (p[3] == 0) {
                out += '.';
            } else if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                out += '#';
            } else if (p[0] == 8 && p[1] == 8 && p[2] == 8) {
                out += 'o';
            } else {
                // Any other colour shows as '?', so a stray colour stands out when the cell text
                // differs.
                out += '?';
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace

TEST(BuiltinFontSheet, LetterAHasAnOutlinedShape) {
    DecodedImage sheet;
    sheet.MakeBuiltinFontSheet();
    ASSERT_EQ(sheet.width, 128);
    ASSERT_EQ(sheet.height, 64);
    // On a mismatch, the cell is printed again so the whole shape can be read.
    EXPECT_EQ(Cell(sheet, 'A'),
              "..ooo...\n"
              ".o###o..\n"
              ".o#o#o..\n"
              ".o###o..\n"
              ".o#o#o..\n"
              ".o#o#o..\n"
              "..o.o...\n"
              "........\n")
        << Cell(sheet, 'A');
}

TEST(BuiltinFontSheet, BlankAndControlCellsAreEmpty) {
    DecodedImage sheet;
    sheet.MakeBuiltinFontSheet();
    std::string emptyCell;
    for (int r = 0; r < 8; ++r) emptyCell += "........\n";
    // Codes 0, 10 and 31 are control codes and 32 is the space; all four cells must be fully
    // transparent.
    for (int code : {0, 10, 31, 32}) EXPECT_EQ(Cell(sheet, code), emptyCell) << code;
}

TEST(BuiltinFontSheet, ColumnSevenStaysTransparent) {
    DecodedImage sheet;
    sheet.MakeBuiltinFontSheet();
    // Column 7 of every printable cell must stay clear, which leaves a gap between letters drawn
    // side by side.
    for (int code = 32; code < 128; ++code) {
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(sheet.PixelAt((code % 16) * 8 + 7, (code / 16) * 8 + r)[3], 0) << code;
        }
    }
}

TEST(BuiltinFontSheet, ReplacesASmallerBuffer) {
    DecodedImage sheet;
    ASSERT_TRUE(sheet.Resize(2, 2));
    sheet.MakeBuiltinFontSheet();
    // The 2 × 2 buffer holds 16 bytes, while the sheet needs 128 × 64 × 4 = 32768, so
    // MakeBuiltinFontSheet must grow the buffer.
    EXPECT_GE(sheet.capacity, 32768);
    EXPECT_EQ(sheet.width, 128);
}
