// Triangle drawers on the affine path: the top-left fill rule on the worked triangles, the exact
// edge stepper, plane gradients, line skip and clipping, and the hand-over to the subdivided path.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "raster/edge_stepper.h"
#include "raster_harness.h"

namespace {

using namespace raster_test;
using Pixels = std::vector<std::pair<int, int>>;

struct CoverageCase {
    const char* name;
    RasterVertex a, b, c;
    Pixels expected;  // row by row
};

TEST(TriangleDrawerTest, TopLeftFillRule) {
    const CoverageCase cases[] = {
        {"upper-left half", Vertex(0, 0), Vertex(0, 64), Vertex(64, 0),
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}},
        {"lower-right half", Vertex(64, 64), Vertex(64, 0), Vertex(0, 64),
         {{3, 1}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}},
        {"smallest area", Vertex(0, 0), Vertex(0, 4), Vertex(4, 0), {{0, 0}}},
        {"area 12", Vertex(0, 0), Vertex(0, 3), Vertex(4, 0), {}},
        {"other winding", Vertex(0, 0), Vertex(64, 0), Vertex(0, 64), {}},
        {"top vertex on a sample", Vertex(32, 16), Vertex(16, 48), Vertex(48, 48), {{2, 2}}},
        {"flat top", Vertex(64, 16), Vertex(0, 16), Vertex(32, 64),
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}},
        {"between sample rows", Vertex(0, 1), Vertex(0, 15), Vertex(60, 8), {}},
    };
    for (int subdivided = 0; subdivided < 2; ++subdivided) {
        for (const CoverageCase& c : cases) {
            RasterHarness h(16, 8);
            h.rasterizer.subdivide = static_cast<uint8_t>(subdivided);
            h.Triangle<swr::FragmentShaderPlain>(c.a, c.b, c.c);
            EXPECT_EQ(h.Written(), c.expected) << c.name << (subdivided ? " (subdivided)" : "");
        }
    }
}

TEST(TriangleDrawerTest, SplitSquareMovedBySubPixelsStaysExact) {
    RasterHarness first(16, 8), second(16, 8);
    first.Triangle<swr::FragmentShaderPlain>(Vertex(8, 8), Vertex(8, 72), Vertex(72, 8));
    second.Triangle<swr::FragmentShaderPlain>(Vertex(72, 72), Vertex(72, 8), Vertex(8, 72));
    EXPECT_EQ(first.Written().size(), 6u);
    EXPECT_EQ(second.Written().size(), 10u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inSquare = x >= 1 && x <= 4 && y >= 1 && y <= 4;
            EXPECT_EQ((first.Colour(x, y) != 0) + (second.Colour(x, y) != 0), inSquare ? 1 : 0) << x << "," << y;
        }
}

struct EdgeCase {
    int32_t sx, sy, tx, ty;
    int32_t y, rows, denominator, x, error, xStep, errorStep;
    std::vector<int32_t> columns;
};

TEST(EdgeStepperTest, WorkedEdges) {
    const EdgeCase cases[] = {
        {8, 8, 40, 72, 1, 4, 1024, 1, 767, 0, 512, {1, 2, 2, 3}},
        {40, 8, 8, 72, 1, 4, 1024, 3, 255, -1, 512, {3, 2, 2, 1}},
        {0, 0, 0, 64, 0, 4, 1024, 0, 1023, 0, 0, {0, 0, 0, 0}},
        {-8, -24, -8, 8, -1, 2, 512, 0, 255, 0, 0, {0, 0}},
    };
    for (const EdgeCase& c : cases) {
        swr::EdgeStepper e;
        e.SetUp(Vertex(c.sx, c.sy), Vertex(c.tx, c.ty));
        EXPECT_EQ(e.y, c.y);
        EXPECT_EQ(e.rowsLeft, c.rows);
        EXPECT_EQ(e.denominator, c.denominator);
        EXPECT_EQ(e.x, c.x);
        EXPECT_EQ(e.error, c.error);
        EXPECT_EQ(e.xStep, c.xStep);
        EXPECT_EQ(e.errorStep, c.errorStep);
        std::vector<int32_t> columns;
        while (e.rowsLeft > 0) {
            columns.push_back(e.x);
            e.Advance();
        }
        EXPECT_EQ(columns, c.columns) << c.sx << "," << c.sy;
    }
    swr::EdgeStepper flat;
    flat.SetUp(Vertex(0, 17), Vertex(64, 30));
    EXPECT_EQ(flat.y, 2);
    EXPECT_EQ(flat.rowsLeft, 0);
}

