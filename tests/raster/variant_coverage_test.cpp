// Every variant covers the same pixels as the Plain variant on the affine path, by either path,
// and wild coordinates never lead a drawer outside its buffers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster_harness.h"

namespace {

using namespace raster_test;
using TriangleDraw = void (*)(RasterHarness&, const RasterVertex&, const RasterVertex&, const RasterVertex&);
using LineDraw = void (*)(RasterHarness&, const RasterVertex&, const RasterVertex&);
using PointDraw = void (*)(RasterHarness&, const RasterVertex&);

// One entry per fragment shader variant, with its name used in failure messages and a drawer for
// each primitive kind.
struct VariantDrawers {
    const char* name;
    TriangleDraw triangle;
    LineDraw line;
    PointDraw point;
};

// Captureless lambdas convert to plain function pointers, so each variant's templated Triangle,
// Line and Point calls can sit side by side in a runtime vector.
template <class F> VariantDrawers DrawersOf(const char* name) {
    return {name,
            [](RasterHarness& h, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) { h.Triangle<F>(a, b, c); },
            [](RasterHarness& h, const RasterVertex& a, const RasterVertex& b) { h.Line<F>(a, b); },
            [](RasterHarness& h, const RasterVertex& a) { h.Point<F>(a); }};
}

std::vector<VariantDrawers> AllVariants() {
    using namespace swr;
    // Plain must stay first: the coverage test takes its reference from the first variant drawn on
    // the unsubdivided pass.
    return {DrawersOf<FragmentShaderPlain>("Plain"), DrawersOf<FragmentShaderDepth>("Depth"),
            DrawersOf<FragmentShaderLit>("Lit"), DrawersOf<FragmentShaderLitDepth>("LitDepth"),
            DrawersOf<FragmentShaderColor>("Color"), DrawersOf<FragmentShaderColorDepth>("ColorDepth"),
            DrawersOf<FragmentShaderColorLit>("ColorLit"), DrawersOf<FragmentShaderColorLitDepth>("ColorLitDepth"),
            DrawersOf<FragmentShaderTex>("Tex"), DrawersOf<FragmentShaderTexDepth>("TexDepth"),
            DrawersOf<FragmentShaderTexLit>("TexLit"), DrawersOf<FragmentShaderTexLitDepth>("TexLitDepth"),
            DrawersOf<FragmentShaderTexColor>("TexColor"), DrawersOf<FragmentShaderTexColorDepth>("TexColorDepth"),
            DrawersOf<FragmentShaderTexColorLit>("TexColorLit"),
            DrawersOf<FragmentShaderTexColorLitDepth>("TexColorLitDepth")};
}

// Clear colour of every target; any pixel that differs from it counts as covered, which is why
// Bright's varyings must never produce it.
constexpr uint16_t kBackground = 0x5A5A;

// Varyings that never give the background colour: the texture is white, the colour full, the
// light at its top level, in whichever slots the variant reads them.
RasterVertex Bright(int32_t x, int32_t y, int32_t w) {
    RasterVertex v = Vertex(x, y, {}, 0x10000000, w);
    // Each of the eight varying slots gets 255 in 16.16 (255 * 0x10000), so whichever slots a
    // variant reads hold the full value.
    for (int k = 0; k < 8; ++k) v.varyings[k] = 255 * 0x10000;
    return v;
}

// Row-major, one flag per pixel over the whole target, not just the clip rectangle, so stray
// pixels outside the clip also show up as differences.
std::vector<bool> Coverage(const RasterHarness& h) {
    std::vector<bool> out;
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x) out.push_back(h.Colour(x, y) != kBackground);
    return out;
}

