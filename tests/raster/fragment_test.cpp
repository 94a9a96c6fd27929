// The fragment stage and the point drawer: pixel choice, clip and line skip, the depth test, the
// texel address rule, the colour key, and the colour formulas of every variant family, including
// vertex colours outside 0..1.0 (held to the range) and a texture of zero size (no texture).
#include <gtest/gtest.h>

#include <vector>

#include "raster_harness.h"

namespace {

using namespace raster_test;
using PointDraw = void (*)(RasterHarness&, const RasterVertex&);

// Adapts the templated point drawer to a PointDraw pointer, so that a table of cases can pick the
// variant.
template <class F> void DrawPointAs(RasterHarness& h, const RasterVertex& v) { h.Point<F>(v); }

// 1.0 in units of 0x10000, the scale of colours, texture coordinates and light.
constexpr int32_t kOne = 0x10000;

// x and y are in sixteenths of a pixel; px, py is the single pixel expected when drawn is true.
struct PointPixelCase {
    int32_t x, y;
    int32_t skipOffset, skipMask;
    bool drawn;
    int px, py;
};

TEST(PointDrawerTest, PixelChoiceClipAndLineSkip) {
    const PointPixelCase cases[] = {
        {168, 324, 0, 0, true, 10, 20},  // 10.5, 20.25 -> pixel (10, 20)
        {-1, 32, 0, 0, false, 0, 0},     // column -1 is left of clipX0 = 0
        {2 * 16, 4 * 16, 0, 0, true, 2, 4},   // clipX0, clipY0 corner (set below to 2, 4)
        {1 * 16, 10 * 16, 0, 0, false, 0, 0}, // column clipX0 - 1
        {5 * 16, 3 * 16, 0, 0, false, 0, 0},  // row clipY0 - 1
        {40 * 16, 10 * 16, 0, 0, false, 0, 0},  // column clipX1
        {10 * 16, 30 * 16, 0, 0, false, 0, 0},  // row clipY1
        {10 * 16, 6 * 16, 0, 1, true, 10, 6},   // even row, mask 1
        {10 * 16, 7 * 16, 0, 1, false, 0, 0},   // odd row, mask 1
        {10 * 16, 7 * 16, 1, 1, true, 10, 7},   // odd row, offset 1
        {10 * 16, 6 * 16, 1, 1, false, 0, 0},
    };
    for (const PointPixelCase& c : cases) {
        RasterHarness h;
        // The clip is given as corner and size, so 2, 4, 38, 26 covers columns 2..39 and rows
        // 4..29. That makes column 40 and row 30 the first ones outside.
        h.rasterizer.SetClipRect(2, 4, 38, 26);
        h.rasterizer.lineSkipOffset = c.skipOffset;
        // With mask 1, a row is skipped when it and the offset differ in parity: offset 0 drops
        // row 7 and offset 1 drops row 6.
        h.rasterizer.lineSkipMask = c.skipMask;
        h.Point<swr::FragmentShaderPlain>(Vertex(c.x, c.y));
        const auto written = h.Written();
        if (c.drawn) {
            ASSERT_EQ(written.size(), 1u) << c.x << "," << c.y;
            EXPECT_EQ(written[0], std::make_pair(c.px, c.py));
        } else {
            EXPECT_TRUE(written.empty()) << c.x << "," << c.y;
        }
    }
}

// varyings fill the vertex's slots from slot 0; expected is the 16-bit pixel the variant must
// write.
struct ColourCase {
    const char* name;
    PointDraw draw;
    std::vector<int32_t> varyings;
    uint16_t texel;  // the whole 1 x 1 texture, when the variant has one
    uint16_t expected;
};

// Pixels are RGB565 and channels truncate. Red 1.0 gives 31 (0xF800), green 0.5 gives 31.5, kept
// as 31 (0x03E0), and blue 0.25 gives 7.75, kept as 7; together they make 0xFBE7. Texel 0x8410
// (16, 32, 16) halved gives 0x4208. Light 128 gives the same 0x7BEF as colour 0.5, and light below
// 1 gives black.
TEST(FragmentTest, ColourFormulasOfEveryFamily) {
    using namespace swr;
    const ColourCase cases[] = {
        {"plain", DrawPointAs<FragmentShaderPlain>, {}, 0, 0xFFFF},
        {"depth", DrawPointAs<FragmentShaderDepth>, {}, 0, 0xFFFF},
        {"plain ignores varyings", DrawPointAs<FragmentShaderPlain>, {5, 6, 7}, 0, 0xFFFF},
        {"tex", DrawPointAs<FragmentShaderTex>, {0, 0}, 0x1234, 0x1234},
        {"color 1 .5 .25", DrawPointAs<FragmentShaderColor>, {kOne, kOne / 2, kOne / 4}, 0, 0xFBE7},
        {"color half", DrawPointAs<FragmentShaderColor>, {kOne / 2, kOne / 2, kOne / 2}, 0, 0x7BEF},
        {"color black", DrawPointAs<FragmentShaderColor>, {0, 0, 0}, 0, 0x0000},
        {"color depth", DrawPointAs<FragmentShaderColorDepth>, {kOne, kOne, kOne}, 0, 0xFFFF},
        {"lit 255", DrawPointAs<FragmentShaderLit>, {255 * kOne}, 0, 0xFFFF},
        {"lit 300", DrawPointAs<FragmentShaderLit>, {300 * kOne}, 0, 0xFFFF},
        {"lit 128", DrawPointAs<FragmentShaderLit>, {128 * kOne}, 0, 0x7BEF},
        {"lit 0.99", DrawPointAs<FragmentShaderLit>, {kOne * 99 / 100}, 0, 0x0000},
        {"lit -0.5", DrawPointAs<FragmentShaderLit>, {-kOne / 2}, 0, 0x0000},
        {"colorlit full", DrawPointAs<FragmentShaderColorLit>, {kOne, kOne, kOne, 255 * kOne}, 0, 0xFFFF},
        {"texcolorlit full", DrawPointAs<FragmentShaderTexColorLit>, {0, 0, kOne, kOne, kOne, 255 * kOne}, 0xFFFF,
         0xF7DE},
        {"texcolorlit half", DrawPointAs<FragmentShaderTexColorLit>,
         {0, 0, kOne / 2, kOne / 2, kOne / 2, 128 * kOne}, 0xFFFF, 0x39E7},
        {"texcolorlit 8410", DrawPointAs<FragmentShaderTexColorLit>, {0, 0, kOne, kOne, kOne, 255 * kOne}, 0x8410,
         0x7BEF},
        {"texcolor full", DrawPointAs<FragmentShaderTexColor>, {0, 0, kOne, kOne, kOne}, 0xFFFF, 0xFFFF},
        {"texcolor half", DrawPointAs<FragmentShaderTexColor>, {0, 0, kOne / 2, kOne / 2, kOne / 2}, 0x8410, 0x4208},
        {"texlit ignores light", DrawPointAs<FragmentShaderTexLit>, {0, 0, 3 * kOne}, 0x4321, 0x4321},
        {"texlitdepth ignores light", DrawPointAs<FragmentShaderTexLitDepth>, {0, 0, -kOne}, 0x4321, 0x4321},
        // Vertex colours are held to 0..1.0: nothing carries into the next colour field.
        {"green above one", DrawPointAs<FragmentShaderColor>, {0, 0x10200, 0}, 0, 0x07E0},
        {"red above one", DrawPointAs<FragmentShaderColor>, {0x10200, 0, 0}, 0, 0xF800},
        {"red below zero", DrawPointAs<FragmentShaderColor>, {-1, 0, 0}, 0, 0x0000},
        {"blue below zero lit", DrawPointAs<FragmentShaderColorLit>, {0, 0, -5, 255 * kOne}, 0, 0x0000},
        {"texcolor above one", DrawPointAs<FragmentShaderTexColor>, {0, 0, 0x18000, 0x18000, 0x18000}, 0x8410,
         0x8410},
    };
    for (const ColourCase& c : cases) {
        RasterHarness h;
        const std::vector<uint16_t> texture{c.texel};
        // The 1 x 1 texture is keyed on 0xF81F, which equals none of the texels here, so the key
        // never fires.
        h.BindTexture(texture, 1, 1, 0xF81F, true);
        // 53 and 41 sixteenths land in pixel (3, 2).
        RasterVertex v = Vertex(3 * 16 + 5, 2 * 16 + 9, {}, 0x12345678);
        for (size_t k = 0; k < c.varyings.size(); ++k) v.varyings[k] = c.varyings[k];
        c.draw(h, v);
        EXPECT_EQ(h.Colour(3, 2), c.expected) << c.name;
    }
}

struct DepthCase {
    int32_t z;
    uint16_t stored;
    bool passes;
};

// A fragment passes when the upper 16 bits of z, read unsigned, are at most the stored depth, and
// equal values pass. 0x80000000 gives 0x8000, above 0x7FFF, so it fails where a signed reading
// would pass.
TEST(FragmentTest, DepthTestComparesTheUpperSixteenBits) {
    const DepthCase cases[] = {
        {0x1234FFFF, 0x1234, true},
        {0x12340000, 0x1234, true},
        {0x12350000, 0x1234, false},
        {0x00010000, 0x1234, true},
        {static_cast<int32_t>(0xFFFF0000u), 0xFFFF, true},  // z taken as unsigned
        {static_cast<int32_t>(0x80000000u), 0x7FFF, false},
    };
    for (const DepthCase& c : cases) {
        RasterHarness h;
        // Sets every pixel to black and to the case's stored depth.
        h.Clear(0x0000, c.stored);
        h.Point<swr::FragmentShaderDepth>(Vertex(16, 16, {}, c.z));
        EXPECT_EQ(h.Colour(1, 1), c.passes ? 0xFFFF : 0x0000) << std::hex << c.z;
        // A passing fragment stores the upper 16 bits of its z; a failing one leaves the depth as
        // it was.
        EXPECT_EQ(h.Depth(1, 1), c.passes ? static_cast<uint16_t>(static_cast<uint32_t>(c.z) >> 16) : c.stored);
    }
}

// The texel equals the key colour. With the key on the colour stays black, yet the depth still
// becomes 0x2000, the upper half of z.
TEST(FragmentTest, KeyedTexelKeepsTheNewDepthButNotTheColour) {
    const std::vector<uint16_t> texture{0xF810};
    for (bool keyOn : {true, false}) {
        RasterHarness h;
        h.BindTexture(texture, 1, 1, 0xF810, keyOn);
        h.Point<swr::FragmentShaderTexDepth>(Vertex(16, 16, {0, 0}, 0x20000000));
        EXPECT_EQ(h.Depth(1, 1), 0x2000);
        EXPECT_EQ(h.Colour(1, 1), keyOn ? 0x0000 : 0xF810);
    }
}

// An 8 x 4 texture whose texel at stored row r, column c is 0x100 * r + c + 1.
struct TexelCase {
    // column and storedRow locate the expected texel in the texture's storage order.
    int32_t u, v;
    int column, storedRow;
};

TEST(FragmentTest, TexelAddressRepeatsAndFlipsRows) {
    std::vector<uint16_t> texture(32);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) texture[r * 8 + c] = static_cast<uint16_t>(0x100 * r + c + 1);
    // Every case fits column = floor(frac(u) x 7) and stored row = 3 - floor(frac(v) x 3), with
    // frac taken modulo 1.0. So u 0xFFFF gives column 6, not 7; u -0.25 repeats as 0.75 and gives
    // 5; v 0 reads the last stored row and v 0.5 reads row 2.
    const TexelCase cases[] = {
        {0, 0, 0, 3},
        {0xFFFF, 0, 6, 3},
        {kOne, 0, 0, 3},
        {-kOne / 4, 0, 5, 3},
        {3 * kOne / 4, 0, 5, 3},
        {0, 0xFFFF, 0, 1},
        {0, kOne / 2, 0, 2},
        {0, -kOne / 2, 0, 2},
        {0, 5 * kOne + 1, 0, 3},
    };
    for (const TexelCase& c : cases) {
        RasterHarness h;
        h.BindTexture(texture, 8, 4);
        h.Point<swr::FragmentShaderTex>(Vertex(16, 16, {c.u, c.v}));
        EXPECT_EQ(h.Colour(1, 1), 0x100 * c.storedRow + c.column + 1) << c.u << "," << c.v;
    }
}

