// Both triangle paths restated in closed form for the differential tests: the plane of every
// interpolant from the area's reciprocal, the fill rule's row walk, then either the plane value
// itself (affine) or the span's 16-pixel blocks and tail by plain integer division (subdivided).
// Leans on triangle_model.h for the edges and the fragment stage, and on the harness's target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster/fixed_reciprocal.h"
#include "raster_harness.h"
#include "triangle_model.h"

namespace raster_test {

inline int32_t FixedProduct(int32_t a, int32_t b) {
    return S(static_cast<uint32_t>((static_cast<int64_t>(a) * b) >> 16));
}

// Interpolants of a vertex. Affine: [z if depth, varyings]. Subdivided: [1/w, z, varying k / w],
// with 1/w zero when there are no varyings and z zero without depth.
inline std::vector<int32_t> ModelInterpolants(const RasterVertex& v, Bits bits, bool subdivided) {
    const int V = bits.varyings();
    if (!subdivided) {
        std::vector<int32_t> out(bits.d + V, 0);
        if (bits.d) out[0] = v.z;
        for (int k = 0; k < V; ++k) out[bits.d + k] = v.varyings[k];
        return out;
    }
    std::vector<int32_t> out(2 + V, 0);
    const int32_t oneOverW = FixedReciprocal(v.w);
    out[0] = V > 0 ? oneOverW : 0;
    out[1] = bits.d ? v.z : 0;
    for (int k = 0; k < V; ++k) out[2 + k] = FixedProduct(oneOverW, v.varyings[k]);
    return out;
}

// Plane value of interpolant i at column col of row y, in wrapping arithmetic from the left
// edge's start vertex.
struct RowPlane {
    const std::vector<int32_t>& ddx;
    const std::vector<int32_t>& ddy;
    std::vector<int32_t> start;
    int32_t y, startRow, startCol, ex, ey;

