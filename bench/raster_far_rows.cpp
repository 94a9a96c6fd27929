// Triangles that reach far above and below the target: 60 seeded scenes of 20 textured, depth-tested
// triangles on a 320 x 240 target, drawn as they are (Ordinary), with the top and bottom corners
// of every triangle moved to the ends of the 32-bit range, about 2^27 rows above and below the
// target (Far), and with those corners' x anywhere in the 32-bit range as well (FarAndWide). The
// walks start at the first row inside the clip and stop after the last; what Far and FarAndWide
// cost beyond Ordinary is the jump of edges whose 32-bit set-up wrapped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/raster_feed.h"

namespace {

constexpr int kScenes = 60;
constexpr int kTrianglesPerScene = 20;

std::vector<RasterVertex> Scenes(int far) {
    std::mt19937 random(0x5EED);
    auto range = [&random](int32_t low, int32_t high) {
        return static_cast<int32_t>(low + static_cast<int64_t>(random() % static_cast<uint32_t>(high - low)));
    };
    std::vector<RasterVertex> vertices;
    for (int t = 0; t < kScenes * kTrianglesPerScene; ++t) {
        RasterVertex v[3];
        for (RasterVertex& p : v) {
            p.x = range(-64 * 16, 384 * 16);
            p.y = range(-64 * 16, 304 * 16);
            p.z = range(0, 0x7FFF0000);
            p.w = 0x10000;
            p.varyings[0] = range(0, 0x10000);
            p.varyings[1] = range(0, 0x10000);
        }
        if (far != 0) {
            v[0].y = INT32_MIN + range(0, 1 << 20);
            v[1].y = INT32_MAX - range(0, 1 << 20);
        }
        if (far == 2) {
            v[0].x = static_cast<int32_t>(random());
            v[1].x = static_cast<int32_t>(random());
        }
        auto at = [](int32_t value) { return static_cast<int64_t>(value); };
        const int64_t cross = (at(v[2].y) - at(v[1].y)) * (at(v[0].x) - at(v[1].x)) -
                              (at(v[0].y) - at(v[1].y)) * (at(v[2].x) - at(v[1].x));
        if (cross < 0) std::swap(v[0], v[2]);
        vertices.insert(vertices.end(), v, v + 3);
    }
    return vertices;
}

void BM_Scenes(benchmark::State& state) {
    const std::vector<RasterVertex> vertices = Scenes(static_cast<int>(state.range(0)));
    benchwork::RasterTarget target;
    target.rasterizer.subdivide = 0;
    target.rasterizer.SetShaderVariant(9);  // texture and depth
    for (auto _ : state) {
        target.Clear(true);
        target.Draw(vertices);
        benchmark::ClobberMemory();
    }
    static const char* const kLabels[] = {"Ordinary", "Far", "FarAndWide"};
    state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(BM_Scenes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
