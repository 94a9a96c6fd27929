// Cutting font sheets into glyphs and drawing text at a fixed pitch.
#include "engine/gfx2d/bitmap_font.h"

#include "engine/gfx2d/decoded_image.h"

// Frees only the first glyphCount glyphs and leaves glyphCount as it is, so CutSheet, which calls
// this first, frees however many glyphs the previous sheet cut.
void BitmapFont::Clear() {
    for (int32_t i = 0; i < glyphCount; ++i) glyphs[i].Free();
    glyphWidth = 0;
    glyphHeight = 0;
}

int BitmapFont::CutSheet(const DecodedImage& sheet) {
    Clear();
    const int16_t w = static_cast<int16_t>(sheet.width);
    const int16_t h = static_cast<int16_t>(sheet.height);
    // A sheet taller than wide is read as 16 rows of glyphs. A 128 x 64 sheet gives 128 glyphs of
    // 8 x 8; a 128 x 256 sheet gives 256 glyphs of 8 x 16. Pixels past a multiple of 16 columns,
    // or of the row count, are never cut.
    const bool tall = w < h;
    glyphCount = tall ? 256 : 128;
    const int16_t gw = static_cast<int16_t>(w / 16);
    const int16_t gh = static_cast<int16_t>(tall ? h / 16 : h / 8);
    for (int32_t i = 0; i < glyphCount; ++i) {
        ImageRect rect;
        rect.left = (i % 16) * gw;
        rect.right = rect.left + gw - 1;
        rect.top = (i / 16) * gh;
        rect.bottom = rect.top + gh - 1;
        glyphs[i].LoadFromImage(sheet, 0, &rect);
    }
    glyphWidth = gw;
    glyphHeight = gh;
    return 1;
}

int BitmapFont::LoadFromFile(const char* name, int32_t key) {
    Clear();
    DecodedImage sheet;
    if (!DecodeImageFile(sheet, name, key)) return 0;
    return CutSheet(sheet);
}

void BitmapFont::DrawText(const char* text, int32_t x, int32_t y) const {
    // The pen runs in 64 bits: a long text must not wrap round onto the screen again.
    int64_t pen = x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // The loop stops once the pen leaves the 32-bit range instead of casting a wrapped value.
        if (pen > INT32_MAX || pen < INT32_MIN) break;
        // With 128 glyphs, byte 200 draws glyph 72.
        const SpriteImage& glyph = glyphs[*p % glyphCount];
        glyph.DrawRegion(static_cast<int32_t>(pen), y, 0, 0, glyph.width, glyph.height);
        // The step is the font's glyphWidth, not the glyph's own width.
        pen += glyphWidth;
    }
}