    int32_t operator()(int i, int32_t col) const {
        const uint32_t atStart = U(start[i]) + U(S(U(ddx[i]) * U(ex)) >> 4) + U(S(U(ddy[i]) * U(ey)) >> 4);
        return S(atStart + U(y - startRow) * U(ddy[i]) + U(col - startCol) * U(ddx[i]));
    }
};

// Every row the triangle covers inside the clip and the line skip: span(plane, firstCol, endCol).
template <class Span>
void ModelRows(const ModelTarget& m, Bits bits, bool subdivided, const RasterVertex& v0, const RasterVertex& v1,
               const RasterVertex& v2, Span span) {
    const int32_t a = v0.x - v1.x, b = v0.y - v1.y, c = v2.x - v0.x, d = v2.y - v0.y;
    const int64_t area = static_cast<int64_t>(d) * a - static_cast<int64_t>(b) * c;
    if (area <= 15) return;
    const int32_t reciprocal = AreaReciprocal(static_cast<int32_t>(area));
    const std::vector<int32_t> p0 = ModelInterpolants(v0, bits, subdivided);
    const std::vector<int32_t> p1 = ModelInterpolants(v1, bits, subdivided);
    const std::vector<int32_t> p2 = ModelInterpolants(v2, bits, subdivided);
    const size_t count = p0.size();
    std::vector<int32_t> ddx(count), ddy(count);
    for (size_t i = 0; i < count; ++i) {
        const int32_t e = S(U(p0[i]) - U(p1[i])), f = S(U(p2[i]) - U(p0[i]));
        ddx[i] = ModelGradient(static_cast<int64_t>(e) * d - static_cast<int64_t>(f) * b, reciprocal);
        ddy[i] = ModelGradient(static_cast<int64_t>(f) * a - static_cast<int64_t>(e) * c, reciprocal);
    }
    const SortedTriangle sorted = SortTriangle(v0, v1, v2);
    const int32_t firstRow = FirstRowAtOrBelow(sorted.top->y), endRow = FirstRowAtOrBelow(sorted.bottom->y);
    for (int32_t y = firstRow; y < endRow; ++y) {
        if ((U(y) + U(m.skipOffset)) & U(m.skipMask)) continue;
        if (y < m.y0 || y >= m.y1) continue;
        const RowEdges edges = EdgesOfRow(sorted, y);
        const int32_t xl = EdgeColumn(*edges.leftFrom, *edges.leftTo, y);
        const int32_t xr = EdgeColumn(*edges.rightFrom, *edges.rightTo, y);
        const int32_t startRow = FirstRowAtOrBelow(edges.leftFrom->y);
        const int32_t startCol = EdgeColumn(*edges.leftFrom, *edges.leftTo, startRow);
        const RowPlane plane{ddx, ddy, ModelInterpolants(*edges.leftFrom, bits, subdivided), y, startRow, startCol,
                             16 * startCol - edges.leftFrom->x, 16 * startRow - edges.leftFrom->y};
        span(plane, std::max(xl, m.x0), std::min(xr, m.x1));
    }
}

// The affine path: every fragment takes the plane values as they are.
inline void ModelAffineTriangle(const ModelTarget& m, Bits bits, const RasterVertex& v0, const RasterVertex& v1,
                                const RasterVertex& v2) {
    const int count = bits.d + bits.varyings();
    std::vector<int32_t> value(count);
    ModelRows(m, bits, false, v0, v1, v2, [&](const RowPlane& plane, int32_t col, int32_t end) {
        for (; col < end; ++col) {
            for (int i = 0; i < count; ++i) value[i] = plane(i, col);
            ModelFragment(m, bits, col, plane.y, value);
        }
    });
}

// The subdivided path: each block of 16 pixels (and the tail) divides by w at both ends and
// steps linearly between; z steps along the plane.
inline void ModelSubdividedTriangle(const ModelTarget& m, Bits bits, const RasterVertex& v0, const RasterVertex& v1,
                                    const RasterVertex& v2) {
    const int V = bits.varyings();
    std::vector<int32_t> fragment(bits.d + V);
    ModelRows(m, bits, true, v0, v1, v2, [&](const RowPlane& plane, int32_t col, int32_t end) {
        while (col < end) {
            const int32_t length = std::min(end - col, 16);
            const bool block = length == 16;
            const int32_t lengthReciprocal = FixedReciprocal(length << 16);
            std::vector<int32_t> value(V), step(V);
            if (V > 0) {
                const int32_t wa = FixedReciprocal(plane(0, col));
                const int32_t wb = FixedReciprocal(S(U(plane(0, col)) + U(length) * U(plane.ddx[0])));
                for (int k = 0; k < V; ++k) {
                    value[k] = FixedProduct(wa, plane(2 + k, col));
                    const int32_t atEnd = FixedProduct(wb, S(U(plane(2 + k, col)) + U(length) * U(plane.ddx[2 + k])));
                    const int32_t difference = S(U(atEnd) - U(value[k]));
                    step[k] = block ? difference / 16 : FixedProduct(difference, lengthReciprocal);
                }
            }
            const int32_t zLength = S(U(length) * U(plane.ddx[1]));
            const int32_t zStep = block ? zLength / 16 : FixedProduct(zLength, lengthReciprocal);
            for (int n = 0; n < length; ++n) {
                size_t slot = 0;
                if (bits.d) fragment[slot++] = S(U(plane(1, col)) + U(n) * U(zStep));
                for (int k = 0; k < V; ++k) fragment[slot++] = S(U(value[k]) + U(n) * U(step[k]));
                ModelFragment(m, bits, col + n, plane.y, fragment);
            }
            col += length;
        }
    });
}

// A drawer variant under test: its name, the drawer, and the fragment stage's bits.
using TriangleDraw = void (*)(RasterHarness&, const RasterVertex&, const RasterVertex&, const RasterVertex&);
template <class F>
void DrawAs(RasterHarness& h, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    h.Triangle<F>(a, b, c);
}

struct VariantCase {
    const char* name;
    TriangleDraw draw;
    Bits bits;
};

// The model's view of the harness: the expected buffers, the bound texture, and the rasterizer's
// clip (cut to the target) and line skip.
inline ModelTarget TargetOf(const RasterHarness& h, std::vector<uint16_t>& expectedColour,
                            std::vector<uint16_t>& expectedDepth, const std::vector<uint16_t>& texture, int texW,
                            int texH, bool keyOn) {
    return ModelTarget{h.width, h.height, &expectedColour, &expectedDepth, &texture, texW, texH,
                       h.state.colourKey, keyOn,
                       std::max(h.rasterizer.clipX0, 0), std::max(h.rasterizer.clipY0, 0),
                       std::min(h.rasterizer.clipX1, h.width), std::min(h.rasterizer.clipY1, h.height),
                       h.rasterizer.lineSkipOffset, h.rasterizer.lineSkipMask};
}

// Twice the signed area in the drawers' winding: negative for corners the caller gave the other
// way round.
inline int64_t Winding(const RasterVertex v[3]) {
    return static_cast<int64_t>(v[2].y - v[1].y) * (v[0].x - v[1].x) -
           static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[1].x);
}

// Random varyings for a variant: texture coordinates anywhere, colours a little past 0..1.0 on
// both sides, light from below 0 to past 255. `range(lo, hi)` draws inclusively.
template <class Range>
void RandomVaryings(RasterVertex& p, Bits bits, Range& range) {
    for (int k = 0; k < bits.varyings(); ++k) p.varyings[k] = range(-0x30000, 0x30000);
    const int colourSlot = 2 * bits.t;
    if (bits.c)
        for (int k = 0; k < 3; ++k) p.varyings[colourSlot + k] = range(-0x3000, 0x13000);
    if (bits.l) p.varyings[colourSlot + 3 * bits.c] = range(-20 * 65536, 300 * 65536);
}

}  // namespace raster_test
