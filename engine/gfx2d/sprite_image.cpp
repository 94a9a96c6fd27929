// Building, releasing and drawing SpriteImage. Blend level 0 draws with one blitter copy (keyed
// when the image has key pixels); any other level writes each pixel through the surface's
// current pixel writer, skipping key pixels on flagged rows.
#include "engine/gfx2d/sprite_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/gfx2d/decoded_image.h"
#include "engine/screen/screen_surface.h"
#include "engine/screen/upper_memory.h"
#include "platform/vgp2x/hardware.h"

namespace {

// Row stride is the screen width in pixels; the row offset is widened to ptrdiff_t so y times
// width is not formed in 32 bits.
uint16_t* BackBufferPixel(int32_t x, int32_t y) {
    return gScreen.backMapping + x + static_cast<ptrdiff_t>(y) * gScreen.width;
}

}  // namespace

// colourKey is left as it was; only the size, both buffers and the key flag are reset.
void SpriteImage::Free() {
    width = 0;
    height = 0;
    if (pixels) UpperFree(pixels);
    if (rowFlags) UpperFree(rowFlags);
    pixels = nullptr;
    rowFlags = nullptr;
    hasKeyPixels = 0;
}

// The key is converted before Free, which does not touch colourKey. A caller's rect is clamped in
// place on its right and bottom edges, but its left and top are only clamped locally. Edges are
// inclusive: rect {-3, 5, 0, 9} reads columns 0..5, giving width 6.
void SpriteImage::LoadFromImage(const DecodedImage& image, uint32_t colour, ImageRect* rect) {
    uint16_t key = ColourToRgb565(colour);
    Free();
    ImageRect whole = {0, image.width - 1, 0, image.height - 1};
    ImageRect& r = rect ? *rect : whole;
    if (r.bottom >= image.height) r.bottom = image.height - 1;
    if (r.right >= image.width) r.right = image.width - 1;
    // Edges outside the picture on the other side are not ours to read: keep inside it.
    const int32_t left = std::max(r.left, 0);
    const int32_t top = std::max(r.top, 0);
    if (left > r.right || top > r.bottom || !image.pixels) return;

    const int32_t w = r.right - left + 1;
    const int32_t h = r.bottom - top + 1;
    // Width times height times two bytes, one 5-6-5 pixel each, in upper memory so the blitter can
    // read it by physical address.
    pixels = static_cast<uint16_t*>(UpperMalloc(static_cast<uint32_t>(w) * h * 2));
    rowFlags = static_cast<uint8_t*>(UpperMalloc(static_cast<uint32_t>(h)));
    if (!pixels || !rowFlags) {
        std::puts("Out of memory");
        Free();
        return;
    }
    width = w;
    height = h;
    uint16_t* out = pixels;
    for (int32_t y = 0; y < h; ++y) {
        rowFlags[y] = 0;
        const uint8_t* src = image.PixelAt(left, top + y);
        for (int32_t x = 0; x < w; ++x, src += 4) {
            // Alpha 0 makes a key pixel; any other alpha is dropped and the colour kept. For
            // example, (255, 128, 0) becomes (31 << 11) | (32 << 5) | 0 = 0xFC00.
            if (src[3] != 0) {
                *out++ = static_cast<uint16_t>(((src[0] >> 3) << 11) | ((src[1] >> 2) << 5) | (src[2] >> 3));
            } else {
                *out++ = key;
                rowFlags[y] = 1;
                hasKeyPixels = 1;
            }
        }
    }
    // An image without key pixels stores 0xFFFF as its key.
    if (!hasKeyPixels) key = 0xFFFF;
    colourKey = key;
}

int SpriteImage::LoadFile(const char* name, int32_t key, ImageRect* rect) {
    Free();
    DecodedImage image;
    if (!DecodeImageFile(image, name, key)) return 0;
    LoadFromImage(image, static_cast<uint32_t>(key), rect);
    // Decoding can succeed while the conversion yields nothing (an empty rect, or out of memory),
    // so success is judged by the pixels.
    return pixels ? 1 : 0;
}

