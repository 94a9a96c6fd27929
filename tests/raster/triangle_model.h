// Pieces of the independent triangle model that the differential tests share: exact edge
// crossings by 64-bit rational arithmetic, the vertex order and middle side, and the fragment
// stage restated from its formulas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster/raster_vertex.h"

namespace raster_test {

struct Bits {
    bool t, c, l, d;
    int varyings() const { return 2 * t + 3 * c + l; }
};

inline int64_t CeilDiv(int64_t n, int64_t d) {  // d > 0
    int64_t q = n / d;
    if (n % d != 0 && n > 0) ++q;
    return q;
}

inline int32_t FirstRowAtOrBelow(int32_t y) { return static_cast<int32_t>(CeilDiv(y, 16)); }

// First column whose sample point (16X, 16Y) lies on or right of the edge s -> t on row y.
inline int32_t EdgeColumn(const RasterVertex& s, const RasterVertex& t, int32_t y) {
    const int64_t dx = t.x - s.x, dy = t.y - s.y;
    return static_cast<int32_t>(CeilDiv(s.x * dy + dx * (16 * static_cast<int64_t>(y) - s.y), 16 * dy));
}

inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
inline int32_t S(uint32_t v) { return static_cast<int32_t>(v); }

struct ModelTarget {
    int width, height;
    std::vector<uint16_t>* colour;
    std::vector<uint16_t>* depth;
    const std::vector<uint16_t>* texels;
    int texW, texH;
    uint16_t key;
    bool keyOn;
    int32_t x0, y0, x1, y1;  // clip, already cut to the target
    int32_t skipOffset, skipMask;
};

inline uint32_t Clamp01(int32_t c) { return static_cast<uint32_t>(std::min(std::max(c, 0), 0x10000)); }

inline void ModelFragment(const ModelTarget& m, Bits bits, int x, int y, const std::vector<int32_t>& value) {
    const size_t i = static_cast<size_t>(y * m.width + x);
    size_t slot = 0;
    if (bits.d) {
        const uint16_t d = static_cast<uint16_t>(U(value[slot++]) >> 16);
        if ((*m.depth)[i] < d) return;
        (*m.depth)[i] = d;
    }
    uint32_t base[3] = {255, 255, 255};
    uint32_t texel = 0;
    if (bits.t) {
        const uint32_t fu = U(value[slot++]) & 0xFFFF, fv = U(value[slot++]) & 0xFFFF;
        const uint32_t col = (U(m.texW - 1) * fu) >> 16;
        const uint32_t row = U(m.texH - 1) - ((U(m.texH - 1) * fv) >> 16);
        texel = (*m.texels)[row * m.texW + col];
        if (m.keyOn && texel == m.key) return;
        base[0] = (texel >> 11) << 3;
        base[1] = ((texel >> 5) & 63) << 2;
        base[2] = (texel & 31) << 3;
    }
    uint32_t rgb[3] = {0, 0, 0};
    uint32_t colour[3] = {0x10000, 0x10000, 0x10000};
    if (bits.c)
        for (int k = 0; k < 3; ++k) colour[k] = Clamp01(value[slot++]);
    const uint32_t light = bits.l ? static_cast<uint32_t>(std::min(std::max(value[slot] >> 16, 0), 255)) : 0;
    const int fieldShift[3] = {3, 2, 3};  // 5, 6, 5 bits out of 8
    uint16_t out;
    if (bits.c) {
        for (int k = 0; k < 3; ++k) {
            rgb[k] = bits.l ? (light * ((colour[k] * base[k]) >> 16)) >> (8 + fieldShift[k])
                            : (colour[k] * base[k]) >> (16 + fieldShift[k]);
        }
        out = static_cast<uint16_t>((rgb[0] << 11) + (rgb[1] << 5) + rgb[2]);
    } else if (bits.t) {
        out = static_cast<uint16_t>(texel);
    } else if (bits.l) {
        const uint32_t s = light * 255;
        out = static_cast<uint16_t>(((s >> 11) << 11) + ((s >> 10) << 5) + (s >> 11));
    } else {
        out = 0xFFFF;
    }
    (*m.colour)[i] = out;
}

// Top, middle and bottom in the order the sort table gives for ties, and whether the middle
// vertex lies left of the long edge (decided geometrically).
struct SortedTriangle {
    const RasterVertex* top;
    const RasterVertex* middle;
    const RasterVertex* bottom;
    bool middleLeft;
};

inline SortedTriangle SortTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2) {
    const RasterVertex* order[3];
    const int32_t y0 = v0.y, y1 = v1.y, y2 = v2.y;
    if (y0 < y1 && y0 < y2) {
        order[0] = &v0;
        order[1] = y1 < y2 ? &v1 : &v2;
        order[2] = y1 < y2 ? &v2 : &v1;
    } else if (y0 < y1) {
        order[0] = &v2, order[1] = &v0, order[2] = &v1;
    } else if (y1 >= y2) {
        order[0] = &v2, order[1] = &v1, order[2] = &v0;
    } else {
        order[0] = &v1;
        order[1] = y0 < y2 ? &v0 : &v2;
        order[2] = y0 < y2 ? &v2 : &v0;
    }
    const RasterVertex &top = *order[0], &mid = *order[1], &bot = *order[2];
    const bool middleLeft = static_cast<int64_t>(mid.x - top.x) * (bot.y - top.y) <
                            static_cast<int64_t>(bot.x - top.x) * (mid.y - top.y);
    return {order[0], order[1], order[2], middleLeft};
}

// The edge that bounds row y on the left or on the right.
struct RowEdges {
    const RasterVertex* leftFrom;
    const RasterVertex* leftTo;
    const RasterVertex* rightFrom;
    const RasterVertex* rightTo;
};

inline RowEdges EdgesOfRow(const SortedTriangle& t, int32_t y) {
    const bool upper = y < FirstRowAtOrBelow(t.middle->y);
    const RasterVertex* shortFrom = upper ? t.top : t.middle;
    const RasterVertex* shortTo = upper ? t.middle : t.bottom;
    if (t.middleLeft) return {shortFrom, shortTo, t.top, t.bottom};
    return {t.top, t.bottom, shortFrom, shortTo};
}

// Low 32 bits of (difference x reciprocal) >> 28, from the full 128-bit product.
inline int32_t ModelGradient(int64_t difference, int32_t reciprocal) {
    const __int128 product = static_cast<__int128>(difference) * reciprocal;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product >> 28)));
}

}  // namespace raster_test
