// Differential test of both triangle paths on the value patterns that random corners seldom give and
// that the drawers treat specially: vertex colours equal at every corner (full white, above 1.0,
// below 0, in between), one w at every corner, and colour ramps that stay inside 0..1.0 or leave
// it. A model restating each path in closed form must agree bit for bit with the drawers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/fixed_reciprocal.h"
#include "raster_harness.h"
#include "triangle_model.h"

namespace {

using namespace raster_test;

int32_t FixedProduct(int32_t a, int32_t b) { return S(static_cast<uint32_t>((static_cast<int64_t>(a) * b) >> 16)); }

// Both paths over the same row walk: the plane value of interpolant i at (col, y) in wrapping
// arithmetic from the left edge's start, then either the value itself (affine) or the span's
// blocks and tail (subdivided). Interpolants: affine [z?, varyings]; subdivided [1/w, z, varying/w].
void ModelTriangle(const ModelTarget& m, Bits bits, const RasterVertex& v0, const RasterVertex& v1,
                   const RasterVertex& v2, bool subdivided) {
    const int32_t a = v0.x - v1.x, b = v0.y - v1.y, c = v2.x - v0.x, d = v2.y - v0.y;
    const int64_t area = static_cast<int64_t>(d) * a - static_cast<int64_t>(b) * c;
    if (area <= 15) return;
    const int32_t reciprocal = AreaReciprocal(static_cast<int32_t>(area));
    const int V = bits.varyings();
    const int count = subdivided ? 2 + V : bits.d + V;
    auto interpolants = [&](const RasterVertex& v) {
        std::vector<int32_t> out(count, 0);
        if (!subdivided) {
            if (bits.d) out[0] = v.z;
            for (int k = 0; k < V; ++k) out[bits.d + k] = v.varyings[k];
            return out;
        }
        const int32_t oneOverW = FixedReciprocal(v.w);
        out[0] = V > 0 ? oneOverW : 0;
        out[1] = bits.d ? v.z : 0;
        for (int k = 0; k < V; ++k) out[2 + k] = FixedProduct(oneOverW, v.varyings[k]);
        return out;
    };
    const std::vector<int32_t> p0 = interpolants(v0), p1 = interpolants(v1), p2 = interpolants(v2);
    std::vector<int32_t> ddx(count), ddy(count);
    for (int i = 0; i < count; ++i) {
        const int32_t e = S(U(p0[i]) - U(p1[i])), f = S(U(p2[i]) - U(p0[i]));
        ddx[i] = ModelGradient(static_cast<int64_t>(e) * d - static_cast<int64_t>(f) * b, reciprocal);
        ddy[i] = ModelGradient(static_cast<int64_t>(f) * a - static_cast<int64_t>(e) * c, reciprocal);
    }
    const SortedTriangle sorted = SortTriangle(v0, v1, v2);
    const int32_t firstRow = FirstRowAtOrBelow(sorted.top->y), endRow = FirstRowAtOrBelow(sorted.bottom->y);
    for (int32_t y = firstRow; y < endRow; ++y) {
        if ((U(y) + U(m.skipOffset)) & U(m.skipMask)) continue;
        if (y < m.y0 || y >= m.y1) continue;
        const RowEdges edges = EdgesOfRow(sorted, y);
        const int32_t xl = EdgeColumn(*edges.leftFrom, *edges.leftTo, y);
        const int32_t xr = EdgeColumn(*edges.rightFrom, *edges.rightTo, y);
        const int32_t startRow = FirstRowAtOrBelow(edges.leftFrom->y);
        const int32_t startCol = EdgeColumn(*edges.leftFrom, *edges.leftTo, startRow);
        const int32_t ex = 16 * startCol - edges.leftFrom->x, ey = 16 * startRow - edges.leftFrom->y;
        const std::vector<int32_t> start = interpolants(*edges.leftFrom);
        auto plane = [&](int i, int32_t col) {
            const uint32_t atStart = U(start[i]) + U(S(U(ddx[i]) * U(ex)) >> 4) + U(S(U(ddy[i]) * U(ey)) >> 4);
            return S(atStart + U(y - startRow) * U(ddy[i]) + U(col - startCol) * U(ddx[i]));
        };
        const int32_t end = std::min(xr, m.x1);
        int32_t col = std::max(xl, m.x0);
        if (!subdivided) {
            std::vector<int32_t> value(count);
            for (; col < end; ++col) {
                for (int i = 0; i < count; ++i) value[i] = plane(i, col);
                ModelFragment(m, bits, col, y, value);
            }
            continue;
        }
        std::vector<int32_t> fragment(bits.d + V);
        while (col < end) {
            const int32_t length = std::min(end - col, 16);
            const bool block = length == 16;
            const int32_t lengthReciprocal = FixedReciprocal(length << 16);
            std::vector<int32_t> value(V), step(V);
            const int32_t wa = FixedReciprocal(plane(0, col));
            const int32_t wb = FixedReciprocal(S(U(plane(0, col)) + U(length) * U(ddx[0])));
            for (int k = 0; k < V; ++k) {
                value[k] = FixedProduct(wa, plane(2 + k, col));
                const int32_t atEnd = FixedProduct(wb, S(U(plane(2 + k, col)) + U(length) * U(ddx[2 + k])));
                const int32_t difference = S(U(atEnd) - U(value[k]));
                step[k] = block ? difference / 16 : FixedProduct(difference, lengthReciprocal);
            }
            const int32_t zLength = S(U(length) * U(ddx[1]));
            const int32_t zStep = block ? zLength / 16 : FixedProduct(zLength, lengthReciprocal);
            for (int n = 0; n < length; ++n) {
                size_t slot = 0;
                if (bits.d) fragment[slot++] = S(U(plane(1, col)) + U(n) * U(zStep));
                for (int k = 0; k < V; ++k) fragment[slot++] = S(U(value[k]) + U(n) * U(step[k]));
                ModelFragment(m, bits, col + n, y, fragment);
            }
            col += length;
        }
    }
}

using TriangleDraw = void (*)(RasterHarness&, const RasterVertex&, const RasterVertex&, const RasterVertex&);
template <class F>
void DrawAs(RasterHarness& h, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    h.Triangle<F>(a, b, c);
}

struct VariantCase {
    const char* name;
    TriangleDraw draw;
    Bits bits;
};

// How the corners' colours and w are chosen.
struct Pattern {
    const char* name;
    int32_t flatColour[3];  // the colour of every corner; kRamp: a different colour per corner
    bool oneW;              // every corner has the same w
    int32_t rampLow, rampHigh;  // range of the per-corner colours of a ramp
};
constexpr int32_t kRamp = INT32_MIN;

TEST(FlatValuesTest, DrawersAgreeWithTheModelOnFlatColoursAndOneW) {
    using namespace swr;
    const VariantCase variants[] = {
        {"Color", DrawAs<FragmentShaderColor>, {false, true, false, false}},
        {"ColorDepth", DrawAs<FragmentShaderColorDepth>, {false, true, false, true}},
        {"ColorLit", DrawAs<FragmentShaderColorLit>, {false, true, true, false}},
        {"TexColor", DrawAs<FragmentShaderTexColor>, {true, true, false, false}},
        {"TexColorDepth", DrawAs<FragmentShaderTexColorDepth>, {true, true, false, true}},
        {"TexColorLitDepth", DrawAs<FragmentShaderTexColorLitDepth>, {true, true, true, true}},
        {"TexDepth", DrawAs<FragmentShaderTexDepth>, {true, false, false, true}},
    };
    const Pattern patterns[] = {
        {"full colour, one w", {0x10000, 0x10000, 0x10000}, true, 0, 0},
        {"above full colour, one w", {0x18000, 0x10001, 0x7FFFFFFF}, true, 0, 0},
        {"full colour, w per corner", {0x10000, 0x10000, 0x10000}, false, 0, 0},
        {"part colour, one w", {0x10000, 0x8000, 0xFFFF}, true, 0, 0},
        {"part colour, w per corner", {0x4000, 0x10000, 0xC000}, false, 0, 0},
        {"below zero, one w", {-1, -0x10000, 0x10000}, true, 0, 0},
        {"ramp inside 0..1, one w", {kRamp, 0, 0}, true, 0, 0x10000},
        {"ramp inside 0..1, w per corner", {kRamp, 0, 0}, false, 0, 0x10000},
        {"ramp leaving 0..1, one w", {kRamp, 0, 0}, true, -0x8000, 0x18000},
    };
    const int width = 90, height = 60;
    for (const VariantCase& variant : variants) {
        for (const Pattern& pattern : patterns) {
            for (bool subdivided : {false, true}) {
                std::mt19937 random(4409);
                auto range = [&](int32_t lo, int32_t hi) {
                    return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1));
                };
                std::vector<uint16_t> texture(13 * 7);
                for (uint16_t& t : texture) t = static_cast<uint16_t>(random() | 1);
                int changedTrials = 0;
                for (int trial = 0; trial < 60; ++trial) {
                    RasterHarness h(width, height);
                    h.rasterizer.subdivide = subdivided ? 1 : 0;
                    for (size_t p = 0; p < static_cast<size_t>(width * height); ++p) {
                        h.colour[p] = 0;
                        h.depth[p] = static_cast<uint16_t>(random() | 0x8000);
                    }
                    const bool keyOn = random() & 1;
                    h.BindTexture(texture, 13, 7, texture[random() % texture.size()], keyOn);
                    h.rasterizer.SetClipRect(range(-4, 10), range(-4, 8), range(40, 100), range(30, 70));
                    const int32_t w = range(0x4000, 0x40000);
                    RasterVertex v[3];
                    for (RasterVertex& p : v) {
                        p = Vertex(range(-200, width * 16 + 200), range(-200, height * 16 + 200));
                        p.z = range(0, 0x3FFFFFFE);
                        p.w = pattern.oneW ? w : range(0x4000, 0x40000);
                        for (int k = 0; k < variant.bits.varyings(); ++k) p.varyings[k] = range(-0x30000, 0x30000);
                        const int colourSlot = 2 * variant.bits.t;
                        for (int k = 0; k < 3 && variant.bits.c; ++k) {
                            p.varyings[colourSlot + k] = pattern.flatColour[0] == kRamp
                                                             ? range(pattern.rampLow, pattern.rampHigh)
                                                             : pattern.flatColour[k];
                        }
                        if (variant.bits.l) p.varyings[colourSlot + 3 * variant.bits.c] = range(0, 300 * 65536);
                    }
                    const int64_t cross = static_cast<int64_t>(v[2].y - v[1].y) * (v[0].x - v[1].x) -
                                          static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[1].x);
                    if (cross < 0) std::swap(v[0], v[2]);

                    std::vector<uint16_t> expectedColour = h.colour, expectedDepth = h.depth;
                    ModelTarget m{width, height, &expectedColour, &expectedDepth, &texture, 13, 7,
                                  h.state.colourKey, keyOn,
                                  std::max(h.rasterizer.clipX0, 0), std::max(h.rasterizer.clipY0, 0),
                                  std::min(h.rasterizer.clipX1, width), std::min(h.rasterizer.clipY1, height),
                                  0, 0};
                    ModelTriangle(m, variant.bits, v[0], v[1], v[2], subdivided);
                    changedTrials += expectedColour != h.colour || expectedDepth != h.depth;
                    variant.draw(h, v[0], v[1], v[2]);
                    ASSERT_EQ(h.colour, expectedColour)
                        << variant.name << ", " << pattern.name << (subdivided ? ", subdivided" : ", affine") << ", trial " << trial;
                    ASSERT_EQ(h.depth, expectedDepth)
                        << variant.name << ", " << pattern.name << (subdivided ? ", subdivided" : ", affine") << ", trial " << trial;
                }
                EXPECT_GT(changedTrials, 20) << variant.name << ", " << pattern.name;
            }
        }
    }
}

}  // namespace
