// The built-in font's bit table and the sheet built from it. The engine installs this font at
// start-up and wherever loading a font file fails, so text is always readable.
#include "engine/gfx2d/builtin_font.h"

#include <cstring>
#include <new>

#include "engine/gfx2d/decoded_image.h"

// tools/make_assets.py reads this table from here to draw smalfont.bmp: keep it written as
// hexadecimal words (0x...), 96 of them.
const uint32_t gBuiltinFontBits[96] = {
    // 32-47
    0x00000000, 0x08021080, 0x00002940, 0x15F57D40, 0x08E619C4, 0x14222140, 0x0ED114E0, 0x00001080,
    0x08210880, 0x04421040, 0x09575480, 0x08471080, 0x04400000, 0x00070000, 0x08000000, 0x04222100,
    // 48-63
    0x00E5294E, 0x004210C4, 0x00E1390E, 0x00E4390E, 0x0084394A, 0x00E4384E, 0x00E5384E, 0x0042210E,
    0x00E5394E, 0x00E4394E, 0x00020080, 0x00220080, 0x00820888, 0x000701C0, 0x00222082, 0x0040310E,
    // 64-79
    0x00E0B526, 0x00A5394E, 0x00E5194E, 0x00E5094E, 0x00E52946, 0x00E1384E, 0x0021384E, 0x00E5284E,
    0x00A5394A, 0x00E2108E, 0x00E5210C, 0x00A5194A, 0x00E10842, 0x015AD6BF, 0x00A5294E, 0x00E5294E,
    // 80-95
    0x0021394E, 0x00F294A7, 0x00A5194E, 0x00E4384E, 0x0042108E, 0x00E5294A, 0x0045294A, 0x01FAD6B5,
    0x00A5114A, 0x0042394A, 0x00E1110E, 0x00610846, 0x01041041, 0x00621086, 0x00000144, 0x00E00000,
    // 96-111
    0x00000082, 0x00E53000, 0x00E53842, 0x00E13800, 0x00E53908, 0x08273800, 0x00423888, 0x08873800,
    0x00A51842, 0x00421004, 0x04421004, 0x00A32842, 0x00421084, 0x015ABC00, 0x00A51800, 0x00E53800,
    // 112-127
    0x04E51800, 0x10E53000, 0x00253800, 0x00E409C0, 0x00C23884, 0x00C52800, 0x00452800, 0x00EAD400,
    0x00A22800, 0x1C872800, 0x00E121C0, 0x00821888, 0x00421084, 0x00223082, 0x0002A800, 0x3F18C63F,
};

namespace {

constexpr int kSheetWidth = 128;
constexpr int kSheetHeight = 64;
constexpr int32_t kSheetBytes = kSheetWidth * kSheetHeight * 4;

// Whether cell pixel (c, r) of glyph bits is a letter pixel: columns 1..5, rows 1..6.
bool LetterPixel(uint32_t bits, int c, int r) {
    if (c < 1 || c > 5 || r < 1 || r > 6) return false;
    return (bits >> (5 * (r - 1) + (c - 1))) & 1u;
}

}  // namespace

void DecodedImage::MakeBuiltinFontSheet() {
    if (capacity < kSheetBytes) {
        delete[] pixels;
        pixels = new uint8_t[kSheetBytes];
        capacity = kSheetBytes;
    }
    width = kSheetWidth;
    height = kSheetHeight;
    std::memset(pixels, 0, capacity);
    for (int g = 0; g < 96; ++g) {
        const uint32_t bits = gBuiltinFontBits[g];
        const int cellX = (g % 16) * 8;
        const int cellY = (g / 16 + 2) * 8;
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 7; ++c) {  // column 7 of every cell stays transparent
                uint8_t* p = PixelAt(cellX + c, cellY + r);
                if (LetterPixel(bits, c, r)) {
                    std::memset(p, 255, 4);
                } else if (LetterPixel(bits, c + 1, r) || LetterPixel(bits, c - 1, r) ||
                           LetterPixel(bits, c, r - 1) || LetterPixel(bits, c, r + 1)) {
                    p[0] = p[1] = p[2] = 8;
                    p[3] = 255;
                }
            }
        }
    }
}