// Jumping k rows leaves an edge as k steps do, and counts their carries (one division), on every
// edge the drawer walks: ordinary ones and the widest and tallest of the input range. Only edges
// far outside that range have an error term that could wrap (a denominator of 0, negative, or
// past 2^30 with a large step); the drawer draws none of their rows. One past 2^30 with a small
// step is still exact.
TEST(EdgeStepperTest, JumpEqualsSteppingRowByRow) {
    const int32_t lo = kRasterInputMin, hi = kRasterInputMax;
    const struct {
        const char* name;
        int32_t sx, sy, tx, ty;
        bool walkable;  // the error term cannot wrap
    } edges[] = {
        {"worked", 8, 8, 40, 72, true},
        {"leaning left", 40, 8, -300, 1000, true},
        {"across the input range", lo, lo, hi, hi, true},
        {"across it the other way", hi, lo, lo, hi, true},
        {"far off to the side", hi, -5000, lo, 900, true},
        {"tallest", 37, lo, 1001, hi, true},
        {"denominator past 2^30, small step", -77, -(1 << 26), 40000, (1 << 25) + 333, true},
        {"denominator 0", 0, -(1 << 27), 1, 1 << 27, false},
        {"denominator negative", 12345, -(1 << 26), -999999, (1 << 26) + (1 << 20), false},
        {"denominator past 2^30, error wraps", 0, -(1 << 26), 93750000, (1 << 25) + 333, false},
        {"whole range", -2147483647, INT32_MIN, 2147483647, 2147483600, false},
    };
    for (const auto& c : edges) {
        swr::EdgeStepper start;
        start.SetUp(Vertex(c.sx, c.sy), Vertex(c.tx, c.ty));
        ASSERT_GT(start.rowsLeft, 0) << c.name;
        EXPECT_EQ(start.Walkable(), c.walkable) << c.name;
        if (!c.walkable) continue;
        for (int32_t rows : {0, 1, 2, 7, 1000, 65535, 123457, 1 << 20}) {
            if (rows > start.rowsLeft) continue;
            swr::EdgeStepper stepped = start, jumped = start;
            uint32_t carries = 0;
            for (int32_t n = 0; n < rows; ++n) carries += stepped.Advance() ? 1u : 0u;
            EXPECT_EQ(jumped.Jump(rows), carries) << c.name << " " << rows;
            EXPECT_EQ(jumped.x, stepped.x) << c.name << " " << rows;
            EXPECT_EQ(jumped.error, stepped.error) << c.name << " " << rows;
            EXPECT_EQ(jumped.y, stepped.y) << c.name << " " << rows;
            EXPECT_EQ(jumped.rowsLeft, stepped.rowsLeft) << c.name << " " << rows;
        }
    }
}

