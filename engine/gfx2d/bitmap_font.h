// BitmapFont: a font sheet cut into a grid of equal glyph images, 16 to a row, and text drawn
// glyph after glyph at the font's fixed pitch. Glyphs are SpriteImages, so text goes through
// the blitter (colour-keyed) or the pixel writer like any sprite.
#pragma once

#include <cstdint>

#include "engine/gfx2d/sprite_image.h"

struct DecodedImage;

class BitmapFont {
public:
    int16_t glyphWidth = 0;
    int16_t glyphHeight = 0;
    SpriteImage glyphs[256];
    int32_t glyphCount = 128;

    // Frees the glyphs in use; glyph size 0 x 0.
    void Clear();
    // Cuts a sheet W x H into 16 columns: 256 glyphs of W/16 x H/16 when W < H, else 128 of
    // W/16 x H/8. Glyphs are built with colour 0, so transparent sheet pixels get key 0x0000.
    int CutSheet(const DecodedImage& sheet);
    // Decodes a sheet file (BMP, else PNG) with the key and cuts it; 0 leaves the font empty.
    int LoadFromFile(const char* name, int32_t key);
    // Each byte up to the NUL with glyph (byte mod glyph count) at x, y of the viewport; x moves
    // on by the glyph width.
    void DrawText(const char* text, int32_t x, int32_t y) const;
};
