// Rotated and zoomed sprites: the image is turned into a square copy about its centre in 16.16
// fixed point with a polynomial sine (no floating point or division per pixel), then drawn
// one-to-one or stretched so that it stays centred on the unrotated sprite. The zoomed form
// samples the source straight through both mappings instead of building the square first.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <vector>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/sprite_frames.h"
#include "engine/screen/screen_surface.h"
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

namespace {

// The rotation of an image into a square of `side` pixels: out pixel (j, i) reads the source at
// x = cx + ((dx C) >> 16) - ((dy S) >> 16), y = cy + ((dx S) >> 16) + ((dy C) >> 16) with
// dx = j - half, dy = i - half. The dx and dy terms are separate, so a row's or a column's share
// is computed once.
struct Rotation {
    int64_t S, C;
    int32_t side, half, cx, cy;

    Rotation(const SpriteImage& image, float angle) {
        angle = ReduceAngle(angle);
        S = static_cast<int32_t>(65536.0f * ApproxSine(angle));
        C = static_cast<int32_t>(65536.0f * ApproxSine(angle + 90.0f));
        side = (image.width > image.height ? image.width : image.height) * 142 / 100;
        half = side >> 1;
        cx = image.width / 2;
        cy = image.height / 2;
    }
    // Source position of out row i's column 0, and the column terms of out column j.
    int64_t RowX(int32_t i) const { return cx - (((i - half) * S) >> 16); }
    int64_t RowY(int32_t i) const { return cy + (((i - half) * C) >> 16); }
    int64_t ColumnX(int32_t j) const { return ((j - half) * C) >> 16; }
    int64_t ColumnY(int32_t j) const { return ((j - half) * S) >> 16; }
};

// Column terms of every out column, kept between calls (main thread only).
std::vector<int64_t> gColumnX, gColumnY;

template <typename OutColumn>
void FillColumnTerms(const Rotation& r, int32_t count, OutColumn outColumn) {
    gColumnX.resize(static_cast<size_t>(count));
    gColumnY.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        const int32_t j = outColumn(k);
        gColumnX[k] = r.ColumnX(j);
        gColumnY[k] = r.ColumnY(j);
    }
}

// The columns [first, last) of a row whose source position lies inside the image. The column
// terms are monotone, so on each axis, and on both together, the inside part is one run: it is
// found by stepping in from both ends over the outside columns only.
struct Run {
    int32_t first, last;
};

Run InsideRun(int64_t rowX, int64_t rowY, int64_t width, int64_t height) {
    const int32_t n = static_cast<int32_t>(gColumnX.size());
    auto inside = [&](int32_t k) {
        return static_cast<uint64_t>(rowX + gColumnX[k]) < static_cast<uint64_t>(width) &&
               static_cast<uint64_t>(rowY + gColumnY[k]) < static_cast<uint64_t>(height);
    };
    Run run = {0, n};
    while (run.first < n && !inside(run.first)) ++run.first;
    while (run.last > run.first && !inside(run.last - 1)) --run.last;
    return run;
}

}  // namespace

void SpriteImage::MakeRotated(float angle, SpriteImage& out) const {
    out.Free();
    if (!pixels) return;  // an empty slot, or a grab that lay wholly outside the draw area
    const Rotation r(*this, angle);
    const int32_t side = r.side;
    if (side == 0) return;
    // Counted in 64 bits: a square whose bytes pass 32 bits cannot be held (upper memory is 32 MB)
    // and must not wrap round to a small allocation.
    const uint64_t bytes = uint64_t(side) * uint64_t(side) * 2u;
    if (bytes > UINT32_MAX) return;
    out.pixels = static_cast<uint16_t*>(UpperMalloc(static_cast<uint32_t>(bytes)));
    out.rowFlags = static_cast<uint8_t*>(UpperMalloc(static_cast<uint32_t>(side)));
    if (!out.pixels || !out.rowFlags) {
        out.Free();
        return;
    }
    out.width = out.height = side;
    out.colourKey = colourKey;
    FillColumnTerms(r, side, [](int32_t j) { return j; });
    uint16_t* dest = out.pixels;
    for (int32_t i = 0; i < side; ++i) {
        const int64_t rowX = r.RowX(i), rowY = r.RowY(i);
        const Run run = InsideRun(rowX, rowY, width, height);
        uint8_t flag = run.first > 0 || run.last < side;
        std::fill(dest, dest + run.first, colourKey);
        for (int32_t j = run.first; j < run.last; ++j) {
            const uint16_t p = pixels[(rowY + gColumnY[j]) * width + rowX + gColumnX[j]];
            dest[j] = p;
            flag |= p == colourKey;
        }
        std::fill(dest + run.last, dest + side, colourKey);
        dest += side;
        out.rowFlags[i] = flag;
        out.hasKeyPixels |= flag;
    }
}