// The refusal never touches what the projection hands over: every edge between vertices of the
// input range is walkable, its ends and corners among them.
TEST(EdgeStepperTest, EveryEdgeOfTheInputRangeIsWalkable) {
    const int32_t ends[] = {kRasterInputMin, kRasterInputMin + 1, -16, -1, 0, 15, kRasterInputMax - 1, kRasterInputMax};
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t x : ends)
        for (int32_t y : ends) points.emplace_back(x, y);
    std::mt19937 random(35);
    std::uniform_int_distribution<int32_t> coordinate(kRasterInputMin, kRasterInputMax);
    for (int k = 0; k < 20000; ++k) points.emplace_back(coordinate(random), coordinate(random));
    for (size_t k = 0; k < points.size(); ++k) {
        const auto [sx, sy] = points[k];
        const auto [tx, ty] = points[(k * 7919 + 1) % points.size()];
        for (const auto& [s, t] : {std::pair{Vertex(sx, sy), Vertex(tx, ty)}, std::pair{Vertex(tx, ty), Vertex(sx, sy)}}) {
            swr::EdgeStepper edge;
            edge.SetUp(s, t);
            ASSERT_TRUE(edge.Walkable()) << s.x << "," << s.y << " to " << t.x << "," << t.y;
        }
    }
    for (int32_t sx : ends)
        for (int32_t tx : ends) {
            swr::EdgeStepper edge;
            edge.SetUp(Vertex(sx, kRasterInputMin), Vertex(tx, kRasterInputMax));
            ASSERT_TRUE(edge.Walkable()) << sx << " to " << tx;
        }
}

TEST(TriangleDrawerTest, PlaneGradientOfTheWorkedExample) {
    // z rising by 0x40000 from V0 to V2 over 4 pixels: one stored-depth unit per column, none per row.
    RasterHarness h(16, 8);
    h.Triangle<swr::FragmentShaderDepth>(Vertex(0, 0, {}, 0), Vertex(0, 64, {}, 0), Vertex(64, 0, {}, 0x40000));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4 - y; ++x) EXPECT_EQ(h.Depth(x, y), x) << x << "," << y;
}

TEST(TriangleDrawerTest, LineSkipDropsRowsButKeepsStepping) {
    const struct {
        int32_t offset;
        std::vector<int> rows;
    } cases[] = {{0, {0, 2}}, {1, {1, 3}}, {2, {0, 2}}};
    for (const auto& c : cases) {
        RasterHarness h(16, 8);
        h.rasterizer.lineSkipMask = 1;
        h.rasterizer.lineSkipOffset = c.offset;
        h.Triangle<swr::FragmentShaderPlain>(Vertex(0, 0), Vertex(0, 64), Vertex(64, 0));
        Pixels expected;
        for (int y : c.rows)
            for (int x = 0; x < 4 - y; ++x) expected.emplace_back(x, y);
        EXPECT_EQ(h.Written(), expected) << c.offset;
    }
}

// On the affine path the values on the first drawn column and row of a clipped triangle are those
// of the unclipped walk. (The subdivided path starts its 16-pixel blocks at the clip edge instead.)
TEST(TriangleDrawerTest, ClippedTriangleKeepsTheUnclippedValues) {
    std::vector<uint16_t> texture(37 * 23);
    for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    const RasterVertex a = Vertex(-37, -51, {0x1234, -0x5678, 0x9000, 0x4000, 0x2000}, 0x12345678);
    const RasterVertex b = Vertex(45, 700, {0x31234, 0x25678, 0x1000, 0xC000, 0xF000}, 0x02345678);
    const RasterVertex c = Vertex(900, 11, {-0x21234, 0x15678, 0x7000, 0x8000, 0x10000}, 0x32345678);
    {
        RasterHarness whole(64, 48), clipped(64, 48);
        for (RasterHarness* h : {&whole, &clipped}) h->BindTexture(texture, 37, 23);
        clipped.rasterizer.SetClipRect(7, 5, 30, 20);
        whole.Triangle<swr::FragmentShaderTexColorDepth>(a, b, c);
        clipped.Triangle<swr::FragmentShaderTexColorDepth>(a, b, c);
        int drawn = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= 7 && x < 37 && y >= 5 && y < 25;
                if (!inside) {
                    EXPECT_EQ(clipped.Colour(x, y), 0) << x << "," << y;
                    continue;
                }
                drawn += clipped.Colour(x, y) != 0;
                EXPECT_EQ(clipped.Colour(x, y), whole.Colour(x, y)) << x << "," << y;
                EXPECT_EQ(clipped.Depth(x, y), whole.Depth(x, y)) << x << "," << y;
            }
        EXPECT_GT(drawn, 0);
    }
}

}  // namespace
