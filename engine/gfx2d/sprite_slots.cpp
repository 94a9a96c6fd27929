// What the 2D device does with a sprite slot besides loading, saving and transformed drawing:
// animation frame sizes and one-to-one frame drawing, the slot's size, and grabbing a rectangle
// of the back buffer into a slot or any image. Leans on SpriteImage and the screen surface.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/sprite_frames.h"
#include "engine/screen/screen_surface.h"
#include "engine/screen/upper_memory.h"

namespace {

// The largest grab that upper memory (32 MB) could hold at two bytes a pixel.
constexpr int64_t kMaxGrabPixels = 16 * 1024 * 1024;

}  // namespace

void OpenGLRainbows::SetSpriteFrameSize(int32_t slot, int32_t frameWidth, int32_t frameHeight) {
    if (!IsSpriteSlot(slot)) return;
    spriteInfo[slot].frameWidth = ToInt16Wrap(frameWidth);
    spriteInfo[slot].frameHeight = ToInt16Wrap(frameHeight);
}

void OpenGLRainbows::DrawSpriteFrame(int32_t slot, int32_t frame, float x, float y) {
    if (!IsSpriteSlot(slot)) return;
    const SpriteInfo& info = spriteInfo[slot];
    int32_t fx = 0, fy = 0;
    if (!FrameCorner(info, frame, &fx, &fy)) return;
    sprites[slot].DrawRegion(PixelOf(x), PixelOf(y), fx, fy, fx + info.frameWidth, fy + info.frameHeight);
}

void OpenGLRainbows::GetSpriteDims(int32_t slot, int32_t* width, int32_t* height) const {
    *width = IsSpriteSlot(slot) ? sprites[slot].width : 0;
    *height = IsSpriteSlot(slot) ? sprites[slot].height : 0;
}

int OpenGLRainbows::CopyScreenToSprite(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!IsSpriteSlot(slot)) return 0;
    sprites[slot].GrabFromScreen(x, y, WrapAdd(x, w), WrapAdd(y, h), transparentColour);
    SpriteInfo& info = spriteInfo[slot];
    info.textureWidth = info.imageWidth = ToInt16Wrap(w);
    info.textureHeight = info.imageHeight = ToInt16Wrap(h);
    return 1;
}

void SpriteImage::GrabFromScreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    Free();
    const int64_t w = std::llabs(static_cast<int64_t>(x2) - x1);
    const int64_t h = std::llabs(static_cast<int64_t>(y2) - y1);
    // Each side on its own first: two sides near 2^32 would overflow their product.
    if (w > kMaxGrabPixels || h > kMaxGrabPixels || w * h > kMaxGrabPixels) {
        std::puts("Out of memory");
        return;
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    const int64_t viewW = gScreen.viewW, viewH = gScreen.viewH;
    // Wholly outside the viewport: the image keeps its size but has no pixels, so it draws
    // nothing and never collides.
    if (x1 + w < 0 || x1 >= viewW || y1 + h < 0 || y1 >= viewH) return;
    if (w == 0 || h == 0) {
        // Upper memory hands out nothing for 0 bytes: the grab fails like any failed allocation.
        std::puts("Out of memory");
        Free();
        return;
    }

    const int64_t sx = x1 < 0 ? -static_cast<int64_t>(x1) : 0;
    const int64_t ex = w < viewW - x1 ? w : viewW - x1;
    const int64_t sy = y1 < 0 ? -static_cast<int64_t>(y1) : 0;
    const int64_t ey = h < viewH - y1 ? h : viewH - y1;
    const bool partial = ex - sx < w || ey - sy < h;

    uint16_t key = ColourToRgb565(colour);
    pixels = static_cast<uint16_t*>(UpperMalloc(static_cast<uint32_t>(w * h * 2)));
    rowFlags = static_cast<uint8_t*>(UpperMalloc(static_cast<uint32_t>(h)));
    if (!pixels || !rowFlags) {
        std::puts("Out of memory");
        Free();
        return;
    }
    if (partial) {
        for (int64_t i = 0; i < w * h; ++i) pixels[i] = key;
    }
    std::memset(rowFlags, partial ? 1 : 0, static_cast<size_t>(h));
    hasKeyPixels = partial ? 1 : 0;

    for (int64_t i = sy; i < ey; ++i) {
        const uint16_t* src = gScreen.backMapping + (gScreen.viewY + y1 + i) * gScreen.width + gScreen.viewX + x1;
        uint16_t* dest = pixels + i * w;
        for (int64_t j = sx; j < ex; ++j) {
            const uint16_t p = src[j];
            dest[j] = p;
            if (p == key) {
                rowFlags[i] = 1;
                hasKeyPixels = 1;
            }
        }
    }
    if (!hasKeyPixels) key = 0xFFFF;
    colourKey = key;
}

void SpriteImage::GrabWholeScreen() {
    Free();
    const uint32_t w = static_cast<uint32_t>(gScreen.width), h = static_cast<uint32_t>(gScreen.height);
    if (w == 0 || h == 0 || !gScreen.backMapping) return;
    pixels = static_cast<uint16_t*>(UpperMalloc(w * h * 2));
    rowFlags = static_cast<uint8_t*>(UpperMalloc(h));
    if (!pixels || !rowFlags) {
        std::puts("Out of memory");
        Free();
        return;
    }
    std::memset(rowFlags, 0, h);
    std::memcpy(pixels, gScreen.backMapping, static_cast<size_t>(w) * h * 2);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    hasKeyPixels = 0;
}
