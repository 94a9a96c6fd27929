// Differential test of the affine triangle path: the reference model of the fill rule in
// closed form (exact rational edge crossings per row, value = start + rows * ddy + columns * ddx
// in wrapping arithmetic, a restated fragment stage) must agree bit for bit with the drawers on
// seeded random triangles, clip rectangles and line-skip patterns, for several variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster_harness.h"
#include "reference_model.h"

namespace {

using namespace raster_test;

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
                RandomVaryings(p, variant.bits, range);
            }
            if (random() % 5 == 0) v[1].y = v[0].y;  // shared rows and flat edges
            if (Winding(v) < 0 && random() % 8 != 0) std::swap(v[0], v[2]);  // mostly the caller's order

            std::vector<uint16_t> expectedColour = h.colour, expectedDepth = h.depth;
            const ModelTarget m = TargetOf(h, expectedColour, expectedDepth, texture, 13, 7, keyOn);
            ModelAffineTriangle(m, variant.bits, v[0], v[1], v[2]);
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
