// The pixel loops of each instruction set against each other: every workload drawn with the
// loops forced to scalar, SSE2 and AVX2 (those the processor runs), affine path, for the variants
// the vector loops draw (Plain, Depth, Tex, TexDepth). Beside W1-W3 come the short runs: 1- and
// 2-pixel slivers, 4 x 4 triangles, and triangles whose rows are all one length. W1 Plain also
// races the floor it is held to: the rows of its two triangles filled with memset.
//
// On a shared machine a neighbour's load comes and goes over a second or so, which is longer than
// a whole benchmark of one instruction set: timed one after the other, identical code drew 1.6x
// apart. So the contenders race inside one benchmark, in rounds: each round draws a batch of
// frames with each in turn (the order rotating), into one target that stays allocated and in
// cache, and each ratio is the median over rounds of the two contenders' times in the same round.
// A batch starts with an untimed frame, which warms the contender's code and branches; the
// clear before each frame is not timed. Counters: <isa>_us, the median time of a frame, and
// <isa>/scalar (and <isa>/memset for W1 Plain), the median ratio.
//
//   taskset -c 7 bench_raster_isa
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/raster_feed.h"
#include "bench/raster_workloads.h"
#include "raster/pixel_isa.h"

namespace {

using benchwork::Workload;
using Clock = std::chrono::steady_clock;

struct Variant {
    const char* name;
    int index;
    bool depth;
};

struct Contender {
    const char* name;
    swr::PixelIsa isa;
    bool memset;  // W1's rows by memset instead of the rasterizer
};

constexpr Contender kContenders[] = {
    {"scalar", swr::PixelIsa::kScalar, false}, {"sse2", swr::PixelIsa::kSse2, false}, {"avx2", swr::PixelIsa::kAvx2, false}};
constexpr Contender kMemset{"memset", swr::PixelIsa::kScalar, true};

// One target for every benchmark: the same addresses, already faulted in, whoever draws.
benchwork::RasterTarget& SharedTarget() {
    static benchwork::RasterTarget target;
    return target;
}

// A workload ready to draw.
struct Scene {
    const Workload* workload;
    std::vector<RasterVertex> vertices;
};

// The runs of 0xFFFF pixels in each row of `colour`.
std::vector<std::pair<size_t, size_t>> WrittenRuns(const std::vector<uint16_t>& colour) {
    std::vector<std::pair<size_t, size_t>> runs;
    const size_t width = benchwork::kFrameWidth;
    for (size_t row = 0; row < colour.size(); row += width) {
        for (size_t x = 0; x < width;) {
            size_t end = x;
            while (end < width && colour[row + end] == 0xFFFF) ++end;
            if (end > x) runs.emplace_back(row + x, end - x);
            x = end + 1;
        }
    }
    return runs;
}

// The runs each triangle of `w` draws in Plain, triangle after triangle, found by drawing them.
std::vector<std::pair<size_t, size_t>> PlainRuns(const Workload& w) {
    benchwork::RasterTarget& target = SharedTarget();
    target.rasterizer.subdivide = 0;
    target.rasterizer.SetShaderVariant(0);
    std::vector<std::pair<size_t, size_t>> runs;
    for (const benchwork::Triangle& t : w.triangles) {
        const Workload one{w.name, {t}, 0.0, 0};
        target.Clear(false);
        target.Draw(benchwork::ToRasterVertices(one));
        const auto more = WrittenRuns(target.colour);
        runs.insert(runs.end(), more.begin(), more.end());
    }
    return runs;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

void RaceContenders(benchmark::State& state, const Scene* scene, Variant variant, bool withMemset) {
    benchwork::RasterTarget& target = SharedTarget();
    std::vector<Contender> contenders;
    for (const Contender& c : kContenders)
        if (swr::PixelIsaSupported(c.isa)) contenders.push_back(c);
    if (withMemset) contenders.push_back(kMemset);

    // Found before the shader variant is set: drawing them sets Plain.
    const std::vector<std::pair<size_t, size_t>> runs = withMemset ? PlainRuns(*scene->workload) : decltype(runs){};
    target.rasterizer.SetShaderVariant(variant.index);
    uint16_t* const colour = target.colour.data();
    auto draw = [&](const Contender& c) {
        if (c.memset) {
            for (const auto& run : runs) std::memset(colour + run.first, 0xFF, run.second * sizeof(uint16_t));
        } else {
            target.Draw(scene->vertices);
        }
        benchmark::ClobberMemory();
    };
    auto timedFrame = [&](const Contender& c) {
        target.Clear(variant.depth);
        const auto start = Clock::now();
        draw(c);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };

    const swr::PixelIsa previous = swr::ActivePixelIsa();
    target.rasterizer.subdivide = 0;
    // Frames a batch: about 200 us of the scalar loop, so that a round of a fast workload is not
    // mostly the clock and the warm-up frames.
    swr::SetPixelIsa(swr::PixelIsa::kScalar);
    timedFrame(contenders[0]);
    const double scalarFrame = timedFrame(contenders[0]);
    const int batch = static_cast<int>(std::clamp(std::ceil(200e-6 / std::max(scalarFrame, 1e-9)), 1.0, 1000.0));

    std::vector<std::vector<double>> times(contenders.size());  // [contender][round], s per frame
    size_t round = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < contenders.size(); ++i) {
            const size_t k = (round + i) % contenders.size();
            swr::SetPixelIsa(contenders[k].isa);
            timedFrame(contenders[k]);  // warm-up
            double total = 0.0;
            for (int f = 0; f < batch; ++f) total += timedFrame(contenders[k]);
            times[k].push_back(total / batch);
        }
        ++round;
    }
    swr::SetPixelIsa(previous);

