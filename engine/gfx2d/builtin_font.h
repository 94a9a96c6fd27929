// The built-in font: a bit table of 5 x 6 glyphs for the characters 32..127, turned into a
// 128 x 64 RGBA sheet of 8 x 8 cells (white letters with a dark outline) by
// DecodedImage::MakeBuiltinFontSheet.
#pragma once

#include <cstdint>

// One word per character from 32 (blank) to 127; bit 5 * row + column is a pixel of the glyph.
extern const uint32_t gBuiltinFontBits[96];
