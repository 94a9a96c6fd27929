// The 2D device's 32 fonts: loading a sheet with the font colour key, the built-in font, glyph
// sizes and text at a position. Font numbers outside 0..31 do nothing (sizes read 0).
#include "engine/gfx2d/decoded_image.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/sprite_frames.h"

namespace {

bool ValidFont(int32_t font) { return font >= 0 && font < OpenGLRainbows::kFonts; }

}  // namespace

void OpenGLRainbows::DrawFontText(int32_t font, const char* text, float x, float y) {
    if (!ValidFont(font)) return;
    fonts[font].DrawText(text, PixelOf(x), PixelOf(y));
}

int OpenGLRainbows::LoadFontImage(int32_t font, const char* name) {
    if (!ValidFont(font)) return 0;
    return fonts[font].LoadFromFile(name, static_cast<int32_t>(fontColourKey));
}

void OpenGLRainbows::GetGlyphSize(int32_t font, int32_t* width, int32_t* height) const {
    *width = ValidFont(font) ? fonts[font].glyphWidth : 0;
    *height = ValidFont(font) ? fonts[font].glyphHeight : 0;
}

void OpenGLRainbows::InstallBuiltinFont(int32_t font) {
    if (!ValidFont(font)) return;
    DecodedImage sheet;
    sheet.MakeBuiltinFontSheet();
    fonts[font].CutSheet(sheet);
}
