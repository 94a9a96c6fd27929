// The virtual blitter's speed: a full-screen 320 x 240 copy and a colour-keyed copy (12.5 % key
// pixels, the checker texture of the rasterizer workloads tiled over the screen) into the back
// buffer through the engine's blitter operations and the device's registers, against memcpy of
// the same 153,600 bytes measured in the same run. Each blitter case reports its ratio to that
// memcpy as the counter ratio_to_memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/screen/screen_surface.h"
#include "engine/screen/upper_memory.h"
#include "platform/vgp2x/device.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 2;

double gMemcpyNanos = 0;  // per copy, from the first benchmark

// The rasterizer workloads' 64 x 64 texture: an 8 x 8 checker whose dark cells have a 4 x 4 hole
// of key pixels (0xF810).
uint16_t Texel(int u, int v) {
    const bool dark = (((u >> 3) + (v >> 3)) & 1) != 0;
    const bool hole = (u & 7) >= 2 && (u & 7) <= 5 && (v & 7) >= 2 && (v & 7) <= 5;
    if (dark && hole) return 0xF810;
    if (dark) return static_cast<uint16_t>(((u >> 2) << 11) | ((v >> 1) << 5) | 8);
    return static_cast<uint16_t>(((16 + (u >> 2)) << 11) | ((32 + (v >> 1)) << 5) | 24);
}

// Opens the screen once (headless) and makes a full-screen source image in upper memory.
uint16_t* SourceImage() {
    static uint16_t* image = [] {
        vgp2x::Settings s;
        s.frontEnd = vgp2x::FrontEndKind::kHeadless;
        s.logPath = "/dev/null";
        s.timeLimitSeconds = 1e7;
        vgp2x::Device::Configure(s);
        gScreen.OpenHardware(0, kWidth, kHeight, 0);
        uint16_t* p = static_cast<uint16_t*>(UpperMalloc(kFrameBytes));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) p[y * kWidth + x] = Texel(x & 63, y & 63);
        return p;
    }();
    return image;
}

template <typename Copy>
double TimeLoop(benchmark::State& state, Copy copy) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        copy();
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double nanos = std::chrono::duration<double, std::nano>(end - start).count();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
    return state.iterations() ? nanos / double(state.iterations()) : 0.0;
}

void BM_MemcpyFrame(benchmark::State& state) {
    const uint16_t* source = SourceImage();
    uint16_t* back = gScreen.backMapping;
    gMemcpyNanos = TimeLoop(state, [&] { std::memcpy(back, source, kFrameBytes); });
}

void ReportRatio(benchmark::State& state, double nanos) {
    if (gMemcpyNanos > 0) state.counters["ratio_to_memcpy"] = nanos / gMemcpyNanos;
}

void BM_BlitterCopyFrame(benchmark::State& state) {
    const int32_t phys = static_cast<int32_t>(GetUpperPhysAddr(SourceImage()));
    const double nanos = TimeLoop(state, [&] { BlitterCopyToBackBuffer(phys, 0, 0, kWidth * 2, 0, 0, kWidth, kHeight); });
    ReportRatio(state, nanos);
}

void BM_BlitterKeyedCopyFrame(benchmark::State& state) {
    const int32_t phys = static_cast<int32_t>(GetUpperPhysAddr(SourceImage()));
    const double nanos = TimeLoop(
        state, [&] { BlitterCopyKeyedToBackBuffer(phys, 0, 0, kWidth * 2, 0, 0, kWidth, kHeight, 0xF810); });
    ReportRatio(state, nanos);
}

}  // namespace

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_BlitterCopyFrame);
BENCHMARK(BM_BlitterKeyedCopyFrame);