TEST(FragmentTest, TwoByTwoTextureShowsOnlyItsFirstColumn) {
    const std::vector<uint16_t> texture{0x0011, 0x0012, 0x0021, 0x0022};
    // By the same rule width 2 scales u by 1, so every u below 1.0 reads column 0, and v 0 reads
    // stored row 1, texel 0x0021.
    for (int32_t u : {0, 0x4000, 0x8000, 0xFFFF}) {
        RasterHarness h;
        h.BindTexture(texture, 2, 2);
        h.Point<swr::FragmentShaderTex>(Vertex(16, 16, {u, 0}));
        EXPECT_EQ(h.Colour(1, 1), 0x0021) << u;
    }
}

// A bound texture of width or height 0 is no texture: the texture variants draw as their
// variant without texture would, with the other varyings in place.
TEST(FragmentTest, ZeroSizedTextureCountsAsNoTexture) {
    const std::vector<uint16_t> texture{0x1234};
    const struct {
        int w, h;
    } sizes[] = {{0, 1}, {1, 0}, {0, 0}, {-3, 4}};
    // A negative width counts as zero size too.
    for (const auto& size : sizes) {
        RasterHarness h;
        h.BindTexture(texture, size.w, size.h);
        h.Point<swr::FragmentShaderTex>(Vertex(16, 16, {0, 0}));
        // The colour varyings still start at slot 2, after u and v, and give the untextured
        // results: 0xFBE7 for 1, 0.5, 0.25 and 0x7BEF for half.
        h.Point<swr::FragmentShaderTexColor>(Vertex(32, 16, {0, 0, kOne, kOne / 2, kOne / 4}));
        h.Point<swr::FragmentShaderTexColorDepth>(Vertex(48, 16, {0, 0, kOne / 2, kOne / 2, kOne / 2}, 0x30000000));
        EXPECT_EQ(h.Colour(1, 1), 0xFFFF);
        EXPECT_EQ(h.Colour(2, 1), 0xFBE7);
        EXPECT_EQ(h.Colour(3, 1), 0x7BEF);
        // The depth test and write still happen while the texture is ignored.
        EXPECT_EQ(h.Depth(3, 1), 0x3000);
    }
    // A harness with no texture bound draws as one bound at zero size does.
    RasterHarness unbound;
    unbound.Point<swr::FragmentShaderTex>(Vertex(16, 16, {0, 0}));
    EXPECT_EQ(unbound.Colour(1, 1), 0xFFFF);
}

}  // namespace
