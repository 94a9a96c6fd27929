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
#include <cstring>
#include <string>
#include <vector>

#include "raster/rasterizer.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct BenchVertex {
    int32_t x, y, u, v;
};
struct BenchTriangle {
    BenchVertex p[3];
    int32_t z;
};

struct Workload {
    const char* name;
    std::vector<BenchTriangle> triangles;
    double fragmentsPerFrame;
    uint32_t expectedCrc;
};

uint32_t Xorshift(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Half of a rectangle split along its TL-BR diagonal: TL, TR, BR (even) or BR, BL, TL (odd).
BenchTriangle Half(int odd, int x, int y, int w, int h, int tu, int tv, int tw, int th, int z) {
    const BenchVertex tl{x, y, tu, tv}, tr{x + w, y, tu + tw, tv}, br{x + w, y + h, tu + tw, tv + th},
        bl{x, y + h, tu, tv + th};
    return odd ? BenchTriangle{{br, bl, tl}, z} : BenchTriangle{{tl, tr, br}, z};
}

// CRC-32 (the zlib polynomial) of the list as 13 little-endian int32 per triangle.
uint32_t ListCrc(const std::vector<BenchTriangle>& list) {
    uint32_t crc = 0xFFFFFFFFu;
    auto feed = [&crc](int32_t value) {
        const uint32_t v = static_cast<uint32_t>(value);
        for (int byte = 0; byte < 4; ++byte) {
            crc ^= (v >> (8 * byte)) & 0xFF;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    };
    for (const BenchTriangle& t : list) {
        for (const BenchVertex& p : t.p) {
            feed(p.x);
            feed(p.y);
            feed(p.u);
            feed(p.v);
        }
        feed(t.z);
    }
    return ~crc;
}

Workload MakeFill() {
    return {"W1_fill", {Half(0, 0, 0, 320, 240, 0, 0, 64, 64, 32768), Half(1, 0, 0, 320, 240, 0, 0, 64, 64, 32768)},
            76800.0, 0xc069c948u};
}

Workload MakeSmall() {
    Workload w{"W2_small", {}, 1280000.0, 0x3c023f1au};
    uint32_t s = 0x2545F491u;
    for (int i = 0; i < 10000; ++i) {
        const int x = Xorshift(s) % 305, y = Xorshift(s) % 225, tu = Xorshift(s) % 49, tv = Xorshift(s) % 49;
        const int z = 1 + Xorshift(s) % 65534;
        w.triangles.push_back(Half(i & 1, x, y, 16, 16, tu, tv, 16, 16, z));
    }
    return w;
}

Workload MakeSprites() {
    Workload w{"W3_sprites", {}, 256000.0, 0x5ceb9a04u};
    uint32_t s = 0x9E3779B9u;
    for (int j = 0; j < 1000; ++j) {
        const int x = Xorshift(s) % 305, y = Xorshift(s) % 225, tu = Xorshift(s) % 49, tv = Xorshift(s) % 49;
        const int z = 1 + Xorshift(s) % 65534;
        w.triangles.push_back(Half(0, x, y, 16, 16, tu, tv, 16, 16, z));
        w.triangles.push_back(Half(1, x, y, 16, 16, tu, tv, 16, 16, z));
    }
    return w;
}

std::vector<uint16_t> MakeTexture() {
    std::vector<uint16_t> t(64 * 64);
    for (int v = 0; v < 64; ++v)
        for (int u = 0; u < 64; ++u) {
            const bool dark = (((u >> 3) + (v >> 3)) & 1) != 0;
            const bool hole = (u & 7) >= 2 && (u & 7) <= 5 && (v & 7) >= 2 && (v & 7) <= 5;
            uint16_t texel;
            if (dark && hole)
                texel = 0xF810;
            else if (dark)
                texel = static_cast<uint16_t>(((u >> 2) << 11) | ((v >> 1) << 5) | 8);
            else
                texel = static_cast<uint16_t>(((16 + (u >> 2)) << 11) | ((32 + (v >> 1)) << 5) | 24);
            t[static_cast<size_t>(v * 64 + u)] = texel;
        }
    return t;
}

// Corner colours of the shaded runs (r, g, b per corner, Fixed16_16 within 0.5..1.0).
constexpr int32_t kShadedColours[3][3] = {{0x10000, 0xC000, 0x8000}, {0xC000, 0x10000, 0xE000}, {0x9000, 0xD000, 0x10000}};

// The workload as the geometry processor would hand it over: Fixed28_4 corners, texel
// coordinates as fractions of the texture, depth in the upper 16 bits, full vertex colour (or the
// shaded corner colours), each triangle in the order whose cross product is not negative.
std::vector<RasterVertex> ToRasterVertices(const Workload& w, bool shaded) {
    std::vector<RasterVertex> out;
    for (const BenchTriangle& t : w.triangles) {
        RasterVertex v[3];
        for (int k = 0; k < 3; ++k) {
            v[k].x = t.p[k].x * 16;
            v[k].y = t.p[k].y * 16;
            v[k].z = static_cast<int32_t>(static_cast<uint32_t>(t.z) << 16);
            v[k].w = 0x10000;
            v[k].varyings[0] = t.p[k].u * 1024;
            v[k].varyings[1] = t.p[k].v * 1024;
            for (int j = 0; j < 3; ++j) v[k].varyings[2 + j] = shaded ? kShadedColours[k][j] : 0x10000;
        }
        const int64_t cross = static_cast<int64_t>(v[2].y - v[1].y) * (v[0].x - v[1].x) -
                              static_cast<int64_t>(v[0].y - v[1].y) * (v[2].x - v[1].x);
        if (cross < 0) std::swap(v[0], v[2]);
        out.insert(out.end(), v, v + 3);
    }
    return out;
}

double gCopyPixelsPerSecond = 1.0;  // W0 pixels (76,800 per copy) per second, measured first

void BM_W0_copy(benchmark::State& state) {
    std::vector<uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel_per_s"] = gCopyPixelsPerSecond * 1e-6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 153600);
}

struct Variant {
    const char* name;
    int index;
    bool depth;
    bool shaded;  // the corner colours of kShadedColours instead of full white
};

void DrawWorkload(benchmark::State& state, const Workload* workload, Variant variant, bool subdivide) {
    if (ListCrc(workload->triangles) != workload->expectedCrc) {
        state.SkipWithError("triangle list CRC differs from the workload definition");
        return;
    }
    static const std::vector<uint16_t> texture = MakeTexture();
    const std::vector<RasterVertex> vertices = ToRasterVertices(*workload, variant.shaded);
    std::vector<uint16_t> colour(kWidth * kHeight), depth(kWidth * kHeight);
    swr::RasterState raster;
    raster.colourBuffer = colour.data();
    raster.depthBuffer = depth.data();
    raster.pitch = kWidth;
    raster.targetWidth = kWidth;
    raster.targetHeight = kHeight;
    raster.texturePixels = texture.data();
    raster.textureWidth = raster.textureHeight = 64;
    raster.colourKey = 0xF810;
    raster.colourKeyEnabled = 1;
    raster.depthTestEnabled = variant.depth ? 1 : 0;
    swr::RasterizerSubdivAffine rasterizer(&raster);
    rasterizer.SetClipRect(0, 0, kWidth, kHeight);
    rasterizer.subdivide = subdivide ? 1 : 0;
    rasterizer.SetShaderVariant(variant.index);
    swr::IRasterizer& device = rasterizer;

    auto frame = [&] {
        std::fill(colour.begin(), colour.end(), 0x0000);
        if (variant.depth) std::fill(depth.begin(), depth.end(), 0xFFFF);
        for (size_t i = 0; i < vertices.size(); i += 3) device.DrawTriangle(&vertices[i], &vertices[i + 1], &vertices[i + 2]);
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

// Measures W0 once before anything is registered, so that every ratio uses the same figure.
double MeasureCopyRate() {
    std::vector<uint16_t> from(kWidth * kHeight, 0x1234), to(kWidth * kHeight);
    using Clock = std::chrono::steady_clock;
    int64_t copies = 0;
    const auto start = Clock::now();
    double seconds = 0.0;
    while (seconds < 0.5 || copies < 3) {
        for (int i = 0; i < 64; ++i) {
            std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        copies += 64;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return 76800.0 * static_cast<double>(copies) / seconds;
}

const bool gRegistered = [] {
    gCopyPixelsPerSecond = MeasureCopyRate();
    benchmark::RegisterBenchmark("W0_copy", BM_W0_copy)->MinTime(1.0);
    static const Workload workloads[] = {MakeFill(), MakeSmall(), MakeSprites()};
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