namespace {

// SpriteImage::DrawStretched of the rotated square between two corners, without building the
// square: each destination pixel reads the source pixel the square would hold there. Same
// clipping, sampling and writes as the stretched copy (key pixels, and so every position
// outside the source, are skipped).
template <bool kBlend>
void DrawRotatedStretched(const SpriteImage& image, const Rotation& r, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2) {
    StretchedArea area;
    if (!ClipStretchedArea(x1, y1, x2, y2, area)) return;
    const int32_t left = area.left, top = area.top, skipX = area.skipX, columns = area.columns;
    const int32_t skipY = area.skipY, rowEnd = area.rowEnd;
    const int64_t stepX = area.stepX, stepY = area.stepY;
    const int64_t side = r.side;
    FillColumnTerms(r, columns, [&](int32_t k) {
        return static_cast<int32_t>((stepX * ((skipX + k) * side)) >> 16);
    });
    const uint16_t key = image.colourKey;
    for (int32_t i = skipY; i < rowEnd; ++i) {
        const int32_t outRow = static_cast<int32_t>((stepY * (i * side)) >> 16);
        const int64_t rowX = r.RowX(outRow), rowY = r.RowY(outRow);
        uint16_t* dest = gScreen.backMapping + (static_cast<ptrdiff_t>(gScreen.viewY) + top + i) * gScreen.width +
                         gScreen.viewX + left + skipX;
        const Run run = InsideRun(rowX, rowY, image.width, image.height);
        for (int32_t k = run.first; k < run.last; ++k) {
            const uint16_t p = image.pixels[(rowY + gColumnY[k]) * image.width + rowX + gColumnX[k]];
            if (p == key) continue;
            if (kBlend) {
                gScreen.pixelWriter(dest + k, p);
            } else {
                dest[k] = p;
            }
        }
    }
}

}  // namespace

void OpenGLRainbows::DrawSpriteRotatedScaled(int32_t slot, float x, float y, float angle, float zoom) {
    if (!IsSpriteSlot(slot)) return;
    const SpriteImage& image = sprites[slot];
    if (!image.pixels) return;
    const int32_t w = spriteInfo[slot].imageWidth, h = spriteInfo[slot].imageHeight;
    if (zoom == 1.0f) {
        // One-to-one: the turned square goes to the blitter like any image.
        SpriteImage turned;
        image.MakeRotated(angle, turned);
        if (!turned.pixels) return;
        const int32_t side = turned.width;
        turned.DrawRegion(PixelOf(x) - (side - w) / 2, PixelOf(y) - (side - h) / 2, 0, 0, side, side);
        return;
    }
    const Rotation r(image, angle);
    if (r.side == 0) return;
    const float zw = std::fabs(zoom * static_cast<float>(r.side));
    const float zh = zw;
    const int32_t x1 = PixelOf((zw - static_cast<float>(w)) * -0.5f + x);
    const int32_t y1 = PixelOf((zh - static_cast<float>(h)) * -0.5f + y);
    // The far corner in 64 bits, held within 32 (only a corner far off the screen is held).
    auto corner = [](int32_t a, float size) {
        return static_cast<int32_t>(std::min<int64_t>(int64_t{a} + PixelOf(size), INT32_MAX));
    };
    const int32_t x2 = corner(x1, zw), y2 = corner(y1, zh);
    if (gScreen.blendLevel != 0) {
        DrawRotatedStretched<true>(image, r, x1, y1, x2, y2);
    } else {
        DrawRotatedStretched<false>(image, r, x1, y1, x2, y2);
    }
}
