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

#include "bench/raster_feed.h"
#include "bench/raster_workloads.h"

namespace {

using benchwork::Workload;

constexpr int kWidth = benchwork::kFrameWidth, kHeight = benchwork::kFrameHeight;

// Corner colours of the shaded runs (r, g, b per corner, Fixed16_16 within 0.5..1.0).
constexpr int32_t kShadedColours[3][3] = {{0x10000, 0xC000, 0x8000}, {0xC000, 0x10000, 0xE000}, {0x9000, 0xD000, 0x10000}};

double gCopyPixelsPerSecond = 1.0;  // W0 pixels (76,800 per copy) per second, measured first

void BM_W0_copy(benchmark::State& state) {
    std::vector<uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
    for (auto _ : state) benchwork::CopyFrame(from, to);
    state.counters["Mpixel_per_s"] = gCopyPixelsPerSecond * 1e-6;
    state.SetBytesProcessed(state.iterations() * 153600);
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
    const std::vector<RasterVertex> vertices =
        benchwork::ToRasterVertices(*workload, variant.shaded ? kShadedColours : nullptr);
    benchwork::RasterTarget target;
    target.rasterizer.subdivide = subdivide ? 1 : 0;
    target.rasterizer.SetShaderVariant(variant.index);
    const std::vector<uint16_t>& colour = target.colour;

    auto frame = [&] {
        target.Clear(variant.depth);
        target.Draw(vertices);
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
