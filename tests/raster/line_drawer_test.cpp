// Line drawers: which pixels a segment covers, the exact floor stepping of z and the varyings,
// and the clip and line-skip tests per pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "raster_harness.h"

namespace {

using namespace raster_test;
using Pixels = std::vector<std::pair<int, int>>;

// Pixels in drawing order are recovered from the depth each one receives: z rises by one unit of
// the stored depth per pixel.
Pixels DrawnInOrder(const RasterHarness& h) {
    // Each entry pairs a pixel's stored depth with its position, so sorting the pairs orders
    // pixels by depth first and breaks ties by x, then y. Only pixels whose colour differs from
    // the cleared 0 take part.
    std::vector<std::pair<int, std::pair<int, int>>> byDepth;
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            if (h.Colour(x, y) != 0) byDepth.push_back({h.Depth(x, y), {x, y}});
    // Sorting ascending by depth yields drawing order because the test gives z one stored-depth
    // step per drawn pixel.
    std::sort(byDepth.begin(), byDepth.end());
    Pixels out;
    for (const auto& entry : byDepth) out.push_back(entry.second);
    return out;
}

struct LineCase {
    const char* name;
    // Fixed28_4 holds 16 units per pixel, so a coordinate shifted right by 4 is its pixel index
    // and the low 4 bits are a fraction.
    int32_t x0, y0, x1, y1;  // Fixed28_4
    Pixels expected;         // in drawing order
};

TEST(LineDrawerTest, CoveredPixels) {
    // The first endpoint's pixel is never drawn and the last one is: "shallow" runs from pixel
    // (0,0) to (3,1) and yields (1,0), (2,0), (3,1). "same pixel" has both ends in (3,3) and
    // yields nothing. "negative start" shifts -32 to pixel -2, so pixels -1 and 0..2 follow and
    // only 0..2 lie on the target.
    const LineCase cases[] = {
        {"same pixel", 16 * 3 + 1, 16 * 3 + 2, 16 * 3 + 15, 16 * 3 + 9, {}},
        {"one apart", 16 * 3, 16 * 3, 16 * 4 + 7, 16 * 3, {{4, 3}}},
        {"shallow", 0, 0, 3 * 16, 1 * 16, {{1, 0}, {2, 0}, {3, 1}}},
        {"shallow reversed", 3 * 16, 1 * 16, 0, 0, {{2, 0}, {1, 0}, {0, 0}}},
        {"diagonal is y-major", 0, 0, 3 * 16, 3 * 16, {{1, 1}, {2, 2}, {3, 3}}},
        {"diagonal up-left", 3 * 16, 3 * 16, 0, 0, {{2, 2}, {1, 1}, {0, 0}}},
        {"steep", 0, 0, 1 * 16, 3 * 16, {{0, 1}, {0, 2}, {1, 3}}},
        {"fractions ignored", 0 * 16 + 15, 15, 3 * 16, 1 * 16 + 15, {{1, 0}, {2, 0}, {3, 1}}},
        {"negative start", -2 * 16, 2 * 16, 2 * 16, 2 * 16, {{0, 2}, {1, 2}, {2, 2}}},
    };
    for (const LineCase& c : cases) {
        RasterHarness h(16, 8);
        // z climbs one stored-depth unit per pixel so that the order can be read back.
        const int32_t n = std::max(std::abs((c.x1 >> 4) - (c.x0 >> 4)), std::abs((c.y1 >> 4) - (c.y0 >> 4)));
        // Stored depth is z >> 16, so 0x10000 of z is one stored unit. The start 0x100000 stores
        // as 0x10, and z rises toward the second vertex even for the reversed cases.
        h.Line<swr::FragmentShaderDepth>(Vertex(c.x0, c.y0, {}, 0x100000), Vertex(c.x1, c.y1, {}, 0x100000 + n * 0x10000));
        EXPECT_EQ(DrawnInOrder(h), c.expected) << c.name;
    }
}

TEST(LineDrawerTest, OnePixelLineTakesTheSecondVertexValues) {
    RasterHarness h(16, 8);
    // The endpoints fall in pixels (1,1) and (2,1), so exactly one pixel is drawn. It takes the
    // second vertex's colour and its depth 0x2345FFFF >> 16 = 0x2345.
    h.Line<swr::FragmentShaderColorDepth>(Vertex(16, 16, {0, 0, 0}, 0x10000000),
                                          Vertex(33, 20, {0x10000, 0x8000, 0x4000}, 0x2345FFFF));
    EXPECT_EQ(h.Written(), (Pixels{{2, 1}}));
    EXPECT_EQ(h.Colour(2, 1), 0xFBE7);
    EXPECT_EQ(h.Depth(2, 1), 0x2345);
}

// A texture one texel high and 65537 wide whose texel c holds c: the colour written is then
// exactly the low 16 bits of u.
std::vector<uint16_t> IdentityTexture() {
    // 65537 texels make index 65536 valid, and the cast wraps its value to 0.
    std::vector<uint16_t> texels(65537);
    for (size_t c = 0; c < texels.size(); ++c) texels[c] = static_cast<uint16_t>(c);
    return texels;
}

TEST(LineDrawerTest, VaryingStepsAreExactFloors) {
    const std::vector<uint16_t> texture = IdentityTexture();
    struct Case {
        int32_t from, to;
        std::vector<uint16_t> expected;
    } cases[] = {
        {10, 0, {7, 5, 2, 0}},
        {0, 10, {2, 5, 7, 10}},
        {0x100, 0x103, {0x100, 0x101, 0x102, 0x103}},
        {5, 5, {5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        RasterHarness h(16, 8);
        // A background other than 0 shows the written texel 0 in the first case.
        h.Clear(0x5A5A, 0xFFFF);
        h.BindTexture(texture, 65537, 1);
        h.Line<swr::FragmentShaderTex>(Vertex(0, 16, {c.from, 0}), Vertex(4 * 16, 16, {c.to, 0}));
        // The line runs from pixel 0 to 4 on row 1, so pixels 1..4 hold floor(from +
        // k*(to-from)/4). For 10->0 that gives floor(7.5) = 7, 5, floor(2.5) = 2, 0. Accumulating
        // a rounded step of -2 or -3 could not produce this sequence.
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(h.Colour(k, 1), c.expected[k - 1]) << c.from << "->" << c.to;
    }
}

TEST(LineDrawerTest, VerticalLineDepthIsFirstPlusFlooredFraction) {
    RasterHarness h(16, 8);
    h.Line<swr::FragmentShaderDepth>(Vertex(5 * 16, 0, {}, 0x10000000), Vertex(5 * 16, 3 * 16, {}, 0x20000000));
    // The first pixel is not drawn, so it keeps the cleared depth 0xFFFF.
    EXPECT_EQ(h.Depth(5, 0), 0xFFFF);
    // 0x10000000 / 3 = 0x5555555, so this is 0x15555555 >> 16 = 0x1555. Row 2 likewise gives
    // 0x1AAA.
    EXPECT_EQ(h.Depth(5, 1), (0x10000000 + 0x10000000 / 3) >> 16);
    EXPECT_EQ(h.Depth(5, 2), (0x10000000 + 2 * 0x10000000 / 3) >> 16);
    EXPECT_EQ(h.Depth(5, 3), 0x2000);
}

struct LineClipCase {
    const char* name;
    int32_t clipX, clipY, clipW, clipH;
    int32_t skipOffset, skipMask;
    Pixels expected;
};

TEST(LineDrawerTest, ClipAndLineSkipPerPixel) {
    const LineClipCase cases[] = {
        {"all", 0, 0, 16, 8, 0, 0, {{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}}},
        {"rows from 3", 0, 3, 16, 5, 0, 0, {{5, 3}, {5, 4}, {5, 5}, {5, 6}}},
        {"rows to 4", 0, 0, 16, 5, 0, 0, {{5, 1}, {5, 2}, {5, 3}, {5, 4}}},
        {"column outside", 6, 0, 10, 8, 0, 0, {}},
        {"empty", 3, 3, 0, 4, 0, 0, {}},
        {"even rows", 0, 0, 16, 8, 0, 1, {{5, 2}, {5, 4}, {5, 6}}},
        {"odd rows", 0, 0, 16, 8, 1, 1, {{5, 1}, {5, 3}, {5, 5}}},
    };
    for (const LineClipCase& c : cases) {
        RasterHarness h(16, 8);
        h.rasterizer.SetClipRect(c.clipX, c.clipY, c.clipW, c.clipH);
        h.rasterizer.lineSkipOffset = c.skipOffset;
        h.rasterizer.lineSkipMask = c.skipMask;
        h.Line<swr::FragmentShaderPlain>(Vertex(5 * 16, 0), Vertex(5 * 16, 6 * 16));
        EXPECT_EQ(h.Written(), c.expected) << c.name;
    }
}

}  // namespace
