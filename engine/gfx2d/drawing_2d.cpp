// Pixels, lines and filled rectangles of the 2D device, stretched sprites and the virtual
// screens. Pixels go through the screen surface's pixel writer (so blend levels act on them);
// positions are relative to the draw area's origin, single pixels clipped only to the screen.
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/sprite_frames.h"
#include "engine/screen/screen_surface.h"

namespace {

// The back-buffer pixel at a draw-area position, or null outside the screen.
uint16_t* ScreenPixel(int32_t x, int32_t y) {
    const int64_t X = static_cast<int64_t>(x) + gScreen.viewX;
    const int64_t Y = static_cast<int64_t>(y) + gScreen.viewY;
    if (!gScreen.backMapping || X < 0 || X >= gScreen.width || Y < 0 || Y >= gScreen.height) return nullptr;
    return gScreen.backMapping + Y * gScreen.width + X;
}

}  // namespace

void OpenGLRainbows::PutPixel(float x, float y, uint32_t colour) {
    if (uint16_t* p = ScreenPixel(PixelOf(x), PixelOf(y))) gScreen.pixelWriter(p, ColourToRgb565(colour));
}

uint32_t OpenGLRainbows::ReadPixel(int32_t x, int32_t y) const {
    return Rgb565ToColour(gScreen.ReadRawPixel(x, y));
}

void OpenGLRainbows::DrawLineSegment(float x1, float y1, float x2, float y2, uint32_t colour) {
    gScreen.PlotLine(PixelOf(x1), PixelOf(y1), PixelOf(x2), PixelOf(y2), ColourToRgb565(colour));
}

void OpenGLRainbows::FillRectangle(float x, float y, float width, float height, uint32_t colour) {
    // A negative size grows the rectangle to the left (or up) of x, x itself included.
    if (width < 0) {
        x += width + 1;
        width = -width;
    }
    if (height < 0) {
        y += height + 1;
        height = -height;
    }
    gScreen.FillRect(PixelOf(x), PixelOf(y), PixelOf(width), PixelOf(height), ColourToRgb565(colour));
}

void OpenGLRainbows::DrawSpriteToRect(int32_t slot, float x, float y, float width, float height) {
    if (!IsSpriteSlot(slot)) return;
    sprites[slot].DrawStretched(PixelOf(x), PixelOf(y), PixelOf(x + width), PixelOf(y + height));
}

void OpenGLRainbows::CopyScreenToVirtualScreen(int32_t n) {
    if (!IsVirtualScreen(n)) return;
    virtualScreens[n].GrabFromScreen(0, 0, screenWidth, screenHeight, transparentColour);
}
