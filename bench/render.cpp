// The render front end's throughput on the W3 sprite workload: every frame clears the colour
// buffer and draws 1,000 textured 16 x 16 quads with FxDrawArrays in the 2D state (orthographic
// 320 x 240, cull 0x404, colour key on), through transform, clipping, projection, culling and
// the rasterizer. Beside it the same 2,000 triangles go straight to the rasterizer object, so the
// front end's own share shows, and the W0 frame copy gives the machine's reference rate.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/raster_workloads.h"
#include "render/fx.h"
#include "render/fx_context.h"

namespace {

using benchwork::kTextureSize;
using benchwork::Vertex;

constexpr int kWidth = benchwork::kFrameWidth, kHeight = benchwork::kFrameHeight;

// A sprite quad: its corners and depth.
struct Quad {
    Vertex tl, tr, br, bl;
    int32_t z;
};

// The W3 list as sprite quads: each even triangle is TL TR BR, the odd one after it BR BL TL.
std::vector<Quad> QuadsOf(const std::vector<benchwork::Triangle>& list) {
    std::vector<Quad> quads;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        const benchwork::Triangle& even = list[i];
        quads.push_back({even.p[0], even.p[1], even.p[2], list[i + 1].p[1], even.z});
    }
    return quads;
}

// Everything a frame draws into, set up once in the 2D state of the draw area.
struct Scene {
    benchwork::Workload w3 = benchwork::MakeSprites();
    std::vector<Quad> quads = QuadsOf(w3.triangles);
    std::vector<uint16_t> texture = benchwork::MakeTexture();
    std::vector<uint16_t> colour = std::vector<uint16_t>(kWidth * kHeight);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight, 0xFFFF);
    // Per quad the fan x y u v of TL, BL, BR, TR: counter-clockwise on the screen, as the 2D
    // layer gives sprite quads (texture v counted from the bottom).
    std::vector<std::array<float, 16>> fans;

    Scene() {
        FxInitContext(colour.data(), depth.data(), kWidth, kHeight);
        FxCullFace(kFxCullClockwise);
        FxLoadIdentity();
        FxSetDepthTest(0);
        FxViewport(0, 0, kWidth, kHeight);
        FxOrtho(0, kWidth, kHeight, 0, -1.0f, 1.0f);
        FxBindTexture(texture.data(), kTextureSize, kTextureSize);
        FxSetColorKey(benchwork::kTextureKey, 1);
        for (const Quad& q : quads) {
            std::array<float, 16> fan;
            const Vertex order[4] = {q.tl, q.bl, q.br, q.tr};
            for (int i = 0; i < 4; ++i) {
                fan[4 * i + 0] = static_cast<float>(order[i].x);
                fan[4 * i + 1] = static_cast<float>(order[i].y);
                fan[4 * i + 2] = static_cast<float>(order[i].u) / kTextureSize;
                fan[4 * i + 3] = static_cast<float>(kTextureSize - order[i].v) / kTextureSize;
            }
            fans.push_back(fan);
        }
    }

    void Clear() { std::memset(colour.data(), 0, colour.size() * sizeof(uint16_t)); }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

double gCopyPixelsPerSecond = 0.0;

void SetRates(benchmark::State& state, const benchwork::Workload& w) {
    const double trianglesPerFrame = static_cast<double>(w.triangles.size());
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tri/s"] = benchmark::Counter(trianglesPerFrame, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpixel/s"] =
        benchmark::Counter(w.fragmentsPerFrame * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    if (gCopyPixelsPerSecond > 0.0) {
        state.counters["vsW0"] = benchmark::Counter(w.fragmentsPerFrame / gCopyPixelsPerSecond,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    }
}

// W0: one frame copied between two cache-hot buffers, the reference the ratios are taken to.
void BM_W0_copy(benchmark::State& state) {
    std::vector<uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
    for (auto _ : state) benchwork::CopyFrame(from, to);
    state.counters["Mpixel/s"] =
        benchmark::Counter(benchwork::kW0PixelsPerCopy * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole front end: FxDrawArrays per sprite quad, as the 2D layer draws rotated sprites.
void BM_W3_FrontEnd(benchmark::State& state) {
    Scene& scene = TheScene();
    if (gCopyPixelsPerSecond == 0.0) gCopyPixelsPerSecond = benchwork::MeasureCopyRate();
    if (benchwork::ListCrc(scene.w3.triangles) != scene.w3.expectedCrc) {
        state.SkipWithError("W3 triangle list does not match its check");
        return;
    }
    for (auto _ : state) {
        scene.Clear();
        for (const auto& fan : scene.fans) FxDrawArrays(kFxTriangleFan, 4, fan.data(), 0, 0, 1, 0, 0);
        benchmark::ClobberMemory();
    }
    SetRates(state, scene.w3);
}

// The rasterizer's share: the same triangles, already projected, straight to its drawer.
void BM_W3_RasterizerOnly(benchmark::State& state) {
    Scene& scene = TheScene();
    if (gCopyPixelsPerSecond == 0.0) gCopyPixelsPerSecond = benchwork::MeasureCopyRate();
    auto vertex = [](const Vertex& c) {
        RasterVertex v;
        v.x = c.x * 16;
        v.y = c.y * 16;
        v.z = 0x1FFFFFFF;
        v.w = kFixedOne;
        v.varyings[0] = c.u * (kFixedOne / kTextureSize);
        v.varyings[1] = (kTextureSize - c.v) * (kFixedOne / kTextureSize);
        return v;
    };
    // Counter-clockwise on the screen, as the geometry processor hands triangles over.
    std::vector<std::array<RasterVertex, 3>> triangles;
    for (const Quad& q : scene.quads) {
        triangles.push_back({vertex(q.tl), vertex(q.bl), vertex(q.br)});
        triangles.push_back({vertex(q.tl), vertex(q.br), vertex(q.tr)});
    }
    swr::RasterizerSubdivAffine& raster = gFxContext.rasterizer;
    raster.SetShaderVariant(8);
    for (auto _ : state) {
        scene.Clear();
        for (const auto& t : triangles) raster.DrawTriangle(&t[0], &t[1], &t[2]);
        benchmark::ClobberMemory();
    }
    SetRates(state, scene.w3);
}

}  // namespace

BENCHMARK(BM_W0_copy);
BENCHMARK(BM_W3_FrontEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_W3_RasterizerOnly)->Unit(benchmark::kMicrosecond);
