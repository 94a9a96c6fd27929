// One 2D frame on the headless virtual GP2X, pacing off: the full-screen background and 100
// colour-keyed 20 x 20 sprites drawn by the blitter, then the frame end (flip, background into
// the new back buffer, depth reset). Pacing off means no frame deadline (frame time 0) and a
// display refresh fast enough (20 kHz) that the flip's wait for the vertical blank costs a few
// status reads instead of a 60 Hz frame's worth of virtual time. Reports frames a second; the
// copy of one 320 x 240 frame by memcpy in the same run is the machine's yardstick. Also lines
// whose end points lie far off the screen, which must cost no more than a line across it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/raster_workloads.h"
#include "engine/gfx2d/decoded_image.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/screen/screen_surface.h"
#include "platform/vgp2x/device.h"

namespace {

OpenGLRainbows& BenchDevice() {
    static OpenGLRainbows* device = [] {
        vgp2x::Settings s;
        s.frontEnd = vgp2x::FrontEndKind::kHeadless;
        s.logPath = "/dev/null";
        s.refreshHz = 20000.0;  // vertical blank every 50 us of virtual time, 4 us long
        vgp2x::Device::Configure(s);
        OpenGLRainbows* made = new OpenGLRainbows();
        made->InitScreen(0, 320, 240, 0, 60, 0);
        gOpenGLRainbows = made;

        DecodedImage background;
        background.Resize(320, 240);
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                uint8_t* p = background.PixelAt(x, y);
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>(x ^ y);
                p[3] = 255;
            }
        }
        made->virtualScreens[0].LoadFromImage(background, 0xFFFFFFFFu, nullptr);

        DecodedImage ball;  // a disc: the corners are transparent, so every copy is keyed
        ball.Resize(20, 20);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                uint8_t* p = ball.PixelAt(x, y);
                const int dx = 2 * x - 19, dy = 2 * y - 19;
                if (dx * dx + dy * dy <= 400) {
                    p[0] = 250;
                    p[1] = static_cast<uint8_t>(10 * y);
                    p[2] = 40;
                    p[3] = 255;
                }
            }
        }
        for (int i = 0; i < 100; ++i) {
            made->sprites[i].LoadFromImage(ball, kDefaultTransparentColour, nullptr);
            made->spriteInfo[i].imageWidth = made->spriteInfo[i].textureWidth = 20;
            made->spriteInfo[i].imageHeight = made->spriteInfo[i].textureHeight = 20;
        }
        made->frameTime = 0.0;  // no deadline wait
        return made;
    }();
    return *device;
}

void BM_Frame2D(benchmark::State& state) {
    OpenGLRainbows& device = BenchDevice();
    for (auto _ : state) {
        device.DrawVirtualScreen(0);
        for (int i = 0; i < 100; ++i) {
            device.DrawSprite(i, static_cast<float>((i * 37) % 300), static_cast<float>((i * 53) % 220));
        }
        device.PresentFrame();
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame2D)->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<uint16_t> from(320 * 240, 0x1234), to(320 * 240);
    for (auto _ : state) benchwork::CopyFrame(from, to);
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

// A line whose end points lie far off the screen: arg 0 the row y = 5 from -1e30 to 1e30, arg 1 the
// diagonal from (0, 0) to (1e9, 1e9), arg 2 a steep line from (5, -1e30) to (7, 1e30). Each
// crosses the screen, so it costs what the visible part costs; a call that takes longer than
// the bound fails the benchmark.
void BM_FarOffLine(benchmark::State& state) {
    constexpr double kBoundMicroseconds = 1000.0;
    const float lines[][4] = {{-1e30f, 5, 1e30f, 5}, {0, 0, 1e9f, 1e9f}, {5, -1e30f, 7, 1e30f}};
    const float* line = lines[state.range(0)];
    OpenGLRainbows& device = BenchDevice();
    device.SetDrawArea(0, 0, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        device.DrawLineSegment(line[0], line[1], line[2], line[3], 0xFFFFFF);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    const double perLine = took.count() / static_cast<double>(state.iterations());
    state.counters["us_per_line"] = perLine;
    if (perLine > kBoundMicroseconds) {
        char message[96];
        std::snprintf(message, sizeof message, "a far-off line took %.0f us, above the bound of %.0f us", perLine,
                      kBoundMicroseconds);
        state.SkipWithError(message);
    }
}
BENCHMARK(BM_FarOffLine)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
