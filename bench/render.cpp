// The render front end's throughput on the W3 sprite workload: every frame clears the colour
// buffer and draws 1,000 textured 16 x 16 quads with FxDrawArrays in the 2D state (orthographic
// 320 x 240, cull 0x404, colour key on), through transform, clipping, projection, culling and
// the rasterizer. Beside it the same 2,000 triangles go straight to the rasterizer object, so the
// front end's own share shows, and the W0 frame copy gives the machine's reference rate.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/fx.h"
#include "render/fx_context.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kTextureSize = 64;
constexpr int kQuads = 1000;
constexpr uint32_t kW3Seed = 0x9E3779B9u;
constexpr uint32_t kW3Crc = 0x5ceb9a04u;
constexpr double kW3FragmentsPerFrame = 1000.0 * 256.0;
constexpr double kW0PixelsPerCopy = 76800.0;

struct Corner {
    int32_t x, y, u, v;
};
struct Quad {
    Corner tl, tr, br, bl;
    int32_t z;
};

uint32_t Next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

std::vector<Quad> MakeW3() {
    std::vector<Quad> quads;
    uint32_t s = kW3Seed;
    for (int j = 0; j < kQuads; ++j) {
        const int x = Next(s) % 305, y = Next(s) % 225, tu = Next(s) % 49, tv = Next(s) % 49;
        const int z = 1 + Next(s) % 65534;
        quads.push_back({{x, y, tu, tv}, {x + 16, y, tu + 16, tv}, {x + 16, y + 16, tu + 16, tv + 16},
                         {x, y + 16, tu, tv + 16}, z});
    }
    return quads;
}

// The workload's check: 13 little-endian int32 per triangle, the halves TL TR BR and BR BL TL.
uint32_t W3Crc(const std::vector<Quad>& quads) {
    uLong crc = crc32(0L, Z_NULL, 0);
    auto feed = [&crc](std::initializer_list<Corner> corners, int32_t z) {
        std::vector<uint8_t> bytes;
        auto put = [&bytes](int32_t v) {
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
        };
        for (const Corner& c : corners) {
            put(c.x);
            put(c.y);
            put(c.u);
            put(c.v);
        }
        put(z);
        crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
    };
    for (const Quad& q : quads) {
        feed({q.tl, q.tr, q.br}, q.z);
        feed({q.br, q.bl, q.tl}, q.z);
    }
    return static_cast<uint32_t>(crc);
}

std::vector<uint16_t> MakeTexture() {
    std::vector<uint16_t> texels(kTextureSize * kTextureSize);
    for (int v = 0; v < kTextureSize; ++v) {
        for (int u = 0; u < kTextureSize; ++u) {
            const bool dark = (((u >> 3) + (v >> 3)) & 1) != 0;
            const bool hole = (u & 7) >= 2 && (u & 7) <= 5 && (v & 7) >= 2 && (v & 7) <= 5;
            uint16_t t;
            if (dark && hole) t = 0xF810;
            else if (dark) t = static_cast<uint16_t>(((u >> 2) << 11) | ((v >> 1) << 5) | 8);
            else t = static_cast<uint16_t>(((16 + (u >> 2)) << 11) | ((32 + (v >> 1)) << 5) | 24);
            texels[v * kTextureSize + u] = t;
        }
    }
    return texels;
}

// Everything a frame draws into, set up once in the 2D state of the draw area.
struct Scene {
    std::vector<Quad> quads = MakeW3();
    std::vector<uint16_t> texture = MakeTexture();
    std::vector<uint16_t> colour = std::vector<uint16_t>(kWidth * kHeight);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight, 0xFFFF);
    // Per quad the fan x y u v of TL, BL, BR, TR: counter-clockwise on the screen, as the 2D
    // layer gives sprite quads (texture v counted from the bottom).
    std::vector<std::array<float, 16>> fans;

    Scene() {
        FxInitContext(colour.data(), depth.data(), kWidth);
        FxCullFace(kFxCullClockwise);
        FxLoadIdentity();
        FxSetDepthTest(0);
        FxViewport(0, 0, kWidth, kHeight);
        FxOrtho(0, kWidth, kHeight, 0, -1.0f, 1.0f);
        FxBindTexture(texture.data(), kTextureSize, kTextureSize);
        FxSetColorKey(0xF810, 1);
        for (const Quad& q : quads) {
            std::array<float, 16> fan;
            const Corner order[4] = {q.tl, q.bl, q.br, q.tr};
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

void SetRates(benchmark::State& state, double trianglesPerFrame) {
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tri/s"] = benchmark::Counter(trianglesPerFrame, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpixel/s"] =
        benchmark::Counter(kW3FragmentsPerFrame * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    if (gCopyPixelsPerSecond > 0.0) {
        state.counters["vsW0"] = benchmark::Counter(kW3FragmentsPerFrame / gCopyPixelsPerSecond,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    }
}

// W0: one frame copied between two cache-hot buffers, the reference the ratios are taken to.
void BM_W0_copy(benchmark::State& state) {
    std::vector<uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(kW0PixelsPerCopy * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The copy rate for the ratios, measured once before the drawing benchmarks.
void MeasureCopyRate() {
    std::vector<uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
    const int copies = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gCopyPixelsPerSecond = elapsed > 0 ? copies * kW0PixelsPerCopy / elapsed : 0.0;
}

// The whole front end: FxDrawArrays per sprite quad, as the 2D layer draws rotated sprites.
void BM_W3_FrontEnd(benchmark::State& state) {
    Scene& scene = TheScene();
    if (gCopyPixelsPerSecond == 0.0) MeasureCopyRate();
    if (W3Crc(scene.quads) != kW3Crc) {
        state.SkipWithError("W3 triangle list does not match its check");
        return;
    }
    for (auto _ : state) {
        scene.Clear();
        for (const auto& fan : scene.fans) FxDrawArrays(kFxTriangleFan, 4, fan.data(), 0, 0, 1, 0, 0);
        benchmark::ClobberMemory();
    }
    SetRates(state, 2.0 * kQuads);
}

// The rasterizer's share: the same triangles, already projected, straight to its drawer.
void BM_W3_RasterizerOnly(benchmark::State& state) {
    Scene& scene = TheScene();
    if (gCopyPixelsPerSecond == 0.0) MeasureCopyRate();
    auto vertex = [](const Corner& c) {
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
    SetRates(state, 2.0 * kQuads);
}

}  // namespace

BENCHMARK(BM_W0_copy);
BENCHMARK(BM_W3_FrontEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_W3_RasterizerOnly)->Unit(benchmark::kMicrosecond);
