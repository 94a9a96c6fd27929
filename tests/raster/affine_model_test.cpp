// Differential test of the affine triangle path: a small model written here from the fill rule in
// closed form (exact rational edge crossings per row, value = start + rows * ddy + columns * ddx
// in wrapping arithmetic, a restated fragment stage) must agree bit for bit with the drawers on
// seeded random triangles, clip rectangles and line-skip patterns, for several variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/fixed_reciprocal.h"
#include "raster_harness.h"
#include "triangle_model.h"

namespace {

using namespace raster_test;

void ModelTriangle(const ModelTarget& m, Bits bits, const RasterVertex& v0, const RasterVertex& v1,
                   const RasterVertex& v2) {
    const int32_t a = v0.x - v1.x, b = v0.y - v1.y, c = v2.x - v0.x, d = v2.y - v0.y;
    const int64_t area = static_cast<int64_t>(d) * a - static_cast<int64_t>(b) * c;
    if (area <= 15) return;
    const int32_t reciprocal = AreaReciprocal(static_cast<int32_t>(area));
    const int count = bits.d + bits.varyings();
    auto valueOf = [&](const RasterVertex& v, int i) { return bits.d && i == 0 ? v.z : v.varyings[i - bits.d]; };
    std::vector<int32_t> ddx(count), ddy(count);
    for (int i = 0; i < count; ++i) {
        const int32_t e = S(U(valueOf(v0, i)) - U(valueOf(v1, i)));
        const int32_t f = S(U(valueOf(v2, i)) - U(valueOf(v0, i)));
        ddx[i] = ModelGradient(static_cast<int64_t>(e) * d - static_cast<int64_t>(f) * b, reciprocal);
        ddy[i] = ModelGradient(static_cast<int64_t>(f) * a - static_cast<int64_t>(e) * c, reciprocal);
    }
    const SortedTriangle sorted = SortTriangle(v0, v1, v2);
    const int32_t firstRow = FirstRowAtOrBelow(sorted.top->y), endRow = FirstRowAtOrBelow(sorted.bottom->y);
    std::vector<int32_t> value(count);
    for (int32_t y = firstRow; y < endRow; ++y) {
        if ((U(y) + U(m.skipOffset)) & U(m.skipMask)) continue;
        if (y < m.y0 || y >= m.y1) continue;
        const RowEdges edges = EdgesOfRow(sorted, y);
        const RasterVertex &leftFrom = *edges.leftFrom, &leftTo = *edges.leftTo;
        const RasterVertex &rightFrom = *edges.rightFrom, &rightTo = *edges.rightTo;
        const int32_t xl = EdgeColumn(leftFrom, leftTo, y), xr = EdgeColumn(rightFrom, rightTo, y);
        const int32_t startRow = FirstRowAtOrBelow(leftFrom.y);
        const int32_t startCol = EdgeColumn(leftFrom, leftTo, startRow);
        const int32_t ex = 16 * startCol - leftFrom.x, ey = 16 * startRow - leftFrom.y;
        for (int32_t x = std::max(xl, m.x0); x < std::min(xr, m.x1); ++x) {
            for (int i = 0; i < count; ++i) {
                const uint32_t start = U(valueOf(leftFrom, i)) + U(S(U(ddx[i]) * U(ex)) >> 4) +
                                       U(S(U(ddy[i]) * U(ey)) >> 4);
                value[i] = S(start + U(y - startRow) * U(ddy[i]) + U(x - startCol) * U(ddx[i]));
            }
            ModelFragment(m, bits, x, y, value);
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

TEST(AffineModelTest, DrawersAgreeWithTheModelOnRandomTriangles) {
    using namespace swr;
    const VariantCase variants[] = {
        {"Depth", DrawAs<FragmentShaderDepth>, {false, false, false, true}},
        {"Tex", DrawAs<FragmentShaderTex>, {true, false, false, false}},
        {"TexDepth", DrawAs<FragmentShaderTexDepth>, {true, false, false, true}},
        {"ColorDepth", DrawAs<FragmentShaderColorDepth>, {false, true, false, true}},
        {"LitDepth", DrawAs<FragmentShaderLitDepth>, {false, false, true, true}},
        {"ColorLit", DrawAs<FragmentShaderColorLit>, {false, true, true, false}},
        {"TexColorDepth", DrawAs<FragmentShaderTexColorDepth>, {true, true, false, true}},
        {"TexColorLitDepth", DrawAs<FragmentShaderTexColorLitDepth>, {true, true, true, true}},
    };
    const int width = 48, height = 40;
    for (const VariantCase& variant : variants) {
        std::mt19937 random(20261214);
        auto range = [&](int32_t lo, int32_t hi) {
            return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1));
        };
        std::vector<uint16_t> texture(13 * 7);
        for (uint16_t& t : texture) t = static_cast<uint16_t>(random());
        int changedTrials = 0;
        for (int trial = 0; trial < 300; ++trial) {
            RasterHarness h(width, height);
            for (size_t p = 0; p < static_cast<size_t>(width * height); ++p) {
                h.colour[p] = static_cast<uint16_t>(random());
                h.depth[p] = static_cast<uint16_t>(random() | 0x8000);
            }
            const bool keyOn = random() & 1;
            h.BindTexture(texture, 13, 7, texture[random() % texture.size()], keyOn);
            const int32_t cx = range(-4, 12), cy = range(-4, 10);
            h.rasterizer.SetClipRect(cx, cy, range(0, 70), range(0, 60));
            if (random() % 4 == 0) {
                h.rasterizer.lineSkipMask = range(1, 3);
                h.rasterizer.lineSkipOffset = range(-3, 3);
            }
            RasterVertex v[3];
            const int snap = static_cast<int>(random() % 3);  // 0 free, 1 half pixels, 2 whole pixels
            for (RasterVertex& p : v) {
                p = Vertex(range(-300, width * 16 + 300), range(-300, height * 16 + 300));
                if (snap) {
                    const int32_t grid = snap == 1 ? 8 : 16;
                    p.x = p.x / grid * grid;
                    p.y = p.y / grid * grid;
                }
                p.z = range(0, 0x3FFFFFFE);
                for (int k = 0; k < variant.bits.varyings(); ++k) p.varyings[k] = range(-0x30000, 0x30000);
                const int colourSlot = 2 * variant.bits.t;
                if (variant.bits.c)
                    for (int k = 0; k < 3; ++k) p.varyings[colourSlot + k] = range(-0x3000, 0x13000);
                if (variant.bits.l) p.varyings[colourSlot + 3 * variant.bits.c] = range(-20 * 65536, 300 * 65536);
            }
            if (random() % 5 == 0) v[1].y = v[0].y;  // shared rows and flat edges
            const int64_t cross = static_cast<int64_t>(v[2].y - v[1].y) * (v[0].x - v[1].x) -
                                  static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[1].x);
            if (cross < 0 && random() % 8 != 0) std::swap(v[0], v[2]);  // mostly the caller's order

            std::vector<uint16_t> expectedColour = h.colour, expectedDepth = h.depth;
            ModelTarget m{width, height, &expectedColour, &expectedDepth, &texture, 13, 7,
                          h.state.colourKey, keyOn,
                          std::max(h.rasterizer.clipX0, 0), std::max(h.rasterizer.clipY0, 0),
                          std::min(h.rasterizer.clipX1, width), std::min(h.rasterizer.clipY1, height),
                          h.rasterizer.lineSkipOffset, h.rasterizer.lineSkipMask};
            ModelTriangle(m, variant.bits, v[0], v[1], v[2]);
            changedTrials += expectedColour != h.colour || expectedDepth != h.depth;
            variant.draw(h, v[0], v[1], v[2]);
            ASSERT_EQ(h.colour, expectedColour) << variant.name << " trial " << trial;
            ASSERT_EQ(h.depth, expectedDepth) << variant.name << " trial " << trial;
        }
        // The random set must actually draw: most trials change some pixel.
        EXPECT_GT(changedTrials, 100) << variant.name;
    }
}

}  // namespace
