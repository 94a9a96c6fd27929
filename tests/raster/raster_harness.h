// Test harness for the rasterizer: a small render target with a guard band after each buffer, the
// raster state pointing at it, and a rasterizer object with the clip rectangle on the whole target.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "raster/raster_state.h"
#include "raster/raster_vertex.h"
#include "raster/rasterizer.h"

namespace raster_test {

// Fills the pixels after each buffer's width*height, and GuardsIntact checks that no draw wrote
// there.
constexpr uint16_t kGuard = 0xA5A5;
constexpr int kGuardPixels = 256;

// Varyings fill slots from index 0 in the order given. By default z is 0 and w is 0x10000.
inline RasterVertex Vertex(int32_t x, int32_t y, std::initializer_list<int32_t> varyings = {}, int32_t z = 0,
                           int32_t w = 0x10000) {
    RasterVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    int k = 0;
    for (int32_t value : varyings) v.varyings[k++] = value;
    return v;
}

struct RasterHarness {
    int width;
    int height;
    std::vector<uint16_t> colour;
    std::vector<uint16_t> depth;
    swr::RasterState state;
    // state is declared before rasterizer, so it is already constructed when its address is taken
    // here.
    swr::RasterizerSubdivAffine rasterizer{&state};

    // Each buffer holds w*h pixels plus the guard tail, and the pitch equals the width. Colour is
    // cleared to 0 and depth to 0xFFFF. subdivide is set to 0, whereas a newly constructed
    // rasterizer has 1.
    explicit RasterHarness(int w = 64, int h = 48) : width(w), height(h) {
        colour.assign(static_cast<size_t>(w * h + kGuardPixels), kGuard);
        depth.assign(static_cast<size_t>(w * h + kGuardPixels), kGuard);
        state.colourBuffer = colour.data();
        state.depthBuffer = depth.data();
        state.pitch = w;
        state.targetWidth = w;
        state.targetHeight = h;
        Clear(0x0000, 0xFFFF);
        rasterizer.SetClipRect(0, 0, w, h);
        rasterizer.subdivide = 0;
    }

    // Only the target's pixels are cleared, and the guard tail keeps kGuard.
    void Clear(uint16_t c, uint16_t d) {
        for (int i = 0; i < width * height; ++i) {
            colour[i] = c;
            depth[i] = d;
        }
    }

    void BindTexture(const std::vector<uint16_t>& texels, int w, int h, uint16_t key = 0, bool keyOn = false) {
        // Only the pointer is stored, so the texel vector must outlive every draw that uses it.
        state.texturePixels = texels.data();
        state.textureWidth = w;
        state.textureHeight = h;
        state.colourKey = key;
        state.colourKeyEnabled = keyOn ? 1 : 0;
    }

    // Indexing is row-major with the pitch equal to width.
    uint16_t Colour(int x, int y) const { return colour[static_cast<size_t>(y * width + x)]; }
    uint16_t Depth(int x, int y) const { return depth[static_cast<size_t>(y * width + x)]; }

    // Pixels whose colour differs from `background`, row by row.
    std::vector<std::pair<int, int>> Written(uint16_t background = 0x0000) const {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Colour(x, y) != background) out.emplace_back(x, y);
        return out;
    }

    bool GuardsIntact() const {
        for (int i = width * height; i < width * height + kGuardPixels; ++i)
            if (colour[i] != kGuard || depth[i] != kGuard) return false;
        return true;
    }

    template <class F> void Triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
        // SetShader fills the drawer slot that the following draw call uses.
        rasterizer.SetShader<F>();
        rasterizer.DrawTriangle(&a, &b, &c);
    }
    template <class F> void Line(const RasterVertex& a, const RasterVertex& b) {
        rasterizer.SetShader<F>();
        rasterizer.DrawLine(&a, &b);
    }
    template <class F> void Point(const RasterVertex& a) {
        rasterizer.SetShader<F>();
        rasterizer.DrawPoint(&a);
    }
};

}  // namespace raster_test
