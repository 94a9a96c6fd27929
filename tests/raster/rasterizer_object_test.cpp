// The rasterizer object: clip rectangle set-up, empty drawer slots, the variant table, and the
// render target bounding every write whatever clip rectangle is set.
#include <gtest/gtest.h>

#include <algorithm>

#include "raster_harness.h"

namespace {

using namespace raster_test;

// The first four fields are the x, y, w, h arguments; the last four are the expected clipX0,
// clipY0, clipX1, clipY1.
struct ClipCase {
    int32_t x, y, w, h;
    int32_t x0, y0, x1, y1;
};

TEST(RasterizerObjectTest, SetClipRectClampsNegativeEdgesToZero) {
    // The end is x+w clamped at 0 and the start x clamped at 0: -10+100 gives 90, while -200+100 =
    // -100 gives 0. Here the rectangle is not cut to any target, since no raster state is set.
    const ClipCase cases[] = {
        {-10, -5, 100, 50, 0, 0, 90, 45},
        {-200, 0, 100, 10, 0, 0, 0, 10},
        {5, 6, 7, 8, 5, 6, 12, 14},
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const ClipCase& c : cases) {
        swr::RasterizerSubdivAffine r;
        r.SetClipRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.clipX0, c.x0);
        EXPECT_EQ(r.clipY0, c.y0);
        EXPECT_EQ(r.clipX1, c.x1);
        EXPECT_EQ(r.clipY1, c.y1);
    }
}

TEST(RasterizerObjectTest, ConstructionState) {
    swr::RasterizerSubdivAffine r;
    EXPECT_EQ(r.clipX0 | r.clipY0 | r.clipX1 | r.clipY1 | r.lineSkipOffset | r.lineSkipMask, 0);
    EXPECT_EQ(r.GetVaryingCount(), 0);
    EXPECT_EQ(r.triangleDrawer, nullptr);
    EXPECT_EQ(r.lineDrawer, nullptr);
    EXPECT_EQ(r.pointDrawer, nullptr);
    // A new rasterizer subdivides, while the harness turns subdivision off.
    EXPECT_EQ(r.subdivide, 1);
    EXPECT_EQ(r.subdivAreaThreshold, 0);
}

TEST(RasterizerObjectTest, EmptyDrawerSlotsDrawNothing) {
    // The harness never installs a shader, so all three drawer slots are still null.
    RasterHarness h;
    const RasterVertex a = Vertex(0, 0), b = Vertex(0, 160), c = Vertex(160, 0);
    h.rasterizer.DrawTriangle(&a, &b, &c);
    h.rasterizer.DrawLine(&a, &b);
    h.rasterizer.DrawPoint(&a);
    EXPECT_TRUE(h.Written().empty());
}

TEST(RasterizerObjectTest, NothingIsDrawnBeforeTheFirstClipRectangle) {
    RasterHarness h;
    // An all-zero clip rectangle is empty, so even drawers that are installed write nothing.
    h.rasterizer.clipX0 = h.rasterizer.clipY0 = h.rasterizer.clipX1 = h.rasterizer.clipY1 = 0;
    h.Triangle<swr::FragmentShaderPlain>(Vertex(0, 0), Vertex(0, 160), Vertex(160, 0));
    h.Line<swr::FragmentShaderPlain>(Vertex(0, 0), Vertex(160, 80));
    h.Point<swr::FragmentShaderPlain>(Vertex(16, 16));
    EXPECT_TRUE(h.Written().empty());
}

// No buffers exist to inspect, so the test passes simply by not crashing.
TEST(RasterizerObjectTest, NothingIsDrawnWithoutARasterState) {
    swr::RasterizerSubdivAffine r;
    r.SetClipRect(0, 0, 320, 240);
    r.SetShaderVariant(0);
    const RasterVertex a = Vertex(0, 0), b = Vertex(0, 160), c = Vertex(160, 0);
    r.DrawTriangle(&a, &b, &c);  // must not touch any memory
    r.DrawLine(&a, &c);
    r.DrawPoint(&a);
}

