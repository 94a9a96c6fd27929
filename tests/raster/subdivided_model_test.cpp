// Differential test of the perspective-subdivided path: a model that takes each row's plane
// values (1/w, z, varying/w) in closed form from the left edge's start, then restates the span's
// 16-pixel blocks and tail with plain integer division, must agree bit for bit with the drawers on
// seeded random triangles with varied w, clip rectangles and line skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/fixed_reciprocal.h"
#include "raster_harness.h"
#include "triangle_model.h"

namespace {

using namespace raster_test;

int32_t FixedProduct(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>((static_cast<int64_t>(a) * b) >> 16)); }

// Interpolants of a vertex: [0] 1/w, [1] z, [2 + k] varying k over w.
std::vector<int32_t> InterpolantsOf(const RasterVertex& v, Bits bits) {
    std::vector<int32_t> out(10, 0);
    const int32_t oneOverW = FixedReciprocal(v.w);
    if (bits.varyings() > 0) out[0] = oneOverW;
    if (bits.d) out[1] = v.z;
    for (int k = 0; k < bits.varyings(); ++k) out[2 + k] = FixedProduct(oneOverW, v.varyings[k]);
    return out;
}

void ModelSubdividedTriangle(const ModelTarget& m, Bits bits, const RasterVertex& v0, const RasterVertex& v1,
                             const RasterVertex& v2) {
    const int32_t a = v0.x - v1.x, b = v0.y - v1.y, c = v2.x - v0.x, d = v2.y - v0.y;
    const int64_t area = static_cast<int64_t>(d) * a - static_cast<int64_t>(b) * c;
    if (area <= 15) return;
    const int32_t negated = S(0u - U(AreaReciprocal(static_cast<int32_t>(area))));
    const int V = bits.varyings();
    std::vector<bool> present(10, false);
    present[0] = V > 0;
    present[1] = bits.d;
    for (int k = 0; k < V; ++k) present[2 + k] = true;
    const std::vector<int32_t> p0 = InterpolantsOf(v0, bits), p1 = InterpolantsOf(v1, bits), p2 = InterpolantsOf(v2, bits);
    std::vector<int32_t> ddx(10, 0), ddy(10, 0);
    for (int i = 0; i < 10; ++i) {
        if (!present[i]) continue;
        const int32_t e = S(U(p0[i]) - U(p1[i])), f = S(U(p2[i]) - U(p0[i]));
        ddx[i] = ModelGradient(static_cast<int64_t>(f) * b - static_cast<int64_t>(d) * e, negated);
        ddy[i] = ModelGradient(static_cast<int64_t>(c) * e - static_cast<int64_t>(a) * f, negated);
    }
    const SortedTriangle sorted = SortTriangle(v0, v1, v2);
    const int32_t firstRow = FirstRowAtOrBelow(sorted.top->y), endRow = FirstRowAtOrBelow(sorted.bottom->y);
    std::vector<int32_t> fragment(bits.d + V);
    for (int32_t y = firstRow; y < endRow; ++y) {
        if ((U(y) + U(m.skipOffset)) & U(m.skipMask)) continue;
        if (y < m.y0 || y >= m.y1) continue;
        const RowEdges edges = EdgesOfRow(sorted, y);
        const int32_t xl = EdgeColumn(*edges.leftFrom, *edges.leftTo, y);
        const int32_t xr = EdgeColumn(*edges.rightFrom, *edges.rightTo, y);
        const int32_t startRow = FirstRowAtOrBelow(edges.leftFrom->y);
        const int32_t startCol = EdgeColumn(*edges.leftFrom, *edges.leftTo, startRow);
        const int32_t ex = 16 * startCol - edges.leftFrom->x, ey = 16 * startRow - edges.leftFrom->y;
        const std::vector<int32_t> start = InterpolantsOf(*edges.leftFrom, bits);
        // Plane value of interpolant i at column col of this row.
        auto plane = [&](int i, int32_t col) {
            const uint32_t atStart = U(start[i]) + U(S(U(ddx[i]) * U(ex)) >> 4) + U(S(U(ddy[i]) * U(ey)) >> 4);
            return S(atStart + U(y - startRow) * U(ddy[i]) + U(col - startCol) * U(ddx[i]));
        };
        const int32_t end = std::min(xr, m.x1);
        int32_t col = std::max(xl, m.x0);
        while (col < end) {
            const int32_t length = std::min(end - col, 16);
            const bool block = length == 16;
            const int32_t lengthReciprocal = FixedReciprocal(length << 16);
            std::vector<int32_t> value(V), step(V);
            if (V > 0) {
                const int32_t wa = FixedReciprocal(plane(0, col));
                const int32_t wb = FixedReciprocal(S(U(plane(0, col)) + U(length) * U(ddx[0])));
                for (int k = 0; k < V; ++k) {
                    value[k] = FixedProduct(wa, plane(2 + k, col));
                    const int32_t atEnd = FixedProduct(wb, S(U(plane(2 + k, col)) + U(length) * U(ddx[2 + k])));
                    const int32_t difference = S(U(atEnd) - U(value[k]));
                    step[k] = block ? difference / 16 : FixedProduct(difference, lengthReciprocal);
                }
            }
            const int32_t zLength = S(U(length) * U(ddx[1]));
            const int32_t zStep = block ? zLength / 16 : FixedProduct(zLength, lengthReciprocal);
            for (int n = 0; n < length; ++n) {
                size_t slot = 0;
                if (bits.d) fragment[slot++] = S(U(plane(1, col)) + U(n) * U(zStep));
                for (int k = 0; k < V; ++k) fragment[slot++] = S(U(value[k]) + U(n) * U(step[k]));
                ModelFragment(m, bits, col + n, y, fragment);
            }
            col += length;
        }
    }
}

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

