// Triangles whose rows reach far above and below the target: the walks jump over the rows above
// the clip and stop at its last one, and must draw exactly what walking every row drew, against
// the closed-form models of both paths. Far outside the input range, where an edge's error term
// could wrap, the rows that edge bounds are not drawn, and the rest is the walk restated row by
// row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "raster/edge_stepper.h"
#include "raster/fixed_reciprocal.h"
#include "raster_harness.h"
#include "reference_model.h"

namespace {

using namespace raster_test;

TEST(FarRowsTest, TallTrianglesAgreeWithTheModelsOfBothPaths) {
    using namespace swr;
    const VariantCase variants[] = {
        {"Plain", DrawAs<FragmentShaderPlain>, {false, false, false, false}},
        {"Depth", DrawAs<FragmentShaderDepth>, {false, false, false, true}},
        {"TexDepth", DrawAs<FragmentShaderTexDepth>, {true, false, false, true}},
        {"TexColorLitDepth", DrawAs<FragmentShaderTexColorLitDepth>, {true, true, true, true}},
    };
    const int width = 40, height = 24;
    for (const VariantCase& variant : variants)
        for (const bool subdivided : {false, true}) {
            std::mt19937 random(8117);
            auto range = [&](int32_t lo, int32_t hi) {
                return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1));
            };
            std::vector<uint16_t> texture(13 * 7);
            for (uint16_t& t : texture) t = static_cast<uint16_t>(random() | 1);
            int changedTrials = 0;
            for (int trial = 0; trial < 60; ++trial) {
                RasterHarness h(width, height);
                h.rasterizer.subdivide = subdivided ? 1 : 0;
                for (size_t p = 0; p < static_cast<size_t>(width * height); ++p) h.depth[p] = static_cast<uint16_t>(random() | 0x8000);
                const bool keyOn = random() & 1;
                h.BindTexture(texture, 13, 7, texture[random() % texture.size()], keyOn);
                h.rasterizer.SetClipRect(range(-4, 10), range(-4, 8), range(0, 60), range(0, 40));
                if (random() % 4 == 0) {
                    h.rasterizer.lineSkipMask = range(1, 3);
                    h.rasterizer.lineSkipOffset = range(-3, 3);
                }
                // Up to 8,192 rows above and below, the middle vertex anywhere between; x stays
                // narrow enough for every edge product to be exact.
                const int32_t ys[3] = {range(-(1 << 17), -(1 << 8)), range(1 << 8, 1 << 17), range(-(1 << 17), 1 << 17)};
                RasterVertex v[3];
                for (int k = 0; k < 3; ++k) {
                    v[k] = Vertex(range(-100, 412), ys[k]);
                    v[k].z = range(0, 0x3FFFFFFE);
                    v[k].w = subdivided ? range(0x8000, 0x20000) : 0x10000;
                    RandomVaryings(v[k], variant.bits, range);
                }
                if (Winding(v) < 0) std::swap(v[0], v[2]);

                std::vector<uint16_t> expectedColour = h.colour, expectedDepth = h.depth;
                const ModelTarget m = TargetOf(h, expectedColour, expectedDepth, texture, 13, 7, keyOn);
                if (subdivided)
                    ModelSubdividedTriangle(m, variant.bits, v[0], v[1], v[2]);
                else
                    ModelAffineTriangle(m, variant.bits, v[0], v[1], v[2]);
                changedTrials += expectedColour != h.colour;
                variant.draw(h, v[0], v[1], v[2]);
                ASSERT_EQ(h.colour, expectedColour) << variant.name << (subdivided ? " subdivided" : " affine") << " trial " << trial;
                ASSERT_EQ(h.depth, expectedDepth) << variant.name << (subdivided ? " subdivided" : " affine") << " trial " << trial;
            }
            EXPECT_GT(changedTrials, 20) << variant.name;
        }
}

