// Differential test of both triangle paths on the value patterns that random corners seldom give and
// that the drawers treat specially: vertex colours equal at every corner (full white, above 1.0,
// below 0, in between), one w at every corner, and colour ramps that stay inside 0..1.0 or leave
// it. A model restating each path in closed form must agree bit for bit with the drawers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster_harness.h"
#include "reference_model.h"

namespace {

using namespace raster_test;

// How the corners' colours and w are chosen.
struct Pattern {
    const char* name;
    // The three entries are red, green and blue, given alike to every corner. A first entry of
    // kRamp instead makes each corner's channels random within rampLow..rampHigh.
    int32_t flatColour[3];  // the colour of every corner; kRamp: a different colour per corner
    bool oneW;              // every corner has the same w
    int32_t rampLow, rampHigh;  // range of the per-corner colours of a ramp
};
// INT32_MIN serves as the ramp marker because no flat pattern uses it as a colour.
constexpr int32_t kRamp = INT32_MIN;

TEST(FlatValuesTest, DrawersAgreeWithTheModelOnFlatColoursAndOneW) {
    using namespace swr;
    // The flags are read below as bits.t, bits.c and bits.l. TexDepth has no vertex colour, so for
    // it the patterns differ only in how w is chosen.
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
                // Seeded afresh for every variant, pattern and path, so a failing trial replays on
                // its own.
                std::mt19937 random(4409);
                auto range = [&](int32_t lo, int32_t hi) {
                    return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1));
                };
                std::vector<uint16_t> texture(13 * 7);
                // Every texel is odd, so no texel equals 0, the colour the target is cleared to
                // below.
                for (uint16_t& t : texture) t = static_cast<uint16_t>(random() | 1);
                int changedTrials = 0;
                for (int trial = 0; trial < 60; ++trial) {
                    RasterHarness h(width, height);
                    h.rasterizer.subdivide = subdivided ? 1 : 0;
                    for (size_t p = 0; p < static_cast<size_t>(width * height); ++p) {
                        h.colour[p] = 0;
                        // Stored depths are at least 0x8000, above the upper half of any corner z
                        // (0x3FFFFFFE gives 0x3FFF).
                        h.depth[p] = static_cast<uint16_t>(random() | 0x8000);
                    }
                    const bool keyOn = random() & 1;
                    // The key colour is a texel of the texture itself, so keyed texels occur
                    // whenever the key is on, which is about half the trials.
                    h.BindTexture(texture, 13, 7, texture[random() % texture.size()], keyOn);
                    // Width and height of 40..100 and 30..70 from a corner at -4..10, -4..8 let
                    // clips cross the 90 x 60 target's edges as well as fall inside it.
                    h.rasterizer.SetClipRect(range(-4, 10), range(-4, 8), range(40, 100), range(30, 70));
                    // Drawn once per trial, so a pattern with oneW gives every corner this same w.
                    const int32_t w = range(0x4000, 0x40000);
                    RasterVertex v[3];
                    for (RasterVertex& p : v) {
                        // Positions are in sixteenths of a pixel and reach 200 of them, 12.5
                        // pixels, past each side.
                        p = Vertex(range(-200, width * 16 + 200), range(-200, height * 16 + 200));
                        p.z = range(0, 0x3FFFFFFE);
                        p.w = pattern.oneW ? w : range(0x4000, 0x40000);
                        // Every varying is made random first; the colour and light slots are then
                        // overwritten.
                        for (int k = 0; k < variant.bits.varyings(); ++k) p.varyings[k] = range(-0x30000, 0x30000);
                        // Colours follow the texture's two coordinates when there is a texture
                        // (slot 2), and start at slot 0 otherwise.
                        const int colourSlot = 2 * variant.bits.t;
                        for (int k = 0; k < 3 && variant.bits.c; ++k) {
                            p.varyings[colourSlot + k] = pattern.flatColour[0] == kRamp
                                                             ? range(pattern.rampLow, pattern.rampHigh)
                                                             : pattern.flatColour[k];
                        }
                        // The light value follows the colours and runs from 0 to 300 in units of
                        // 0x10000, past the 255 that gives full brightness in the fragment tests.
                        if (variant.bits.l) p.varyings[colourSlot + 3 * variant.bits.c] = range(0, 300 * 65536);
                    }
                    // A triangle of negative winding is turned by swapping two corners, so every
                    // triangle is drawn in positive winding.
                    if (Winding(v) < 0) std::swap(v[0], v[2]);

                    // The model writes into these copies of the starting buffers and the drawer
                    // into the harness, and the two results are then compared.
                    std::vector<uint16_t> expectedColour = h.colour, expectedDepth = h.depth;
                    const ModelTarget m = TargetOf(h, expectedColour, expectedDepth, texture, 13, 7, keyOn);
                    if (subdivided) {
                        ModelSubdividedTriangle(m, variant.bits, v[0], v[1], v[2]);
                    } else {
                        ModelAffineTriangle(m, variant.bits, v[0], v[1], v[2]);
                    }
                    // Counted before the drawer runs, while the harness still holds the starting
                    // buffers.
                    changedTrials += expectedColour != h.colour || expectedDepth != h.depth;
                    variant.draw(h, v[0], v[1], v[2]);
                    ASSERT_EQ(h.colour, expectedColour)
                        << variant.name << ", " << pattern.name << (subdivided ? ", subdivided" : ", affine") << ", trial " << trial;
                    ASSERT_EQ(h.depth, expectedDepth)
                        << variant.name << ", " << pattern.name << (subdivided ? ", subdivided" : ", affine") << ", trial " << trial;
                }
                // More than 20 of the 60 trials must change a pixel, or agreement would show
                // little.
                EXPECT_GT(changedTrials, 20) << variant.name << ", " << pattern.name;
            }
        }
    }
}

}  // namespace
