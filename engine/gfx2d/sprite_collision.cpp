// The pixel-exact sprite-overlap test the game's rules rely on: a box test, then a search for a
// screen position where both images have a pixel that is not their colour key, in a
// coarse-to-fine order (every other column and row first) so that large opaque overlaps are
// found after a few probes. A first image without key pixels counts as wholly opaque. Images
// without pixels (empty slots, grabs wholly outside the draw area) never overlap anything, and
// positions outside an image (frames that lie beyond it) are transparent.
#include <algorithm>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/sprite_frames.h"

namespace {

struct Placed {
    const SpriteImage& image;
    int64_t x, y;  // screen position of the image's pixel (0, 0)
};

// Screen rectangle [left, right) x [top, bottom), 64-bit so no sum of a position and a size
// can overflow.
struct Span {
    int64_t left, right, top, bottom;
};

// Cuts the rectangle to where the image has pixels; positions outside it cannot hit.
Span ClipTo(Span r, const Placed& p) {
    r.left = std::max(r.left, p.x);
    r.right = std::min(r.right, p.x + p.image.width);
    r.top = std::max(r.top, p.y);
    r.bottom = std::min(r.bottom, p.y + p.image.height);
    return r;
}

bool Solid(const Placed& p, int64_t x, int64_t y) {
    const SpriteImage& s = p.image;
    return s.pixels[(y - p.y) * s.width + (x - p.x)] != s.colourKey;
}

// The four passes (even columns, even rows), (even, odd), (odd, even), (odd, odd), parity
// counted from the rectangle's own left and top; each pass column by column, top down.
template <typename Hit>
bool Scan(const Span& whole, const Span& clipped, Hit hit) {
    for (int px = 0; px < 2; ++px) {
        for (int py = 0; py < 2; ++py) {
            int64_t x0 = whole.left + px;
            if (x0 < clipped.left) x0 += (clipped.left - x0 + 1) / 2 * 2;
            int64_t y0 = whole.top + py;
            if (y0 < clipped.top) y0 += (clipped.top - y0 + 1) / 2 * 2;
            for (int64_t x = x0; x < clipped.right; x += 2) {
                for (int64_t y = y0; y < clipped.bottom; y += 2) {
                    if (hit(x, y)) return true;
                }
            }
        }
    }
    return false;
}

int Overlap(const Placed& a, const Placed& b, const Span& r) {
    if (!a.image.pixels || !b.image.pixels) return 0;
    if (!a.image.hasKeyPixels) {
        if (!b.image.hasKeyPixels) return 1;
        const Span c = ClipTo(r, b);
        return Scan(r, c, [&](int64_t x, int64_t y) { return Solid(b, x, y); }) ? 1 : 0;
    }
    const Span c = ClipTo(ClipTo(r, a), b);
    return Scan(r, c, [&](int64_t x, int64_t y) { return Solid(a, x, y) && Solid(b, x, y); }) ? 1 : 0;
}

// The box test with the given sizes, then the pixel test; pixel positions of each image are
// shifted by its frame corner.
int BoxThenPixels(const SpriteImage& a, int64_t ax, int64_t ay, int64_t aw, int64_t ah, int64_t afx, int64_t afy,
                  const SpriteImage& b, int64_t bx, int64_t by, int64_t bw, int64_t bh, int64_t bfx, int64_t bfy) {
    if (!a.pixels || !b.pixels) return 0;
    const int64_t right = std::min(bx + bw, ax + aw), left = std::max(ax, bx);
    if (right < left) return 0;
    const int64_t bottom = std::min(by + bh, ay + ah), top = std::max(ay, by);
    if (bottom < top) return 0;
    return Overlap({a, ax - afx, ay - afy}, {b, bx - bfx, by - bfy}, {left, right, top, bottom});
}

}  // namespace

int SpriteImage::PixelsOverlap(int32_t ax, int32_t ay, const SpriteImage& other, int32_t bx, int32_t by,
                               int32_t left, int32_t right, int32_t top, int32_t bottom) const {
    return Overlap({*this, ax, ay}, {other, bx, by}, {left, right, top, bottom});
}

int SpriteImage::CollidesWith(int32_t ax, int32_t ay, const SpriteImage& other, int32_t bx, int32_t by) const {
    return BoxThenPixels(*this, ax, ay, width, height, 0, 0, other, bx, by, other.width, other.height, 0, 0);
}

int SpriteImage::FrameCollidesWith(int32_t ax, int32_t ay, const FrameRect& frameA, const SpriteImage& other,
                                   int32_t bx, int32_t by, const FrameRect& frameB) const {
    return BoxThenPixels(*this, ax, ay, frameA.width, frameA.height, frameA.x, frameA.y, other, bx, by,
                         frameB.width, frameB.height, frameB.x, frameB.y);
}

int OpenGLRainbows::SpritesOverlap(int32_t a, int32_t b, int32_t ax, int32_t ay, int32_t bx, int32_t by) const {
    if (!IsSpriteSlot(a) || !IsSpriteSlot(b)) return 0;
    return sprites[a].CollidesWith(ax, ay, sprites[b], bx, by);
}

namespace {

// The frame rectangle of a slot for the overlap test: the frame's corner and size, or the whole
// image when the slot has no frame size. False when the frame does not exist.
bool CollisionFrame(const SpriteInfo& info, int32_t frame, SpriteImage::FrameRect* rect) {
    if (info.frameWidth <= 0) {
        *rect = {0, 0, info.imageWidth, info.imageHeight};
        return true;
    }
    rect->width = info.frameWidth;
    rect->height = info.frameHeight;
    return FrameCorner(info, frame, &rect->x, &rect->y);
}

}  // namespace

int OpenGLRainbows::SpriteFramesOverlap(int32_t a, int32_t frameA, int32_t ax, int32_t ay, int32_t b,
                                        int32_t frameB, int32_t bx, int32_t by) const {
    if (!IsSpriteSlot(a) || !IsSpriteSlot(b)) return 0;
    SpriteImage::FrameRect ra, rb;
    if (!CollisionFrame(spriteInfo[a], frameA, &ra) || !CollisionFrame(spriteInfo[b], frameB, &rb)) return 0;
    return sprites[a].FrameCollidesWith(ax, ay, ra, sprites[b], bx, by, rb);
}
