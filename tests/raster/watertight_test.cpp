// A jittered mesh of triangles that covers the whole target and beyond draws every pixel exactly
// once, on both paths and whatever the variant: the top-left rule leaves no gap and no overlap.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster_harness.h"

namespace {

using namespace raster_test;
using TriangleDraw = void (*)(RasterHarness&, const RasterVertex&, const RasterVertex&, const RasterVertex&);

template <class F>
void DrawAs(RasterHarness& h, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    h.Triangle<F>(a, b, c);
}

// Hands a triangle over as the geometry processor does: in the order whose cross product is >= 0.
void Submit(RasterHarness& h, TriangleDraw draw, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    const int64_t cross = static_cast<int64_t>(c.y - b.y) * (a.x - b.x) - static_cast<int64_t>(a.y - b.y) * (c.x - b.x);
    if (cross > 0)
        draw(h, a, b, c);
    else
        draw(h, c, b, a);
}

struct WatertightCase {
    const char* name;
    TriangleDraw draw;
    bool subdivide;
    int cell;     // grid cell in pixels
    int jitter;   // largest vertex offset in Fixed28_4 units, under a quarter cell so no quad folds
};

TEST(WatertightTest, MeshCoversEveryPixelExactlyOnce) {
    using namespace swr;
    const WatertightCase cases[] = {
        {"plain affine", DrawAs<FragmentShaderPlain>, false, 7, 27},
        {"plain subdivided", DrawAs<FragmentShaderPlain>, true, 7, 27},
        {"tex-color-depth affine", DrawAs<FragmentShaderTexColorDepth>, false, 11, 40},
        {"tex subdivided", DrawAs<FragmentShaderTex>, true, 23, 90},
        {"on the sample grid", DrawAs<FragmentShaderColor>, false, 4, 0},
    };
    const std::vector<uint16_t> texture{0x1111, 0x2222, 0x3333, 0x4444};
    for (const WatertightCase& c : cases) {
        std::mt19937 random(1234);
        const int width = 80, height = 60;
        const int columns = width / c.cell + 3, rows = height / c.cell + 3;
        std::vector<RasterVertex> grid;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) {
                const int32_t jx = c.jitter ? static_cast<int32_t>(random() % (2 * c.jitter + 1)) - c.jitter : 0;
                const int32_t jy = c.jitter ? static_cast<int32_t>(random() % (2 * c.jitter + 1)) - c.jitter : 0;
                grid.push_back(Vertex((i - 1) * c.cell * 16 + jx, (j - 1) * c.cell * 16 + jy,
                                      {0x4000, 0x8000, 0x10000, 0x10000, 0x10000}, 0x10000000,
                                      0x10000 + static_cast<int32_t>(random() % 0x30000)));
            }
        std::vector<int> count(static_cast<size_t>(width * height), 0);
        RasterHarness h(width, height);
        h.rasterizer.subdivide = c.subdivide ? 1 : 0;
        h.BindTexture(texture, 2, 2);
        auto drawAndCount = [&](const RasterVertex& a, const RasterVertex& b, const RasterVertex& d) {
            // The mesh itself must not fold: every triangle keeps the grid's winding.
            const int64_t cross = static_cast<int64_t>(d.y - b.y) * (a.x - b.x) - static_cast<int64_t>(a.y - b.y) * (d.x - b.x);
            ASSERT_LT(cross, 0) << c.name;
            h.Clear(0x0000, 0xFFFF);
            Submit(h, c.draw, a, b, d);
            for (int p = 0; p < width * height; ++p) count[p] += h.colour[p] != 0;
        };
        for (int j = 0; j + 1 < rows; ++j)
            for (int i = 0; i + 1 < columns; ++i) {
                const RasterVertex& p00 = grid[j * columns + i];
                const RasterVertex& p10 = grid[j * columns + i + 1];
                const RasterVertex& p01 = grid[(j + 1) * columns + i];
                const RasterVertex& p11 = grid[(j + 1) * columns + i + 1];
                if (random() & 1) {
                    drawAndCount(p00, p10, p11);
                    drawAndCount(p00, p11, p01);
                } else {
                    drawAndCount(p00, p10, p01);
                    drawAndCount(p10, p11, p01);
                }
            }
        int wrong = 0;
        for (int p = 0; p < width * height; ++p) wrong += count[p] != 1;
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_TRUE(h.GuardsIntact()) << c.name;
    }
}

}  // namespace
