// 2D sprite speed on the headless virtual GP2X: frames of 100 rotated and zoomed 32 x 32
// sprites (the software rotation with its stretched copy, and the same sprites as animation
// frames drawn as quads through the render front end), and the pixel-exact overlap test of two
// 20 x 20 sprites, hit and miss. The W0 frame copy of the same run is the reference: xW0 is a
// figure's time as a multiple of one frame copy. Also sprite memory with 1,000 and 10,000 16 x 16
// slots held: filling them, one grab, one rotated drawing (which takes and gives back a turned
// copy); the larger count reports its time's ratio to the smaller one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/raster_workloads.h"
#include "bench/tenfold_ratio.h"
#include "engine/gfx2d/decoded_image.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/screen/screen_surface.h"
#include "engine/screen/upper_memory.h"
#include "platform/vgp2x/device.h"
#include "tests/support/upper_block_walk.h"

namespace {

constexpr int kSprite = 1;   // 32 x 32, a round sprite with transparent corners
constexpr int kBallA = 2;    // 20 x 20 discs
constexpr int kBallB = 3;
constexpr int kSpritesPerFrame = 100;

// Builds slot n from a picture: a disc of radius r in a w x h square, the rest transparent.
void MakeDisc(int slot, int size, uint32_t colour) {
    DecodedImage image;
    image.Resize(size, size);
    const int c2 = size - 1;  // twice the centre
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int dx = 2 * x - c2, dy = 2 * y - c2;
            uint8_t* p = image.PixelAt(x, y);
            const bool inside = dx * dx + dy * dy <= size * size;
            p[0] = static_cast<uint8_t>(colour + x * 7);
            p[1] = static_cast<uint8_t>((colour >> 8) + y * 5);
            p[2] = static_cast<uint8_t>(colour >> 16);
            p[3] = inside ? 255 : 0;
        }
    }
    OpenGLRainbows& d = *gOpenGLRainbows;
    d.FreeSprite(slot);
    d.sprites[slot].LoadFromImage(image, kDefaultTransparentColour, nullptr);
    SpriteInfo& info = d.spriteInfo[slot];
    info.textureWidth = info.imageWidth = static_cast<int16_t>(size);
    info.textureHeight = info.imageHeight = static_cast<int16_t>(size);
}

void OpenDevice() {
    if (gOpenGLRainbows) return;
    vgp2x::Settings s;
    s.frontEnd = vgp2x::FrontEndKind::kHeadless;
    s.logPath = "/dev/null";
    s.timeLimitSeconds = 1e9;
    vgp2x::Device::Configure(s);
    gOpenGLRainbows = new OpenGLRainbows();
    gOpenGLRainbows->InitScreen(0, 320, 240, 0, 60, 0);
    MakeDisc(kSprite, 32, 0x3060A0);
    gOpenGLRainbows->SetSpriteFrameSize(kSprite, 32, 32);
    MakeDisc(kBallA, 20, 0x20C040);
    MakeDisc(kBallB, 20, 0xC04020);
}

// Nanoseconds of one W0 frame copy, measured once in this run, so that each figure can also be
// given as a multiple of it ("xW0"), which is what compares between machines.
double W0Nanoseconds() {
    static const double ns = [] {
        std::vector<uint16_t> from(320 * 240, 0x1234), to(320 * 240);
        constexpr int kCopies = 20000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCopies; ++i) {
            from[i % from.size()] = static_cast<uint16_t>(i);
            benchwork::CopyFrame(from, to);
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        return took.count() / kCopies;
    }();
    return ns;
}

void ReportW0Ratio(benchmark::State& state, const std::chrono::steady_clock::time_point& start) {
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0) state.counters["xW0"] = took.count() / state.iterations() / W0Nanoseconds();
}

// The reference: one frame copied between two cache-hot buffers.
void BM_W0FrameCopy(benchmark::State& state) {
    std::vector<uint16_t> from(320 * 240, 0x1234), to(320 * 240);
    for (auto _ : state) benchwork::CopyFrame(from, to);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_W0FrameCopy);

