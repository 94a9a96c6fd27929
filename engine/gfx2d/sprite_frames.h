// Where an animation frame lies in a sprite slot: slots with a frame size are a grid of frames
// read row by row, as many to a row as fit in the image width. Shared by the frame drawing,
// the frame quads and the frame overlap test. Also the one float-to-pixel truncation of the
// 2D layer, which clamps instead of leaving out-of-range floats undefined.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/gfx2d/opengl_rainbows.h"
#include "platform/host/integer_convert.h"

// Top-left corner of frame `frame` of a slot: false when the slot has no frame size, no frame
// fits in a row (frame wider than the image), the frame number is negative or its corner lies
// beyond 32 bits.
inline bool FrameCorner(const SpriteInfo& info, int32_t frame, int32_t* x, int32_t* y) {
    const int32_t fw = info.frameWidth;
    const int32_t fh = info.frameHeight;
    if (fw <= 0 || fh <= 0 || frame < 0) return false;
    const int32_t perRow = info.imageWidth / fw;
    if (perRow <= 0) return false;
    // The row's corner in 64 bits: a frame whose corner lies past 32 bits is none (it would
    // otherwise wrap round onto a frame of the image).
    const int64_t row = int64_t{frame / perRow} * fh;
    if (row > INT32_MAX - fh) return false;
    *x = (frame % perRow) * fw;
    *y = static_cast<int32_t>(row);
    return true;
}

// A float coordinate truncated toward zero to a pixel, held within +-2^30 so that a position
// plus a size or a viewport origin stays inside 32 bits (everything that far out is off-screen).
inline int32_t PixelOf(float v) {
    constexpr int32_t kLimit = 1 << 30;
    const int32_t p = ToInt32(static_cast<double>(v));
    return p > kLimit ? kLimit : (p < -kLimit ? -kLimit : p);
}