TEST(RasterizerObjectTest, VariantTableInstallsDrawersAndVaryingCounts) {
    // Variants 2k and 2k+1 share one varying count.
    const int32_t counts[16] = {0, 0, 1, 1, 3, 3, 4, 4, 2, 2, 3, 3, 5, 5, 6, 6};
    swr::RasterizerSubdivAffine r;
    for (int v = 0; v < 16; ++v) {
        r.SetShaderVariant(v);
        EXPECT_EQ(r.GetVaryingCount(), counts[v]) << v;
        EXPECT_NE(r.triangleDrawer, nullptr);
        EXPECT_NE(r.lineDrawer, nullptr);
        EXPECT_NE(r.pointDrawer, nullptr);
    }
    r.SetShaderVariant(8);
    // The triangle drawer comes from the subdivided-affine class, while line and point drawers
    // come from the shared base.
    EXPECT_TRUE(r.triangleDrawer == &swr::RasterizerSubdivAffine::RasterizeTriangle<swr::FragmentShaderTex>);
    EXPECT_TRUE(r.lineDrawer == &swr::RasterizerTemplateShaderBase::RasterizeLine<swr::FragmentShaderTex>);
    EXPECT_TRUE(r.pointDrawer == &swr::RasterizerTemplateShaderBase::RasterizePoint<swr::FragmentShaderTex>);
    EXPECT_EQ(swr::FragmentShaderTexColorLitDepth::kIndex, 15);
}

// A clip rectangle reaching past the render target (as a large viewport sets it) is cut to the
// target: every write stays inside both buffers, and pixels inside come out as before.
TEST(RasterizerObjectTest, ClipRectangleNeverReachesPastTheTarget) {
    struct Case {
        int32_t x, y, w, h;
    };
    const Case cases[] = {{0, 0, 1000, 1000}, {-50, -50, 5000, 300}, {10, 20, 100, 100}, {0, 0, 64, 48}};
    for (const Case& c : cases) {
        RasterHarness h(64, 48);
        h.rasterizer.SetClipRect(c.x, c.y, c.w, c.h);
        // The square from -800 to 4000 units spans pixels -50..250 and covers the whole 64x48
        // target. The line on row 25 and the point at (62,43) lie inside it.
        const RasterVertex a = Vertex(-800, -800, {}, 0x10000000), b = Vertex(-800, 4000, {}, 0x10000000),
                           d = Vertex(4000, -800, {}, 0x10000000), e = Vertex(4000, 4000, {}, 0x10000000);
        h.Triangle<swr::FragmentShaderDepth>(a, b, d);
        h.Triangle<swr::FragmentShaderDepth>(e, d, b);
        h.Line<swr::FragmentShaderDepth>(Vertex(-160, 400, {}, 0), Vertex(4000, 400, {}, 0));
        h.Point<swr::FragmentShaderDepth>(Vertex(1000, 700));
        EXPECT_TRUE(h.GuardsIntact());
        // The expected region is the clip rectangle intersected with the target.
        // {-50,-50,5000,300} gives the full 0..64 by 0..48, and {10,20,100,100} gives x 10..64 and
        // y 20..48.
        const int x0 = std::max(c.x, 0), y0 = std::max(c.y, 0);
        const int x1 = std::min(c.x + c.w, 64), y1 = std::min(c.y + c.h, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                EXPECT_EQ(h.Colour(x, y), inside ? 0xFFFF : 0x0000) << x << "," << y;
            }
    }
}

TEST(RasterizerObjectTest, TargetWiderThanItsPitchIsCutToThePitch) {
    RasterHarness h(32, 16);
    // Rows 64 wide at a pitch of 32 would push the last row into the guard tail, which
    // GuardsIntact would catch.
    h.state.targetWidth = 64;  // a wrong width cannot push a row into the next one
    h.rasterizer.SetClipRect(0, 0, 64, 16);
    h.Triangle<swr::FragmentShaderPlain>(Vertex(0, 0), Vertex(0, 4096), Vertex(4096, 0));
    EXPECT_TRUE(h.GuardsIntact());
    // The triangle's legs of 256 pixels cover the whole 32x16 target, so every pixel is written.
    EXPECT_EQ(h.Written().size(), 32u * 16u);
}

}  // namespace