// 100 sprites a frame, each turned by its own angle and zoomed between 0.75 and 1.25.
template <typename Draw>
void SpriteFrames(benchmark::State& state, Draw draw) {
    OpenDevice();
    OpenGLRainbows& d = *gOpenGLRainbows;
    d.SetDrawArea(0, 0, 0, 0);
    gScreen.SetBlendLevel(0);
    int frame = 0;
    W0Nanoseconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kSpritesPerFrame; ++i) {
            const float x = static_cast<float>((i * 37 + frame) % 300) - 10.0f;
            const float y = static_cast<float>((i * 53 + frame * 2) % 220) - 10.0f;
            const float angle = static_cast<float>(i * 3.6 + frame);
            const float zoom = 0.75f + static_cast<float>(i % 11) * 0.05f;
            draw(d, x, y, angle, zoom);
        }
        ++frame;
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sprites/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSpritesPerFrame,
                                                     benchmark::Counter::kIsRate);
    ReportW0Ratio(state, start);
}

void BM_RotatedZoomedSprites(benchmark::State& state) {
    SpriteFrames(state, [](OpenGLRainbows& d, float x, float y, float angle, float zoom) {
        d.DrawSpriteRotatedScaled(kSprite, x, y, angle, zoom);
    });
}
BENCHMARK(BM_RotatedZoomedSprites);

void BM_RotatedZoomedFrameQuads(benchmark::State& state) {
    SpriteFrames(state, [](OpenGLRainbows& d, float x, float y, float angle, float zoom) {
        d.DrawSpriteFrameRotatedScaled(kSprite, 0, x, y, angle, zoom);
    });
}
BENCHMARK(BM_RotatedZoomedFrameQuads);

// Two 20 x 20 discs: arg 0 overlapping boxes whose discs meet (a hit), arg 1 boxes that overlap
// only in the transparent corners (every candidate pixel is read: a miss).
void BM_SpriteOverlap20(benchmark::State& state) {
    OpenDevice();
    const OpenGLRainbows& d = *gOpenGLRainbows;
    const int offset = state.range(0) == 0 ? 12 : 17;
    int hits = 0;
    W0Nanoseconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        hits += d.SpritesOverlap(kBallA, kBallB, 100, 100, 100 + offset, 100 + offset);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["tests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit"] = hits > 0 ? 1 : 0;
    ReportW0Ratio(state, start);
}
BENCHMARK(BM_SpriteOverlap20)->Arg(0)->Arg(1);

// Slots from here on hold the 16 x 16 grabs of the sprite memory benchmarks; the one before
// them is grabbed again and again.
constexpr int kFirstHeldSlot = 100;

// Grabs `count` 16 x 16 squares of the back buffer into the held slots.
void FillHeldSlots(OpenGLRainbows& d, int count) {
    for (int i = 0; i < count; ++i) d.CopyScreenToSprite(kFirstHeldSlot + i, (i * 16) % 304, (i * 7) % 224, 16, 16);
}

void FreeHeldSlots(OpenGLRainbows& d, int count) {
    for (int i = 0; i < count; ++i) d.FreeSprite(kFirstHeldSlot + i);
}