TEST(VariantCoverageTest, EveryVariantAndPathCoversThePlainPixels) {
    const std::vector<VariantDrawers> variants = AllVariants();
    // A 5x3 all-0xFFFF texture: every texel is white, whatever coordinates a variant samples.
    const std::vector<uint16_t> texture(5 * 3, 0xFFFF);
    std::mt19937 random(99);
    // Inclusive on both ends, e.g. range(0, 8) takes random() % 9.
    auto range = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1)); };
    for (int trial = 0; trial < 60; ++trial) {
        RasterVertex v[3];
        // Fixed28_4 coordinates, 16 units a pixel: 40 * 16 is the target's right edge, so vertices
        // land up to 200 units (12.5 pixels) beyond each side.
        for (RasterVertex& p : v) p = Bright(range(-200, 40 * 16 + 200), range(-200, 30 * 16 + 200), range(0x8000, 0x40000));
        // Cross product of (v0 - v1) and (v2 - v1); a negative one swaps v0 and v2, so every
        // triangle arrives with cross >= 0, and degenerate ones stay as they are.
        const int64_t cross = static_cast<int64_t>(v[2].y - v[1].y) * (v[0].x - v[1].x) -
                              static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[1].x);
        if (cross < 0) std::swap(v[0], v[2]);
        // One clip rectangle per trial, shared by all variants and both paths; clipX + clipW can
        // reach 58, past the 40-pixel width.
        const int32_t clipX = range(0, 8), clipY = range(0, 8), clipW = range(10, 50), clipH = range(10, 40);
        // Reset each trial; the first draw of the trial, Plain on the affine path, fills it, and
        // the subdivided pass is compared against it too.
        std::vector<bool> reference;
        for (int subdivided = 0; subdivided < 2; ++subdivided)
            for (const VariantDrawers& variant : variants) {
                // A fresh harness for every draw, so no variant sees pixels left by another.
                RasterHarness h(40, 30);
                h.Clear(kBackground, 0xFFFF);
                h.BindTexture(texture, 5, 3);
                h.rasterizer.subdivide = static_cast<uint8_t>(subdivided);
                h.rasterizer.SetClipRect(clipX, clipY, clipW, clipH);
                variant.triangle(h, v[0], v[1], v[2]);
                if (reference.empty()) reference = Coverage(h);
                EXPECT_EQ(Coverage(h), reference) << variant.name << (subdivided ? " subdivided" : "") << " trial " << trial;
            }
    }
}

// Coordinates outside the input range (raster_vertex.h) wrap the set-up arithmetic; whether drawn
// or refused, writes still stay inside the clip rectangle and the buffers. (The line is kept to
// 2^20 units: its drawer steps every pixel.)
TEST(VariantCoverageTest, WildCoordinatesStayInsideTheBuffers) {
    const std::vector<VariantDrawers> variants = AllVariants();
    const std::vector<uint16_t> texture(5 * 3, 0xFFFF);
    const int32_t far = 1 << 20;  // 65536 pixels in Fixed28_4
    // Coordinates far outside the input range plus w values of 0, negative, 1 and 0x7FFFFFFF,
    // chosen to make the set-up arithmetic wrap.
    const RasterVertex corners[][3] = {
        {Bright(-far, -far, 0x10000), Bright(-far, far, 0x10), Bright(far, 0, 0x7FFFFFFF)},
        {Bright(0, 0, 0), Bright(-far, 77, 0x10000), Bright(far, 80, -0x10000)},
        {Bright(300, -far, 0x10000), Bright(301, far, 0x10000), Bright(far, far, 0x10000)},
        {Bright(INT32_MAX, 16, 1), Bright(INT32_MIN, 0, 1), Bright(5, 400, 1)},
    };
    for (const VariantDrawers& variant : variants)
        for (const auto& tri : corners)
            for (int subdivided = 0; subdivided < 2; ++subdivided) {
                RasterHarness h(40, 30);
                h.Clear(kBackground, 0xFFFF);
                h.BindTexture(texture, 5, 3);
                h.rasterizer.subdivide = static_cast<uint8_t>(subdivided);
                h.rasterizer.SetClipRect(3, 4, 30, 20);
                variant.triangle(h, tri[0], tri[1], tri[2]);
                // Drawn in both orders so whichever winding the drawer accepts or refuses is
                // exercised.
                variant.triangle(h, tri[2], tri[1], tri[0]);
                variant.line(h, Bright(-far, 3 * 16, 0x10000), Bright(far, 20 * 16, 0x10000));
                // tri[1] can sit tens of thousands of pixels off the target.
                variant.point(h, tri[1]);
                EXPECT_TRUE(h.GuardsIntact()) << variant.name;
                // SetClipRect(3, 4, 30, 20) leaves columns 3..32 and rows 4..23; everything
                // outside must still be background.
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x)
                        if (x < 3 || x >= 33 || y < 4 || y >= 24) {
                            EXPECT_EQ(h.Colour(x, y), kBackground) << variant.name;
                        }
            }
}

}  // namespace