void SpriteImage::DrawRegion(int32_t x, int32_t y, int32_t sourceLeft, int32_t sourceTop, int32_t sourceRight,
                             int32_t sourceBottom) const {
    // The source rectangle is half-open, [sourceLeft, sourceRight) x [sourceTop, sourceBottom). dx
    // and dy map source columns and rows to viewport coordinates.
    if (!pixels) return;
    // Clipped in 64 bits: no position or source edge given as 32-bit values can overflow here.
    int64_t left = sourceLeft, top = sourceTop;
    int64_t right = std::min(sourceRight, width), bottom = std::min(sourceBottom, height);
    const int64_t dx = int64_t{x} - left;
    const int64_t dy = int64_t{y} - top;
    // A destination left of the viewport moves the source start so the first drawn column lands on
    // 0. For example, x = -5 and sourceLeft = 2 give dx = -7 and left = 7, and 7 + dx = 0.
    if (x < 0) left = -dx;
    if (right + dx > gScreen.viewW) right = gScreen.viewW - dx;
    if (y < 0) top = -dy;
    if (bottom + dy > gScreen.viewH) bottom = gScreen.viewH - dy;
    // A source rectangle starting before the image (never asked for by the engine) is cut too.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    if (right - left <= 0 || bottom - top <= 0) return;
    // Now inside the image, and the destination inside the viewport.
    const int32_t sx0 = static_cast<int32_t>(left), sy0 = static_cast<int32_t>(top);
    const int32_t sx1 = static_cast<int32_t>(right), sy1 = static_cast<int32_t>(bottom);
    const int32_t w = sx1 - sx0;
    const int32_t h = sy1 - sy0;
    const int32_t destX = static_cast<int32_t>(left + dx + gScreen.viewX);
    const int32_t destY = static_cast<int32_t>(top + dy + gScreen.viewY);

    // Level 0 hands the whole rectangle to the blitter, with a source stride of width * 2 bytes.
    // The keyed copy is used only when the image has key pixels.
    if (gScreen.blendLevel == 0) {
        const int32_t phys = static_cast<int32_t>(GetUpperPhysAddr(pixels));
        if (hasKeyPixels) {
            BlitterCopyKeyedToBackBuffer(phys, sx0, sy0, width * 2, destX, destY, w, h, colourKey);
        } else {
            BlitterCopyToBackBuffer(phys, sx0, sy0, width * 2, destX, destY, w, h);
        }
        return;
    }
    for (int32_t r = sy0; r < sy1; ++r) {
        const uint16_t* src = pixels + static_cast<ptrdiff_t>(r) * width;
        uint16_t* dest = BackBufferPixel(destX, destY + (r - sy0));
        // Rows whose flag is clear hold no key pixels, so their per-pixel compare is skipped.
        const bool skipKey = rowFlags[r] && hasKeyPixels;
        for (int32_t c = sx0; c < sx1; ++c, ++dest) {
            if (skipKey && src[c] == colourKey) continue;
            gScreen.pixelWriter(dest, src[c]);
        }
    }
}

// The corners may come in either order. A zero height is refused here. A zero width always leaves
// columns at or below 0, so it is refused before the divisions below. skipX and skipY count
// clipped columns and rows from the left and top. rowEnd is relative to top.
bool ClipStretchedArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, StretchedArea& area) {
    const int32_t left = std::min(x1, x2), right = std::max(x1, x2);
    const int32_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (bottom == top) return false;
    const int32_t skipX = left < 0 ? -left : 0;
    const int32_t columns = (right > gScreen.viewW ? gScreen.viewW - left : right - left) - skipX;
    const int32_t skipY = top < 0 ? -top : 0;
    const int32_t rowEnd = bottom > gScreen.viewH ? gScreen.viewH - top : bottom - top;
    if (columns <= 0 || rowEnd - skipY <= 0) return false;
    area.left = left;
    area.top = top;
    area.skipX = skipX;
    area.columns = columns;
    area.skipY = skipY;
    area.rowEnd = rowEnd;
    // The steps are 16.16 fixed-point fractions of the destination size. The source index is step
    // * j * size >> 16. For example, 32 source columns drawn over 64 give stepX 1024, and j = 10
    // gives 1024 * 10 * 32 >> 16 = 5.
    area.stepX = 65536 / (static_cast<int64_t>(right) - left);
    area.stepY = 65536 / (static_cast<int64_t>(bottom) - top);
    return true;
}