    auto ratios = [&](size_t k, size_t base) {
        std::vector<double> r(times[k].size());
        for (size_t n = 0; n < r.size(); ++n) r[n] = times[k][n] / times[base][n];
        return Median(r);
    };
    for (size_t k = 0; k < contenders.size(); ++k) {
        state.counters[std::string(contenders[k].name) + "_us"] = Median(times[k]) * 1e6;
        if (k > 0 && !contenders[k].memset) state.counters[std::string(contenders[k].name) + "/scalar"] = ratios(k, 0);
    }
    if (withMemset) {
        for (size_t k = 0; k + 1 < contenders.size(); ++k)
            state.counters[std::string(contenders[k].name) + "/memset"] = ratios(k, contenders.size() - 1);
    }
    state.counters["frames_a_batch"] = batch;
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

const bool gRegistered = [] {
    static const Workload workloads[] = {
        benchwork::MakeFill(),   benchwork::MakeSmall(),  benchwork::MakeSprites(), benchwork::MakeSlivers(1),
        benchwork::MakeSlivers(2), benchwork::MakeSmall4(), MakeRuns("run1", 1),     MakeRuns("run2", 2),
        MakeRuns("run3", 3),     MakeRuns("run4", 4),     MakeRuns("run5", 5),      MakeRuns("run6", 6),
        MakeRuns("run7", 7),     MakeRuns("run8", 8),
        MakeRuns("run12", 12),   MakeRuns("run16", 16),   MakeRuns("run24", 24)};
    static std::vector<Scene> scenes;
    scenes.reserve(std::size(workloads));
    for (const Workload& w : workloads) scenes.push_back({&w, benchwork::ToRasterVertices(w)});

    const Variant variants[] = {{"Plain", 0, false}, {"Depth", 1, true}, {"Tex", 8, false}, {"TexDepth", 9, true}};
    for (const Scene& scene : scenes)
        for (const Variant& v : variants) {
            const bool runs = std::strncmp(scene.workload->name, "run", 3) == 0;
            if (runs && v.index == 0) continue;  // Plain fills its rows whatever their length
            const bool withMemset = &scene == &scenes[0] && v.index == 0;
            const std::string name = std::string(scene.workload->name) + "/" + v.name;
            benchmark::RegisterBenchmark(name.c_str(), RaceContenders, &scene, v, withMemset)
                ->MinTime(1.0)
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

}  // namespace