// The affine walk of Plain (no depth) and Depth restated: every row from the top vertex's down
// stepped one by one, in the drawer's wrapping 32-bit arithmetic, leaving out the rows of a part
// that has an edge whose error term could wrap.
void WalkEveryRow(RasterHarness& h, bool depth, const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2) {
    const int32_t x0 = std::max(h.rasterizer.clipX0, 0), y0 = std::max(h.rasterizer.clipY0, 0);
    const int32_t x1 = std::min(h.rasterizer.clipX1, h.width), y1 = std::min(h.rasterizer.clipY1, h.height);
    const int32_t minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
    const int32_t minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
    if ((minX >> 4) >= x1 || (minY >> 4) >= y1 || (maxX >> 4) < x0 || (maxY >> 4) < y0) return;
    const int32_t a = WrapSub(v0.x, v1.x), b = WrapSub(v0.y, v1.y), c = WrapSub(v2.x, v0.x), d = WrapSub(v2.y, v0.y);
    const int32_t area = WrapSub(WrapMul(d, a), WrapMul(b, c));
    if (area <= 15) return;
    const int32_t reciprocal = AreaReciprocal(area);
    const int32_t e = WrapSub(v0.z, v1.z), f = WrapSub(v2.z, v0.z);
    const int32_t ddx = swr::GradientProduct(Mul64(e, d) - Mul64(f, b), reciprocal);
    const int32_t ddy = swr::GradientProduct(Mul64(f, a) - Mul64(e, c), reciprocal);
    const SortedTriangle sorted = SortTriangle(v0, v1, v2);
    // The middle-side flag as the drawer's sort table gives it: (top, middle, bottom) is a rotation
    // of (v0, v1, v2).
    const bool middleOnLeft = (sorted.top == &v0 && sorted.middle == &v1) || (sorted.top == &v1 && sorted.middle == &v2) ||
                              (sorted.top == &v2 && sorted.middle == &v0);
    struct Edge {
        swr::EdgeStepper stepper;
        int32_t z, zStep;
    };
    auto setUp = [&](const RasterVertex& s, const RasterVertex& t) {
        Edge edge{};
        edge.stepper.SetUp(s, t);
        if (edge.stepper.rowsLeft != 0) {
            edge.z = swr::ValueAtPixel(s.z, ddx, ddy, WrapSub(WrapMul(16, edge.stepper.x), s.x),
                                       WrapSub(WrapMul(16, edge.stepper.y), s.y));
            edge.zStep = WrapAdd(WrapMul(ddx, edge.stepper.xStep), ddy);
        }
        return edge;
    };
    Edge e1 = setUp(*sorted.top, *sorted.middle), e2 = setUp(*sorted.top, *sorted.bottom), e3 = setUp(*sorted.middle, *sorted.bottom);
    if (!e2.stepper.Walkable()) return;
    auto walk = [&](Edge& left, Edge& right, int32_t rows) {
        const bool drawn = left.stepper.Walkable() && right.stepper.Walkable();
        for (; rows > 0; --rows) {
            const int32_t y = left.stepper.y;
            if (drawn && !swr::RowSkipped(y, h.rasterizer.lineSkipOffset, h.rasterizer.lineSkipMask) && y >= y0 && y < y1) {
                int32_t x = left.stepper.x, z = left.z;
                if (x < x0) {
                    z = WrapAdd(z, WrapMul(WrapSub(x0, x), ddx));
                    x = x0;
                }
                for (; x < std::min(x1, right.stepper.x); ++x, z = WrapAdd(z, ddx)) {
                    const size_t i = static_cast<size_t>(y * h.width + x);
                    if (depth) {
                        const uint16_t stored = static_cast<uint16_t>(static_cast<uint32_t>(z) >> 16);
                        if (h.depth[i] < stored) continue;
                        h.depth[i] = stored;
                    }
                    h.colour[i] = 0xFFFF;
                }
            }
            // A part left out still moves the long edge on into the second part.
            if (drawn || &left == &e2) {
                left.z = WrapAdd(left.z, left.zStep);
                if (left.stepper.Advance()) left.z = WrapAdd(left.z, ddx);
            }
            if (drawn || &right == &e2) right.stepper.Advance();
        }
    };
    const int32_t firstRows = e1.stepper.rowsLeft, secondRows = e3.stepper.rowsLeft;
    if (middleOnLeft) {
        walk(e1, e2, firstRows);
        walk(e3, e2, secondRows);
    } else {
        walk(e2, e1, firstRows);
        walk(e2, e3, secondRows);
    }
}

