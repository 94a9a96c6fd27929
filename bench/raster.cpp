// Rasterizer throughput on the shared workloads W0-W3: a frame is a clear plus the workload's
// triangles, drawn textured with the colour key on through the rasterizer object, for the Tex,
// TexDepth and TexColorDepth variants on the affine and the subdivided path. TexColorDepth runs
// twice: with full white vertex colour (which draws like TexDepth) and shaded, a different colour
// at each corner, which modulates every texel. Reports
// triangles/s, Mpixel/s (analytic fragment counts) and the pixel rate relative to the W0 frame
// copy measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/raster_workloads.h"
#include "raster/rasterizer.h"

namespace {

using benchwork::Workload;

constexpr int kWidth = benchwork::kFrameWidth, kHeight = benchwork::kFrameHeight;

// Corner colours of the shaded runs (r, g, b per corner, Fixed16_16 within 0.5..1.0).
constexpr int32_t kShadedColours[3][3] = {{0x10000, 0xC000, 0x8000}, {0xC000, 0x10000, 0xE000}, {0x9000, 0xD000, 0x10000}};

// The workload as the geometry processor would hand it over: Fixed28_4 corners, texel
// coordinates as fractions of the texture, depth in the upper 16 bits, full vertex colour (or the
// shaded corner colours), each triangle in the order whose cross product is not negative.
std::vector<RasterVertex> ToRasterVertices(const Workload& w, bool shaded) {
    std::vector<RasterVertex> out;
    for (const benchwork::Triangle& t : w.triangles) {
        RasterVertex v[3];
        for (int k = 0; k < 3; ++k) {
            v[k].x = t.p[k].x * 16;
            v[k].y = t.p[k].y * 16;
            v[k].z = static_cast<int32_t>(static_cast<uint32_t>(t.z) << 16);
            v[k].w = 0x10000;
            v[k].varyings[0] = t.p[k].u * 1024;
            v[k].varyings[1] = t.p[k].v * 1024;
            for (int j = 0; j < 3; ++j) v[k].varyings[2 + j] = shaded ? kShadedColours[k][j] : 0x10000;
        }
        const int64_t cross = static_cast<int64_t>(v[2].y - v[1].y) * (v[0].x - v[1].x) -
                              static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[1].x);
        if (cross < 0) std::swap(v[0], v[2]);
        out.insert(out.end(), v, v + 3);
    }
    return out;
}

double gCopyPixelsPerSecond = 1.0;  // W0 pixels (76,800 per copy) per second, measured first

void BM_W0_copy(benchmark::State& state) {
    std::vector<uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
    for (auto _ : state) benchwork::CopyFrame(from, to);
    state.counters["Mpixel_per_s"] = gCopyPixelsPerSecond * 1e-6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 153600);
}

struct Variant {
    const char* name;
    int index;
    bool depth;
    bool shaded;  // the corner colours of kShadedColours instead of full white
};

void DrawWorkload(benchmark::State& state, const Workload* workload, Variant variant, bool subdivide) {
    if (benchwork::ListCrc(workload->triangles) != workload->expectedCrc) {
        state.SkipWithError("triangle list CRC differs from the workload definition");
        return;
    }
    static const std::vector<uint16_t> texture = benchwork::MakeTexture();
    const std::vector<RasterVertex> vertices = ToRasterVertices(*workload, variant.shaded);
    std::vector<uint16_t> colour(kWidth * kHeight), depth(kWidth * kHeight);
    swr::RasterState raster;
    raster.colourBuffer = colour.data();
    raster.depthBuffer = depth.data();
    raster.pitch = kWidth;
    raster.targetWidth = kWidth;
    raster.targetHeight = kHeight;
    raster.texturePixels = texture.data();
    raster.textureWidth = raster.textureHeight = benchwork::kTextureSize;
    raster.colourKey = benchwork::kTextureKey;
    raster.colourKeyEnabled = 1;
    swr::RasterizerSubdivAffine rasterizer(&raster);
    rasterizer.SetClipRect(0, 0, kWidth, kHeight);
    rasterizer.subdivide = subdivide ? 1 : 0;
    rasterizer.SetShaderVariant(variant.index);
    swr::IRasterizer& device = rasterizer;

    auto frame = [&] {
        std::fill(colour.begin(), colour.end(), 0x0000);
        if (variant.depth) std::fill(depth.begin(), depth.end(), 0xFFFF);
        for (size_t i = 0; i < vertices.size(); i += 3) device.DrawTriangle(&vertices[i], &vertices[i + 1], &vertices[i + 2]);
        benchmark::ClobberMemory();
    };
    frame();  // warm-up, and the visible-pixel check
    int64_t visible = 0;
    for (uint16_t p : colour) visible += p != 0;
    const auto start = std::chrono::steady_clock::now();  // CLOCK_MONOTONIC
    for (auto _ : state) frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const double framesPerSecond = static_cast<double>(state.iterations()) / seconds;
    const double pixelsPerSecond = workload->fragmentsPerFrame * framesPerSecond;
    state.counters["tri_per_s"] = static_cast<double>(workload->triangles.size()) * framesPerSecond;
    state.counters["Mpixel_per_s"] = pixelsPerSecond * 1e-6;
    state.counters["vs_W0"] = pixelsPerSecond / gCopyPixelsPerSecond;
    state.counters["visible"] = static_cast<double>(visible);
}

const bool gRegistered = [] {
    gCopyPixelsPerSecond = benchwork::MeasureCopyRate();  // before anything is registered
    benchmark::RegisterBenchmark("W0_copy", BM_W0_copy)->MinTime(1.0);
    static const Workload workloads[] = {benchwork::MakeFill(), benchwork::MakeSmall(), benchwork::MakeSprites()};
    const Variant variants[] = {{"Tex", 8, false, false},
                                {"TexDepth", 9, true, false},
                                {"TexColorDepth", 13, true, false},
                                {"TexColorDepthShaded", 13, true, true}};
    for (const Workload& w : workloads)
        for (const Variant& v : variants)
            for (bool subdivide : {false, true}) {
                const std::string name = std::string(w.name) + "/" + v.name + (subdivide ? "/subdivided" : "/affine");
                benchmark::RegisterBenchmark(name.c_str(), DrawWorkload, &w, v, subdivide)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
            }
    return true;
}();

}  // namespace
