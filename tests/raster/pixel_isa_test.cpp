// Differential test of the pixel loops: every instruction set this processor runs draws the same
// pixels and depths as the scalar loop, for all sixteen variants on both triangle paths, on
// seeded random triangles, textures (also unscaled rows of consecutive texels), colour keys, clip
// rectangles and line skips.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "raster/pixel_isa.h"
#include "raster_harness.h"

namespace {

using namespace raster_test;

// Forces an instruction set for the test's lifetime, then restores the start-up choice.
struct ForcedIsa {
    swr::PixelIsa previous = swr::ActivePixelIsa();
    ~ForcedIsa() { swr::SetPixelIsa(previous); }
};

struct Frame {
    std::vector<uint16_t> colour, depth;
};

// One seeded scene per variant and path, drawn with the active pixel loops. With `farRows` every
// vertex y lies anywhere in the input range, up to 2^15 rows above or below the target, so the
// walks jump and stop early.
Frame DrawScene(int variant, bool subdivided, uint32_t seed, bool farRows = false) {
    std::mt19937 random(seed);
    auto range = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1)); };
    const int width = 80, height = 56;
    RasterHarness h(width, height);
    for (size_t p = 0; p < static_cast<size_t>(width * height); ++p) {
        h.colour[p] = static_cast<uint16_t>(random());
        h.depth[p] = static_cast<uint16_t>(random() | 0x4000);
    }
    const struct {
        int w, h;
    } sizes[] = {{64, 64}, {13, 7}, {1, 1}, {256, 256}, {300, 300}};
    std::vector<std::vector<uint16_t>> textures;
    for (const auto& size : sizes) {
        textures.emplace_back(static_cast<size_t>(size.w * size.h));
        for (uint16_t& t : textures.back()) t = static_cast<uint16_t>(random() % 8);  // keyed often
    }
    h.rasterizer.subdivide = subdivided ? 1 : 0;
    for (int trial = 0; trial < 150; ++trial) {
        const int which = range(0, 4);
        h.BindTexture(textures[which], sizes[which].w, sizes[which].h, static_cast<uint16_t>(range(0, 7)), random() & 1);
        h.rasterizer.SetClipRect(range(-4, 30), range(-4, 20), range(0, 100), range(0, 70));
        h.rasterizer.lineSkipMask = random() % 4 == 0 ? range(1, 3) : 0;
        h.rasterizer.lineSkipOffset = range(-3, 3);
        h.rasterizer.subdivAreaThreshold = range(-100, 20000);
        RasterVertex v[3];
        const int32_t spread = trial % 3 == 0 ? 300 : 1500;
        const int32_t cx = range(-100, width * 16 + 100), cy = range(-100, height * 16 + 100);
        for (RasterVertex& p : v) {
            p = Vertex(cx + range(-spread, spread), cy + range(-spread, spread), {}, range(0, 0x3FFFFFFE), range(0x4000, 0x40000));
            for (int k = 0; k < 8; ++k) p.varyings[k] = range(-0x30000, 0x30000);
        }
        if (trial % 4 == 1) {  // an unscaled sprite row: one texel per pixel along x
            const int32_t texels = sizes[which].w - 1;
            for (RasterVertex& p : v) {
                p.varyings[0] = static_cast<int32_t>(static_cast<int64_t>(p.x) * 4096 / (texels > 0 ? texels : 1));
                p.varyings[1] = v[0].varyings[1];
                p.w = 0x10000;
            }
        }
        if (farRows) {
            for (RasterVertex& p : v) p.y = range(kRasterInputMin, kRasterInputMax);
        }
        if (trial % 5 == 2) std::swap(v[0], v[2]);  // also the other winding
        h.rasterizer.SetShaderVariant(variant);
        h.rasterizer.DrawTriangle(&v[0], &v[1], &v[2]);
    }
    EXPECT_TRUE(h.GuardsIntact());
    return {h.colour, h.depth};
}

TEST(PixelIsaTest, EveryInstructionSetDrawsTheScalarPixels) {
    ForcedIsa restore;
    const swr::PixelIsa vectorSets[] = {swr::PixelIsa::kSse2, swr::PixelIsa::kAvx2};
    for (int subdivided = 0; subdivided < 2; ++subdivided)
        for (int variant = 0; variant < 16; ++variant) {
            const uint32_t seed = 4000 + 16 * subdivided + variant;
            ASSERT_TRUE(swr::SetPixelIsa(swr::PixelIsa::kScalar));
            const Frame reference = DrawScene(variant, subdivided != 0, seed);
            for (swr::PixelIsa isa : vectorSets) {
                if (!swr::SetPixelIsa(isa)) continue;  // not on this processor
                const Frame frame = DrawScene(variant, subdivided != 0, seed);
                EXPECT_EQ(frame.colour, reference.colour) << "variant " << variant << " isa " << static_cast<int>(isa)
                                                          << (subdivided ? " subdivided" : " affine");
                EXPECT_EQ(frame.depth, reference.depth) << "variant " << variant << " isa " << static_cast<int>(isa)
                                                        << (subdivided ? " subdivided" : " affine");
            }
        }
}

