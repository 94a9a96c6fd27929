// Differential test of the perspective-subdivided path: the reference model, which takes each
// row's plane values (1/w, z, varying/w) in closed form from the left edge's start and restates the
// span's 16-pixel blocks and tail with plain integer division, must agree bit for bit with the
// drawers on seeded random triangles with varied w, clip rectangles and line skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster_harness.h"
#include "reference_model.h"

namespace {

using namespace raster_test;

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
                RandomVaryings(p, variant.bits, range);
            }
            if (random() % 5 == 0) v[1].y = v[0].y;
            if (Winding(v) < 0) std::swap(v[0], v[2]);
            const int64_t area = static_cast<int64_t>(v[2].y - v[0].y) * (v[0].x - v[1].x) -
                                 static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[0].x);
            if (area < h.rasterizer.subdivAreaThreshold) continue;  // the affine path has its own model

            std::vector<uint16_t> expectedColour = h.colour, expectedDepth = h.depth;
            const ModelTarget m = TargetOf(h, expectedColour, expectedDepth, texture, 11, 9, keyOn);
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
