// Rotated and zoomed sprites: the image is turned into a square copy about its centre in 16.16
// fixed point with a polynomial sine (no floating point or division per pixel), then drawn
// one-to-one or stretched so that it stays centred on the unrotated sprite.
#include <cmath>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/sprite_frames.h"
#include "engine/screen/upper_memory.h"

namespace {

// Single-precision sine of an angle in degrees by the parabola approximation with its
// correction term; the angle is brought into -180..180 first.
float ApproxSine(float a) {
    while (a > 360.0f) a -= 360.0f;
    while (a < 0.0f) a += 360.0f;
    if (a > 180.0f) a = 180.0f - a;
    const float x = a / 57.296f;
    float y = 1.2732446f * x - 0.40528795f * x * std::fabs(x);
    y = y + 0.225f * (y * std::fabs(y) - y);
    return y;
}

// An angle far beyond one turn would take the range reduction a very long time (or for ever
// where a float no longer changes by 360); reduce it exactly first.
float ReduceAngle(float angle) {
    if (!std::isfinite(angle)) return 0.0f;
    return std::fabs(angle) > 720.0f ? std::fmod(angle, 360.0f) : angle;
}

}  // namespace

void SpriteImage::MakeRotated(float angle, SpriteImage& out) const {
    out.Free();
    if (!pixels) return;  // an empty slot, or a grab that lay wholly outside the draw area
    const int32_t side = (width > height ? width : height) * 142 / 100;
    if (side == 0) return;
    out.pixels = static_cast<uint16_t*>(UpperMalloc(static_cast<uint32_t>(side) * side * 2));
    out.rowFlags = static_cast<uint8_t*>(UpperMalloc(static_cast<uint32_t>(side)));
    if (!out.pixels || !out.rowFlags) {
        out.Free();
        return;
    }
    out.width = out.height = side;
    out.colourKey = colourKey;
    angle = ReduceAngle(angle);
    const int64_t S = static_cast<int32_t>(65536.0f * ApproxSine(angle));
    const int64_t C = static_cast<int32_t>(65536.0f * ApproxSine(angle + 90.0f));
    const int32_t half = side >> 1;
    const int32_t cx = width / 2, cy = height / 2;
    uint16_t* dest = out.pixels;
    for (int32_t i = 0; i < side; ++i) {
        const int64_t dy = i - half;
        // Per row: the dy terms are fixed and the dx products step by C and S.
        const int64_t rowX = cx - ((dy * S) >> 16);
        const int64_t rowY = cy + ((dy * C) >> 16);
        int64_t dxC = -static_cast<int64_t>(half) * C;
        int64_t dxS = -static_cast<int64_t>(half) * S;
        uint8_t flag = 0;
        for (int32_t j = 0; j < side; ++j, dxC += C, dxS += S) {
            const int64_t sx = rowX + (dxC >> 16);
            const int64_t sy = rowY + (dxS >> 16);
            uint16_t p = colourKey;
            if (sx >= 0 && sx < width && sy >= 0 && sy < height) p = pixels[sy * width + sx];
            *dest++ = p;
            flag |= p == colourKey;
        }
        out.rowFlags[i] = flag;
        out.hasKeyPixels |= flag;
    }
}

void OpenGLRainbows::DrawSpriteRotatedScaled(int32_t slot, float x, float y, float angle, float zoom) {
    if (!IsSpriteSlot(slot)) return;
    SpriteImage turned;
    sprites[slot].MakeRotated(angle, turned);
    if (!turned.pixels) return;
    const int32_t side = turned.width;
    const int32_t w = spriteInfo[slot].imageWidth, h = spriteInfo[slot].imageHeight;
    if (zoom == 1.0f) {
        turned.DrawRegion(PixelOf(x) - (side - w) / 2, PixelOf(y) - (side - h) / 2, 0, 0, side, side);
        return;
    }
    const float zw = std::fabs(zoom * static_cast<float>(side));
    const float zh = zw;
    const int32_t x1 = PixelOf((zw - static_cast<float>(w)) * -0.5f + x);
    const int32_t y1 = PixelOf((zh - static_cast<float>(h)) * -0.5f + y);
    turned.DrawStretched(x1, y1, x1 + PixelOf(zw), y1 + PixelOf(zh));
}
