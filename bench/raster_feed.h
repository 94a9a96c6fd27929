// The workloads handed to the engine's rasterizer as the geometry processor would: Fixed28_4
// corners, texel coordinates as fractions of the texture, depth in the upper 16 bits, and a
// 320 x 240 target with the keyed checker texture bound. Shared by the rasterizer benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "bench/raster_workloads.h"
#include "raster/rasterizer.h"

namespace benchwork {

// Each triangle in the order whose cross product is not negative; every corner gets the vertex
// colour `colours[corner]` (r, g, b, Fixed16_16), full white when null.
inline std::vector<RasterVertex> ToRasterVertices(const Workload& w, const int32_t (*colours)[3] = nullptr) {
    std::vector<RasterVertex> out;
    for (const Triangle& t : w.triangles) {
        RasterVertex v[3];
        for (int k = 0; k < 3; ++k) {
            v[k].x = t.p[k].x * 16;
            v[k].y = t.p[k].y * 16;
            v[k].z = static_cast<int32_t>(static_cast<uint32_t>(t.z) << 16);
            v[k].w = 0x10000;
            v[k].varyings[0] = t.p[k].u * 1024;
            v[k].varyings[1] = t.p[k].v * 1024;
            for (int j = 0; j < 3; ++j) v[k].varyings[2 + j] = colours != nullptr ? colours[k][j] : 0x10000;
        }
        const int64_t cross = static_cast<int64_t>(v[2].y - v[1].y) * (v[0].x - v[1].x) -
                              static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[1].x);
        if (cross < 0) std::swap(v[0], v[2]);
        out.insert(out.end(), v, v + 3);
    }
    return out;
}

// A 320 x 240 colour and depth buffer with the workloads' texture bound and its key on, and a
// rasterizer clipped to the whole target.
struct RasterTarget {
    std::vector<uint16_t> colour = std::vector<uint16_t>(kFrameWidth * kFrameHeight);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kFrameWidth * kFrameHeight);
    std::vector<uint16_t> texture = MakeTexture();
    swr::RasterState state;
    swr::RasterizerSubdivAffine rasterizer{&state};

    RasterTarget() {
        state.colourBuffer = colour.data();
        state.depthBuffer = depth.data();
        state.pitch = kFrameWidth;
        state.targetWidth = kFrameWidth;
        state.targetHeight = kFrameHeight;
        state.texturePixels = texture.data();
        state.textureWidth = state.textureHeight = kTextureSize;
        state.colourKey = kTextureKey;
        state.colourKeyEnabled = 1;
        rasterizer.SetClipRect(0, 0, kFrameWidth, kFrameHeight);
    }
    RasterTarget(const RasterTarget&) = delete;
    RasterTarget& operator=(const RasterTarget&) = delete;

    void Clear(bool withDepth) {
        std::fill(colour.begin(), colour.end(), 0x0000);
        if (withDepth) std::fill(depth.begin(), depth.end(), 0xFFFF);
    }

    void Draw(const std::vector<RasterVertex>& vertices) {
        swr::IRasterizer& device = rasterizer;
        for (size_t i = 0; i + 2 < vertices.size(); i += 3) device.DrawTriangle(&vertices[i], &vertices[i + 1], &vertices[i + 2]);
    }
};

}  // namespace benchwork