TEST(PixelIsaTest, TrianglesReachingFarAboveAndBelowDrawTheScalarPixels) {
    ForcedIsa restore;
    for (int subdivided = 0; subdivided < 2; ++subdivided)
        for (int variant : {0, 1, 8, 9, 13}) {
            const uint32_t seed = 5000 + 16 * subdivided + variant;
            ASSERT_TRUE(swr::SetPixelIsa(swr::PixelIsa::kScalar));
            const Frame reference = DrawScene(variant, subdivided != 0, seed, true);
            for (swr::PixelIsa isa : {swr::PixelIsa::kSse2, swr::PixelIsa::kAvx2}) {
                if (!swr::SetPixelIsa(isa)) continue;
                const Frame frame = DrawScene(variant, subdivided != 0, seed, true);
                EXPECT_EQ(frame.colour, reference.colour) << "variant " << variant << " isa " << static_cast<int>(isa);
                EXPECT_EQ(frame.depth, reference.depth) << "variant " << variant << " isa " << static_cast<int>(isa);
            }
        }
}

// Triangles drawn one list to a frame, on a target of random pixels with a keyed random texture.
Frame DrawLists(int variant, bool subdivided, const std::vector<std::vector<RasterVertex>>& lists, int width, int height) {
    std::mt19937 random(77);
    std::vector<uint16_t> texture(64 * 64);
    for (uint16_t& t : texture) t = static_cast<uint16_t>(random() % 8);
    Frame all;
    for (const std::vector<RasterVertex>& list : lists) {
        RasterHarness h(width, height);
        for (size_t p = 0; p < static_cast<size_t>(width * height); ++p) {
            h.colour[p] = static_cast<uint16_t>(random());
            h.depth[p] = static_cast<uint16_t>(random() | 0x8000);
        }
        h.BindTexture(texture, 64, 64, 3, true);
        h.rasterizer.subdivide = subdivided ? 1 : 0;
        h.rasterizer.SetShaderVariant(variant);
        for (size_t i = 0; i + 2 < list.size(); i += 3) h.rasterizer.DrawTriangle(&list[i], &list[i + 1], &list[i + 2]);
        EXPECT_TRUE(h.GuardsIntact());
        all.colour.insert(all.colour.end(), h.colour.begin(), h.colour.end());
        all.depth.insert(all.depth.end(), h.depth.begin(), h.depth.end());
    }
    return all;
}