// Filling the held slots, timed without the freeing between rounds.
void BM_FillSpriteSlots(benchmark::State& state) {
    OpenDevice();
    OpenGLRainbows& d = *gOpenGLRainbows;
    const int count = static_cast<int>(state.range(0));
    std::chrono::duration<double> filling{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FillHeldSlots(d, count);
        filling += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        FreeHeldSlots(d, count);
        state.ResumeTiming();
    }
    benchratio::NoteSecondsPerCall(state, "fill", count, filling.count() / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FillSpriteSlots)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One call with `count` slots held, allocated before the call's own images.
template <typename Call>
void WithHeldSlots(benchmark::State& state, const std::string& name, Call call) {
    OpenDevice();
    OpenGLRainbows& d = *gOpenGLRainbows;
    d.SetDrawArea(0, 0, 0, 0);
    gScreen.SetBlendLevel(0);
    const int count = static_cast<int>(state.range(0));
    FillHeldSlots(d, count);
    int i = 0;
    benchratio::TimeCalls(state, name, count, [&] { call(d, i++); });
    FreeHeldSlots(d, count);
    d.FreeSprite(kFirstHeldSlot - 1);
}

void BM_GrabSpriteWithSlotsHeld(benchmark::State& state) {
    WithHeldSlots(state, "grab", [](OpenGLRainbows& d, int i) {
        d.CopyScreenToSprite(kFirstHeldSlot - 1, (i * 16) % 304, (i * 7) % 224, 16, 16);
    });
}
BENCHMARK(BM_GrabSpriteWithSlotsHeld)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DrawSpriteRotatedWithSlotsHeld(benchmark::State& state) {
    WithHeldSlots(state, "rotated", [](OpenGLRainbows& d, int i) {
        d.DrawSpriteRotatedScaled(kSprite, static_cast<float>(i % 280), static_cast<float>(i % 200),
                                  static_cast<float>(i % 360), 1.0f);
    });
}
BENCHMARK(BM_DrawSpriteRotatedWithSlotsHeld)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The allocator as it was before its index, for comparison: the same checks, the first fit
// walked over the table. Kept out of line, as the allocator's calls are.
__attribute__((noinline)) void* WalkMalloc(uint32_t size) {
    if (!gUpperBase) return nullptr;
    const uint32_t blocks = ((size - 1u) >> 10) + 1u;
    const uint32_t b = WalkFirstFit(gUpperBlocks, blocks);
    if (b == kUpperBlockCount) return nullptr;
    gUpperBlocks[b] = static_cast<int32_t>(blocks);
    return gUpperBase + size_t(b) * kUpperBlockSize;
}

__attribute__((noinline)) void WalkFree(void* p) {
    const uintptr_t off = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(gUpperBase);
    if (!gUpperBase || off >= size_t(kUpperBlockCount) * kUpperBlockSize) return;
    const uint32_t block = static_cast<uint32_t>(off / kUpperBlockSize);
    for (const UpperReservedRun& run : kUpperReservedRuns) {
        if (block >= run.firstBlock && block < run.firstBlock + run.blocks) return;
    }
    if (off % kUpperBlockSize != 0) std::fprintf(stderr, "delete error: %p\n", p);
    gUpperBlocks[block] = 0;
}

// One allocation of `blocks` blocks and its free with `held` 1-block runs held from block 0; with
// `gap` 1 the first `blocks` of them are freed again, so that the fit is an early gap. `indexed`
// 0 times the plain walk above, 1 the allocator, which reports x_walk: its time over the walk's.
void BM_UpperAllocWithRunsHeld(benchmark::State& state) {
    static std::map<std::vector<int64_t>, double> walkSeconds;
    OpenDevice();
    const auto held = static_cast<std::size_t>(state.range(0));
    const auto bytes = static_cast<uint32_t>(state.range(1)) * kUpperBlockSize;
    const bool gap = state.range(2) != 0, indexed = state.range(3) != 0;
    std::vector<void*> runs(held);
    for (void*& p : runs) p = UpperMalloc(kUpperBlockSize);
    if (gap) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(1)); ++i) UpperFree(runs[i]);
        runs.erase(runs.begin(), runs.begin() + state.range(1));
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        void* p = indexed ? UpperMalloc(bytes) : WalkMalloc(bytes);
        benchmark::DoNotOptimize(p);
        if (indexed) UpperFree(p);
        else WalkFree(p);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double seconds = took.count() / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    const std::vector<int64_t> setting = {state.range(0), state.range(1), state.range(2)};
    if (!indexed) walkSeconds[setting] = seconds;
    else if (walkSeconds.count(setting) != 0) state.counters["x_walk"] = seconds / walkSeconds[setting];
    for (void* p : runs) UpperFree(p);
}
BENCHMARK(BM_UpperAllocWithRunsHeld)
    ->ArgNames({"held", "blocks", "gap", "indexed"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const int64_t blocks : {1, 2, 3, 8, 150}) {
            for (const int64_t held : {0, 8, 16, 24, 32, 64, 256}) {
                for (const int64_t indexed : {0, 1}) b->Args({held, blocks, 0, indexed});
            }
            if (blocks != 3) {
                for (const int64_t indexed : {0, 1}) b->Args({256, blocks, 1, indexed});
            }
        }
    });

}  // namespace