TEST(SubdividedModelTest, DrawersAgreeWithTheModelOnRandomTriangles) {
    using namespace swr;
    const VariantCase variants[] = {
        {"Plain", DrawAs<FragmentShaderPlain>, {false, false, false, false}},
        {"Depth", DrawAs<FragmentShaderDepth>, {false, false, false, true}},
        {"Tex", DrawAs<FragmentShaderTex>, {true, false, false, false}},
        {"TexDepth", DrawAs<FragmentShaderTexDepth>, {true, false, false, true}},
        {"ColorLitDepth", DrawAs<FragmentShaderColorLitDepth>, {false, true, true, true}},
        {"TexColorDepth", DrawAs<FragmentShaderTexColorDepth>, {true, true, false, true}},
    };
    const int width = 72, height = 40;  // wide enough for rows of several blocks
    for (const VariantCase& variant : variants) {
        std::mt19937 random(7031);
        auto range = [&](int32_t lo, int32_t hi) {
            return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1));
        };
        std::vector<uint16_t> texture(11 * 9);
        for (uint16_t& t : texture) t = static_cast<uint16_t>(random() | 1);
        int changedTrials = 0;
        for (int trial = 0; trial < 200; ++trial) {
            RasterHarness h(width, height);
            h.rasterizer.subdivide = 1;
            h.rasterizer.subdivAreaThreshold = range(-100, 100);
            for (size_t p = 0; p < static_cast<size_t>(width * height); ++p) {
                h.colour[p] = 0;
                h.depth[p] = static_cast<uint16_t>(random() | 0x8000);
            }
            const bool keyOn = random() & 1;
            h.BindTexture(texture, 11, 9, texture[random() % texture.size()], keyOn);
            h.rasterizer.SetClipRect(range(-4, 12), range(-4, 10), range(0, 90), range(0, 60));
            if (random() % 4 == 0) {
                h.rasterizer.lineSkipMask = range(1, 3);
                h.rasterizer.lineSkipOffset = range(-3, 3);
            }
            RasterVertex v[3];
            for (RasterVertex& p : v) {
                p = Vertex(range(-300, width * 16 + 300), range(-300, height * 16 + 300));
                p.z = range(0, 0x3FFFFFFE);
                p.w = range(0x4000, 0x40000);
                for (int k = 0; k < variant.bits.varyings(); ++k) p.varyings[k] = range(-0x30000, 0x30000);
                const int colourSlot = 2 * variant.bits.t;
                if (variant.bits.c)
                    for (int k = 0; k < 3; ++k) p.varyings[colourSlot + k] = range(-0x3000, 0x13000);
                if (variant.bits.l) p.varyings[colourSlot + 3 * variant.bits.c] = range(-20 * 65536, 300 * 65536);
            }
            if (random() % 5 == 0) v[1].y = v[0].y;
            const int64_t cross = static_cast<int64_t>(v[2].y - v[1].y) * (v[0].x - v[1].x) -
                                  static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[1].x);
            if (cross < 0) std::swap(v[0], v[2]);
            const int64_t area = static_cast<int64_t>(v[2].y - v[0].y) * (v[0].x - v[1].x) -
                                 static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[0].x);
            if (area < h.rasterizer.subdivAreaThreshold) continue;  // the affine path has its own model

            std::vector<uint16_t> expectedColour = h.colour, expectedDepth = h.depth;
            ModelTarget m{width, height, &expectedColour, &expectedDepth, &texture, 11, 9,
                          h.state.colourKey, keyOn,
                          std::max(h.rasterizer.clipX0, 0), std::max(h.rasterizer.clipY0, 0),
                          std::min(h.rasterizer.clipX1, width), std::min(h.rasterizer.clipY1, height),
                          h.rasterizer.lineSkipOffset, h.rasterizer.lineSkipMask};
            ModelSubdividedTriangle(m, variant.bits, v[0], v[1], v[2]);
            changedTrials += expectedColour != h.colour || expectedDepth != h.depth;
            variant.draw(h, v[0], v[1], v[2]);
            ASSERT_EQ(h.colour, expectedColour) << variant.name << " trial " << trial;
            ASSERT_EQ(h.depth, expectedDepth) << variant.name << " trial " << trial;
        }
        EXPECT_GT(changedTrials, 60) << variant.name;
    }
}

}  // namespace