// Runs of every length up to past five vector steps, each starting at every alignment, and parts
// on either side of the width from which a part takes the vector walk: tall spikes of every width
// cut by the clip's bottom, and triangles whose narrow part and wide part meet at the middle
// corner. The vector walk may draw one part of a triangle and the scalar walk the other.
TEST(PixelIsaTest, RunsOfEveryLengthAndPartsOfEveryWidthDrawTheScalarPixels) {
    ForcedIsa restore;
    const int width = 120, height = 20;
    auto corner = [](int32_t x, int32_t y, int32_t z) {
        return Vertex(x, y, {x * 97, y * 131 + 0x8000}, z);  // texels about 1:1 along a row
    };
    std::vector<std::vector<RasterVertex>> lists;
    for (int length = 1; length <= 96; ++length) {  // one row a start column, starts 0-19
        std::vector<RasterVertex> list;
        for (int start = 0; start < height; ++start) {
            const int32_t x0 = start * 16, x1 = (start + length) * 16, y0 = start * 16, y1 = y0 + 16;
            const int32_t z = 0x40000000 + start * 0x10000;
            const RasterVertex half[] = {corner(x0, y0, z), corner(x1, y0, z), corner(x1, y1, z),
                                         corner(x1, y1, z), corner(x0, y1, z), corner(x0, y0, z)};
            list.insert(list.end(), half, half + 6);
        }
        lists.push_back(list);
    }
    for (int spike = 1; spike <= 20; ++spike) {  // rows of `spike` pixels, leaning over 64 rows each
        const int32_t x = 3 + spike, tall = 64 * 16 * (spike + 1);
        lists.push_back({corner(x * 16, 0, 0x1000000), corner((x + spike + 1) * 16, 0, 0x2000000),
                         corner((x + spike + 1) * 16, tall, 0x70000000)});
    }
    for (int middle = -40; middle <= 40; middle += 5) {  // the middle corner far out, then near the long edge
        const int32_t mx = (60 + middle) * 16;
        lists.push_back({corner(60 * 16, -8, 0x20000000), corner(mx + 5, 17 * 8, 0x50000000), corner(62 * 16, 19 * 16 + 9, 0x30000000)});
        lists.push_back({corner(60 * 16, -8, 0x20000000), corner(mx + 5, 2 * 16, 0x50000000), corner(62 * 16, 19 * 16 + 9, 0x30000000)});
    }
    for (auto& list : lists) {  // each triangle wound so that it is drawn
        for (size_t i = 0; i + 2 < list.size(); i += 3) {
            const int64_t cross = static_cast<int64_t>(list[i + 2].y - list[i + 1].y) * (list[i].x - list[i + 1].x) -
                                  static_cast<int64_t>(list[i].y - list[i + 1].y) * (list[i + 2].x - list[i + 1].x);
            if (cross < 0) std::swap(list[i], list[i + 2]);
        }
    }
    for (int subdivided = 0; subdivided < 2; ++subdivided)
        for (int variant : {0, 1, 8, 9}) {
            ASSERT_TRUE(swr::SetPixelIsa(swr::PixelIsa::kScalar));
            const Frame reference = DrawLists(variant, subdivided != 0, lists, width, height);
            for (swr::PixelIsa isa : {swr::PixelIsa::kSse2, swr::PixelIsa::kAvx2}) {
                if (!swr::SetPixelIsa(isa)) continue;
                const Frame frame = DrawLists(variant, subdivided != 0, lists, width, height);
                EXPECT_EQ(frame.colour, reference.colour) << "variant " << variant << " isa " << static_cast<int>(isa)
                                                          << (subdivided ? " subdivided" : " affine");
                EXPECT_EQ(frame.depth, reference.depth) << "variant " << variant << " isa " << static_cast<int>(isa)
                                                        << (subdivided ? " subdivided" : " affine");
            }
        }
}

// A depth buffer that starts before the colour buffer and runs into it: the scalar loop's order
// of depth and colour writes decides what is left, and every instruction set keeps it.
TEST(PixelIsaTest, OverlappingBuffersDrawTheScalarPixels) {
    ForcedIsa restore;
    const int width = 64, height = 24;
    const std::vector<uint16_t> texture(64 * 64, 0x1234);
    auto draw = [&](int variant, int shift) {
        std::vector<uint16_t> memory(static_cast<size_t>(2 * width * height), 0xF000);
        RasterHarness h(width, height);
        h.state.depthBuffer = memory.data();
        h.state.colourBuffer = memory.data() + shift;
        h.BindTexture(texture, 64, 64);
        h.rasterizer.SetShaderVariant(variant);
        const RasterVertex v[3] = {Vertex(-40, -40, {0, 0}, 0x10000000), Vertex(30, height * 16 + 30, {0x8000, 0x28000}, 0x60000000),
                                   Vertex(width * 16 + 50, 100, {0x30000, 0}, 0x70000000)};
        h.rasterizer.DrawTriangle(&v[0], &v[1], &v[2]);
        return memory;
    };
    for (int variant : {1, 9})
        for (int shift : {1, 7, 40, width * height / 2}) {
            ASSERT_TRUE(swr::SetPixelIsa(swr::PixelIsa::kScalar));
            const std::vector<uint16_t> reference = draw(variant, shift);
            ASSERT_NE(reference, std::vector<uint16_t>(reference.size(), 0xF000));
            for (swr::PixelIsa isa : {swr::PixelIsa::kSse2, swr::PixelIsa::kAvx2}) {
                if (!swr::SetPixelIsa(isa)) continue;
                EXPECT_EQ(draw(variant, shift), reference) << "variant " << variant << " shift " << shift << " isa " << static_cast<int>(isa);
            }
        }
}

TEST(PixelIsaTest, ScalarIsAlwaysSupportedAndTheStartUpChoiceIsSupported) {
    EXPECT_TRUE(swr::PixelIsaSupported(swr::PixelIsa::kScalar));
    EXPECT_TRUE(swr::PixelIsaSupported(swr::ActivePixelIsa()));
}

}  // namespace
