// Small pieces shared by the drawer templates: the line-skip test, the texture-less copy of a
// vertex, and the pixel index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/integer_convert.h"
#include "raster/raster_vertex.h"

namespace swr {

inline bool RowSkipped(int32_t y, int32_t offset, int32_t mask) {
    return (WrapAdd(y, offset) & mask) != 0;
}

// The vertex with its u and v removed, the other varyings moved down two slots: what a texture
// variant draws when no usable texture is bound.
inline RasterVertex WithoutTextureCoordinates(const RasterVertex& v) {
    RasterVertex copy = v;
    for (int k = 0; k < 6; ++k) copy.varyings[k] = v.varyings[k + 2];
    copy.varyings[6] = 0;
    copy.varyings[7] = 0;
    return copy;
}

inline ptrdiff_t PixelIndex(int32_t x, int32_t y, int32_t pitch) {
    return static_cast<ptrdiff_t>(y) * pitch + x;
}

}  // namespace swr