void SpriteImage::DrawStretched(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    if (!pixels) return;
    StretchedArea area;
    if (!ClipStretchedArea(x1, y1, x2, y2, area)) return;
    const int32_t left = area.left, top = area.top, skipX = area.skipX, columns = area.columns;
    const int32_t skipY = area.skipY, rowEnd = area.rowEnd;
    const int64_t stepX = area.stepX, stepY = area.stepY;
    for (int32_t i = skipY; i < rowEnd; ++i) {
        // 64-bit products: the source index stays inside the image for any size.
        const int64_t sourceRow = (stepY * (static_cast<int64_t>(i) * height)) >> 16;
        const uint16_t* src = pixels + sourceRow * width;
        uint16_t* dest = BackBufferPixel(gScreen.viewX + left + skipX, gScreen.viewY + top + i);
        for (int32_t j = skipX; j < skipX + columns; ++j, ++dest) {
            const uint16_t p = src[(stepX * (static_cast<int64_t>(j) * width)) >> 16];
            // With blending, pixels equal to colourKey are always skipped. Without it, they are
            // skipped only when the image has key pixels.
            if (gScreen.blendLevel != 0) {
                if (p != colourKey) gScreen.pixelWriter(dest, p);
            } else if (!hasKeyPixels || p != colourKey) {
                *dest = p;
            }
        }
    }
}

// This ignores the key, the viewport and the draw origin. It copies from the buffer's corner, cut
// to the hardware frame size.
void SpriteImage::BlitToBackBuffer() const {
    if (!pixels) return;
    BlitterCopyToBackBuffer(static_cast<int32_t>(GetUpperPhysAddr(pixels)), 0, 0, width * 2, 0, 0, std::min(width, int32_t(vgp2x::kFrameWidth)),
                            std::min(height, int32_t(vgp2x::kFrameHeight)));
}

// This makes a deep copy in upper memory. Row flags are copied only when the source has them. On a
// failed allocation, this image ends up empty.
void SpriteImage::CopyFrom(const SpriteImage& other) {
    if (&other == this) return;
    Free();
    if (!other.pixels) return;
    const uint32_t bytes = static_cast<uint32_t>(other.width) * other.height * 2;
    pixels = static_cast<uint16_t*>(UpperMalloc(bytes));
    if (other.rowFlags) rowFlags = static_cast<uint8_t*>(UpperMalloc(static_cast<uint32_t>(other.height)));
    if (!pixels || (other.rowFlags && !rowFlags)) {
        std::puts("Out of memory");
        Free();
        return;
    }
    std::memcpy(pixels, other.pixels, bytes);
    if (rowFlags) std::memcpy(rowFlags, other.rowFlags, other.height);
    width = other.width;
    height = other.height;
    colourKey = other.colourKey;
    hasKeyPixels = other.hasKeyPixels;
}

void SpriteImage::Transpose() {
    if (!pixels) return;
    // The new image has one row per old column, so the flags are sized by the old width.
    uint16_t* turned = static_cast<uint16_t*>(UpperMalloc(static_cast<uint32_t>(width) * height * 2));
    uint8_t* flags = static_cast<uint8_t*>(UpperMalloc(static_cast<uint32_t>(width)));
    if (!turned || !flags) {
        std::puts("Out of memory");
        if (turned) UpperFree(turned);
        if (flags) UpperFree(flags);
        Free();
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        // Pixel (x, y) moves to row x, column y of an image height pixels wide.
        for (int32_t x = 0; x < width; ++x) turned[x * height + y] = pixels[y * width + x];
    }
    // The old row flags describe the old rows; flag every new row when any pixel is a key.
    std::memset(flags, hasKeyPixels, width);
    UpperFree(pixels);
    if (rowFlags) UpperFree(rowFlags);
    pixels = turned;
    rowFlags = flags;
    std::swap(width, height);
}

// This builds a 14 x 14 picture with full alpha, so it has no key pixels and its key becomes
// 0xFFFF. The background converts to 0x001F and the marked pixels to 0xFFFF.
void SpriteImage::MakePlaceholder() {
    DecodedImage image;
    if (!image.Resize(14, 14)) return;
    for (int32_t y = 0; y < 14; ++y) {
        for (int32_t x = 0; x < 14; ++x) {
            uint8_t* p = image.PixelAt(x, y);
            // Rows 4 to 9 mark x == y and two pixels along the other diagonal. For example, row 4
            // marks columns 4, 10 and 11.
            const bool cross = y >= 4 && y <= 9 && (x == y || x == 14 - y || x == 15 - y);
            p[0] = p[1] = cross ? 255 : 0;
            p[2] = 255;
            p[3] = 255;
        }
    }
    LoadFromImage(image, 0xFFFFFFFFu, nullptr);
}
