// The pixel loops of each instruction set against each other: every workload drawn with the
// loops forced to scalar, SSE2 and AVX2 in turn (those the processor runs), affine path, for the
// variants the vector loops draw (Plain, Depth, Tex, TexDepth). Beside W1-W3 come the short runs:
// 1- and 2-pixel slivers and 4 x 4 triangles. The time is that of the draw alone, the clear before
// each frame left out; W1_fill/memset is the floor for W1 Plain, the rows of its two triangles
// filled with memset. Compare instruction sets within one run, repetitions interleaved:
//
//   taskset -c 7 bench_raster_isa --benchmark_repetitions=12
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/raster_feed.h"
#include "bench/raster_workloads.h"
#include "raster/pixel_isa.h"

namespace {

using benchwork::Workload;

struct Variant {
    const char* name;
    int index;
    bool depth;
};

struct Isa {
    const char* name;
    swr::PixelIsa isa;
};

// Times `draw` alone, frame after frame, with `clear` untimed before each.
template <class Clear, class Draw> void TimeFrames(benchmark::State& state, Clear clear, Draw draw) {
    using Clock = std::chrono::steady_clock;
    clear();
    draw();  // warm-up
    for (auto _ : state) {
        clear();
        const auto start = Clock::now();
        draw();
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void DrawWorkload(benchmark::State& state, const Workload* workload, Variant variant, Isa isa) {
    const swr::PixelIsa previous = swr::ActivePixelIsa();
    if (!swr::SetPixelIsa(isa.isa)) {
        state.SkipWithError("instruction set not supported here");
        return;
    }
    const std::vector<RasterVertex> vertices = benchwork::ToRasterVertices(*workload);
    benchwork::RasterTarget target;
    target.rasterizer.subdivide = 0;
    target.rasterizer.SetShaderVariant(variant.index);
    TimeFrames(state, [&] { target.Clear(variant.depth); }, [&] { target.Draw(vertices); });
    state.counters["Mpixel_per_s"] =
        benchmark::Counter(workload->fragmentsPerFrame * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    swr::SetPixelIsa(previous);
}

// The runs of 0xFFFF pixels in each row of `colour`, as (first pixel, count).
std::vector<std::pair<size_t, size_t>> WrittenRuns(const std::vector<uint16_t>& colour) {
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t row = 0; row < colour.size(); row += benchwork::kFrameWidth) {
        for (size_t x = 0; x < static_cast<size_t>(benchwork::kFrameWidth);) {
            size_t end = x;
            while (end < static_cast<size_t>(benchwork::kFrameWidth) && colour[row + end] == 0xFFFF) ++end;
            if (end > x) runs.emplace_back(row + x, end - x);
            x = end + 1;
        }
    }
    return runs;
}

// W1's rows filled with memset: the runs each of its two triangles draws, found by drawing them.
void FillRowsWithMemset(benchmark::State& state) {
    const Workload fill = benchwork::MakeFill();
    benchwork::RasterTarget target;
    target.rasterizer.SetShaderVariant(0);
    std::vector<std::pair<size_t, size_t>> runs;
    for (const benchwork::Triangle& t : fill.triangles) {
        Workload one{fill.name, {t}, 0.0, 0};
        target.Clear(false);
        target.Draw(benchwork::ToRasterVertices(one));
        const auto more = WrittenRuns(target.colour);
        runs.insert(runs.end(), more.begin(), more.end());
    }
    uint16_t* const colour = target.colour.data();
    TimeFrames(state, [&] { target.Clear(false); },
               [&] {
                   for (const auto& run : runs) std::memset(colour + run.first, 0xFF, run.second * sizeof(uint16_t));
               });
    state.counters["Mpixel_per_s"] = benchmark::Counter(fill.fragmentsPerFrame * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// 100 triangles whose rows below the first are all `length` pixels long, at many alignments: the
// left edge leans one pixel over 256 rows, the right one stands upright, and the clip's bottom
// cuts them after 240 rows. The pixel loops on runs of one length, with the set-up spread thin.
Workload MakeRuns(const char* name, int length) {
    Workload w{name, {}, 100.0 * (length + 1 + 239 * length), 0};
    const int height = 256 * (length + 1);
    for (int i = 0; i < 100; ++i) {
        const int x = (7 * i) % (benchwork::kFrameWidth - length - 1);
        const benchwork::Vertex a{x, 0, 0, 0}, b{x + length + 1, 0, length + 1, 0}, c{x + length + 1, height, length + 1, 64};
        w.triangles.push_back({{a, b, c}, 65535 - 655 * i});  // each nearer: no run hidden
    }
    return w;
}

void Register(const Workload& w, const Variant& v, const Isa& isa) {
    if (!swr::PixelIsaSupported(isa.isa)) return;
    const std::string name = std::string(w.name) + "/" + v.name + "/" + isa.name;
    benchmark::RegisterBenchmark(name.c_str(), DrawWorkload, &w, v, isa)
        ->UseManualTime()
        ->MinTime(0.1)
        ->Unit(benchmark::kMicrosecond);
}

const bool gRegistered = [] {
    static const Workload workloads[] = {benchwork::MakeFill(),      benchwork::MakeSmall(),    benchwork::MakeSprites(),
                                         benchwork::MakeSlivers(1), benchwork::MakeSlivers(2), benchwork::MakeSmall4()};
    static const Workload runs[] = {MakeRuns("run1", 1), MakeRuns("run2", 2),   MakeRuns("run3", 3),
                                    MakeRuns("run4", 4), MakeRuns("run6", 6),   MakeRuns("run8", 8),
                                    MakeRuns("run12", 12), MakeRuns("run16", 16), MakeRuns("run24", 24)};
    const Variant variants[] = {{"Plain", 0, false}, {"Depth", 1, true}, {"Tex", 8, false}, {"TexDepth", 9, true}};
    const Isa isas[] = {{"scalar", swr::PixelIsa::kScalar}, {"sse2", swr::PixelIsa::kSse2}, {"avx2", swr::PixelIsa::kAvx2}};
    benchmark::RegisterBenchmark("W1_fill/memset", FillRowsWithMemset)->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMicrosecond);
    for (const Workload& w : workloads)
        for (const Variant& v : variants)
            for (const Isa& isa : isas) Register(w, v, isa);
    for (const Workload& w : runs)  // Plain fills its rows whatever their length
        for (const Variant& v : variants)
            for (const Isa& isa : isas)
                if (v.index != 0) Register(w, v, isa);
    return true;
}();

}  // namespace
