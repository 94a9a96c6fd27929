// The perspective-subdivided path: the choice of path, the recovered varyings of a worked
// triangle, 16-pixel blocks against tails, and the depth step of a tail.
#include <gtest/gtest.h>

#include <vector>

#include "raster_harness.h"

namespace {

using namespace raster_test;

// Texel c of this 65537 x 1 texture holds c, so the colour written is the low 16 bits of u.
const std::vector<uint16_t>& IdentityTexture() {
    static const std::vector<uint16_t> texels = [] {
        std::vector<uint16_t> t(65537);
        for (size_t c = 0; c < t.size(); ++c) t[c] = static_cast<uint16_t>(c);
        return t;
    }();
    return texels;
}

// z rises by 0x30000 per column: a three-pixel tail steps it by 0x2FFFD, a block by 0x30000.
void DrawDepthRamp(RasterHarness& h) {
    h.Triangle<swr::FragmentShaderDepth>(Vertex(0, 0, {}, 0x10000000), Vertex(0, 64, {}, 0x10000000),
                                         Vertex(64, 0, {}, 0x100C0000));
}

TEST(SubdividedTriangleTest, ChoiceOfPath) {
    const struct {
        const char* name;
        uint8_t subdivide;
        int32_t threshold;
        bool subdivided;
    } cases[] = {
        {"off", 0, 0, false},
        {"on, threshold 0", 1, 0, true},
        {"threshold equal to the area", 1, 4096, true},
        {"threshold above the area", 1, 4097, false},
        {"negative threshold", 1, -5, true},
    };
    for (const auto& c : cases) {
        RasterHarness h(16, 8);
        h.rasterizer.subdivide = c.subdivide;
        h.rasterizer.subdivAreaThreshold = c.threshold;
        DrawDepthRamp(h);
        // Row 1 has three pixels: a tail of three on the subdivided path.
        EXPECT_EQ(h.Depth(0, 1), 0x1000) << c.name;
        EXPECT_EQ(h.Depth(1, 1), c.subdivided ? 0x1002 : 0x1003) << c.name;
        EXPECT_EQ(h.Depth(2, 1), c.subdivided ? 0x1005 : 0x1006) << c.name;
        // Row 0 has four: R_4 is exact, so both paths agree.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(h.Depth(x, 0), 0x1000 + 3 * x) << c.name;
    }
}

TEST(SubdividedTriangleTest, WorkedRightTriangle) {
    RasterHarness h(16, 12);
    h.rasterizer.subdivide = 1;
    h.Clear(0x5A5A, 0xFFFF);
    h.BindTexture(IdentityTexture(), 65537, 1);
    h.Triangle<swr::FragmentShaderTex>(Vertex(0, 0, {0, 0}), Vertex(0, 160, {0, 0}), Vertex(160, 0, {0x10000, 0}));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool covered = y < 10 && x <= 9 - y;
            if (!covered) {
                EXPECT_EQ(h.Colour(x, y), 0x5A5A) << x << "," << y;
            }
        }
    for (int n = 0; n < 10; ++n) EXPECT_EQ(h.Colour(n, 0), n * 0x1998) << n;
}

// With every w at 1.0 a 16-pixel block steps by the plane gradient, exactly as the affine path
// does; the tails step by the reciprocal of their length.
TEST(SubdividedTriangleTest, BlocksMatchTheAffinePathWhenWIsOne) {
    const struct {
        int width;
        int blocks;
    } cases[] = {{16, 1}, {17, 1}, {32, 2}, {40, 2}};
    for (const auto& c : cases) {
        RasterHarness affine(64, 4), subdivided(64, 4);
        subdivided.rasterizer.subdivide = 1;
        const int32_t right = c.width * 16;
        for (RasterHarness* h : {&affine, &subdivided}) {
            h->Clear(0x5A5A, 0xFFFF);
            h->BindTexture(IdentityTexture(), 65537, 1);
            // A rectangle one row high, as two triangles, u rising 0x123 per pixel.
            const RasterVertex tl = Vertex(0, 0, {0, 0}), tr = Vertex(right, 0, {0x123 * c.width, 0});
            const RasterVertex bl = Vertex(0, 16, {0, 0}), br = Vertex(right, 16, {0x123 * c.width, 0});
            h->Triangle<swr::FragmentShaderTex>(tl, bl, tr);
            h->Triangle<swr::FragmentShaderTex>(br, tr, bl);
        }
        for (int x = 0; x < c.width; ++x) {
            if (x < 16 * c.blocks) {
                EXPECT_EQ(subdivided.Colour(x, 0), affine.Colour(x, 0)) << c.width << " @" << x;
            }
            EXPECT_NE(subdivided.Colour(x, 0), 0x5A5A);
        }
        EXPECT_EQ(subdivided.Colour(c.width, 0), 0x5A5A);
        EXPECT_EQ(subdivided.Colour(0, 0), 0);
    }
}

TEST(SubdividedTriangleTest, PerspectiveRecoversVaryingsAtBlockEnds) {
    // w doubles from left to right: u over w is linear, u itself is not.
    RasterHarness h(64, 4);
    h.rasterizer.subdivide = 1;
    h.Clear(0x5A5A, 0xFFFF);
    h.BindTexture(IdentityTexture(), 65537, 1);
    const int32_t right = 32 * 16;
    const RasterVertex tl = Vertex(0, 0, {0, 0}, 0, 0x10000), tr = Vertex(right, 0, {0xF000, 0}, 0, 0x20000);
    const RasterVertex bl = Vertex(0, 16, {0, 0}, 0, 0x10000), br = Vertex(right, 16, {0xF000, 0}, 0, 0x20000);
    h.Triangle<swr::FragmentShaderTex>(tl, bl, tr);
    h.Triangle<swr::FragmentShaderTex>(br, tr, bl);
    // At column 16 (half way in screen space) the perspective-correct u is 0xF000 / 3.
    EXPECT_NEAR(h.Colour(16, 0), 0xF000 / 3, 16);
    for (int x = 1; x < 32; ++x) EXPECT_GE(h.Colour(x, 0), h.Colour(x - 1, 0)) << x;
}

TEST(SubdividedTriangleTest, EmptyAndClippedSpans) {
    RasterHarness h(64, 8);
    h.rasterizer.subdivide = 1;
    h.rasterizer.SetClipRect(10, 0, 5, 8);
    h.Triangle<swr::FragmentShaderPlain>(Vertex(0, 0), Vertex(0, 128), Vertex(4000, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) EXPECT_EQ(h.Colour(x, y), (x >= 10 && x < 15) ? 0xFFFF : 0) << x << "," << y;
    EXPECT_TRUE(h.GuardsIntact());
}

}  // namespace