TEST(FarRowsTest, PartsWithAWrappingEdgeAreLeftOut) {
    // Corners 2^22 to 2^24 rows apart, far outside the input range. In the first eight the long
    // edge's error term could wrap (its denominator, 16 x its height, wraps; with far-off x the
    // numerators and the area do as well), so nothing is drawn. In the last four the long edge is
    // upright at x = 0, where it stays exact, and only the short edge of one part could wrap: the
    // other part is drawn as walking every row draws it.
    const struct {
        int32_t x0, y0, x1, y1, x2, y2;
        bool depth;
        bool drawsSome;
    } cases[] = {
        {1751, -141997772, -1298, 60964660, -1053, 200, false, false},
        {-361728987, -196167641, -747584311, 65958949, 192803580, 283, true, false},
        {133, -183075328, 35, 65028833, 153, 11, false, false},
        {45976, -143634394, -45515, 64744668, 53590, 377, true, false},
        {22, -191456201, -85, 56680748, 64, 344, true, false},
        {-531517870, -192716944, 1011229263, 35758112, -60553960, -31, false, false},
        {216, -174359428, 157, 66248595, 842, 474, true, false},
        {63137, -183513400, 31121, 48940454, -59060, 262, false, false},
        {0, -134217184, 0, 480, 390, 160, false, true},
        {0, -134217184, 0, 480, 390, 160, true, true},
        {0, -16, 0, 134217648, 390, 200, false, true},
        {0, -16, 0, 134217648, 390, 200, true, true},
    };
    const int width = 32, height = 20;
    int trial = 0;
    for (const auto& c : cases) {
        RasterVertex v[3] = {Vertex(c.x0, c.y0, {}, 0x7A000000), Vertex(c.x1, c.y1, {}, 0x12345678), Vertex(c.x2, c.y2, {}, 0x40000000)};
        RasterHarness drawer(width, height), stepped(width, height);
        for (RasterHarness* h : {&drawer, &stepped}) {
            h->rasterizer.SetClipRect(trial % 3, 1 + trial % 2, width - 3, height - 2);
            h->rasterizer.lineSkipMask = trial % 4 == 3 ? 1 : 0;
        }
        if (c.depth)
            drawer.Triangle<swr::FragmentShaderDepth>(v[0], v[1], v[2]);
        else
            drawer.Triangle<swr::FragmentShaderPlain>(v[0], v[1], v[2]);
        WalkEveryRow(stepped, c.depth, v[0], v[1], v[2]);
        EXPECT_EQ(!drawer.Written().empty(), c.drawsSome) << "case " << trial;
        EXPECT_EQ(drawer.colour, stepped.colour) << "case " << trial;
        EXPECT_EQ(drawer.depth, stepped.depth) << "case " << trial;
        ++trial;
    }
}

// Corners across the whole 32-bit range: every edge's error term could wrap. The triangle is
// refused after its set-up, in every variant on both paths and in either winding, instead of
// stepping its rows (hundreds of millions of them) down to the clip.
TEST(FarRowsTest, ATriangleAcrossTheWholeRangeDrawsNothing) {
    const RasterVertex corners[3] = {Vertex(-1391512074, 1349453397, {0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000}, 5),
                                     Vertex(116127327, -2008694384, {0, 0x10000, 0x8000, 0, 0x10000, 0x20000}, 0x7000),
                                     Vertex(417, 10748145, {0x8000, 0, 0x10000, 0x10000, 0, 0x10000}, 0x3FFFFFFE)};
    const std::vector<uint16_t> texture(4 * 4, 0x1234);
    for (int variant = 0; variant < 16; ++variant)
        for (int subdivided = 0; subdivided < 2; ++subdivided) {
            RasterHarness h(320, 240);
            h.BindTexture(texture, 4, 4);
            h.rasterizer.subdivide = static_cast<uint8_t>(subdivided);
            h.rasterizer.SetShaderVariant(variant);
            h.rasterizer.DrawTriangle(&corners[0], &corners[1], &corners[2]);
            h.rasterizer.DrawTriangle(&corners[2], &corners[1], &corners[0]);
            EXPECT_TRUE(h.Written().empty()) << "variant " << variant << (subdivided ? " subdivided" : " affine");
            EXPECT_TRUE(h.GuardsIntact());
        }
}

}  // namespace
