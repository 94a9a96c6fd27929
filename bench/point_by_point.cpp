// Meshes and polygons built point by point, at two point counts ten times apart: a mesh built
// vertex by vertex in list mode and finished (quantisation, shared normals, display list,
// bounds), and a 2D polygon given its points. Reports the time per build and, for the larger
// count, its ratio to the smaller one.
#include <benchmark/benchmark.h>

#include "bench/tenfold_ratio.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "scene3d/rainbows3d.h"

namespace {

void BM_MeshVertexByVertex(benchmark::State& state) {
    const int64_t n = state.range(0);
    Rainbows3D context(nullptr);
    benchratio::TimeCalls(state, "mesh", n, [&] {
        context.BeginMeshBuild(1, 0);
        for (int64_t i = 0; i < n; ++i) {
            const float t = static_cast<float>(i);
            context.AppendBuildVertex(t * 0.01f, static_cast<float>(i % 7), static_cast<float>(i % 13), 0.5f, 0.25f,
                                      0x00FF8040u + static_cast<uint32_t>(i % 3));
        }
        context.FinishMeshBuild();
    });
    state.counters["triangles"] = context.Slot(1)->meshes[0].frames[0].vertices.Count() / 3;
}
BENCHMARK(BM_MeshVertexByVertex)->Arg(15000)->Arg(150000)->Unit(benchmark::kMillisecond);

void BM_PolygonPointByPoint(benchmark::State& state) {
    const int64_t n = state.range(0);
    OpenGLRainbows device;
    benchratio::TimeCalls(state, "polygon", n, [&] {
        device.BeginPolygon(-1);
        for (int64_t i = 0; i < n; ++i) {
            device.AddPolygonVertex(static_cast<int32_t>(i % 320), static_cast<int32_t>(i % 240), 0.0f, 0.0f,
                                    0x00FFFFFFu);
        }
    });
}
BENCHMARK(BM_PolygonPointByPoint)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace
