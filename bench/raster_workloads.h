// The rasterizer workloads the raster and render benchmarks draw: the triangle lists of W1-W3
// (from the xorshift generator) with their CRC-32 check against the workload definition, the
// 64 x 64 checker texture with its keyed holes, and the W0 frame copy every ratio is taken to.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace benchwork {

constexpr int kFrameWidth = 320, kFrameHeight = 240;
constexpr int kTextureSize = 64;
constexpr uint16_t kTextureKey = 0xF810;  // the holes' colour, drawn with the colour key on
constexpr double kW0PixelsPerCopy = 76800.0;

inline uint32_t Xorshift(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

struct Vertex {
    int32_t x, y, u, v;
};
struct Triangle {
    Vertex p[3];
    int32_t z;
};

// Half of a rectangle split along its TL-BR diagonal: TL, TR, BR (even) or BR, BL, TL (odd).
inline Triangle Half(int odd, int x, int y, int w, int h, int tu, int tv, int tw, int th, int z) {
    const Vertex tl{x, y, tu, tv}, tr{x + w, y, tu + tw, tv}, br{x + w, y + h, tu + tw, tv + th},
        bl{x, y + h, tu, tv + th};
    return odd ? Triangle{{br, bl, tl}, z} : Triangle{{tl, tr, br}, z};
}

// A 16 x 16 sprite quad of W2 and W3: its top-left corner, texture offset and depth, the next
// five numbers of the generator.
struct SpriteQuad {
    int x, y, tu, tv, z;
};

inline SpriteQuad NextSpriteQuad(uint32_t& s) {
    const int x = Xorshift(s) % 305, y = Xorshift(s) % 225, tu = Xorshift(s) % 49, tv = Xorshift(s) % 49;
    const int z = 1 + Xorshift(s) % 65534;
    return {x, y, tu, tv, z};
}

inline Triangle SpriteHalf(int odd, const SpriteQuad& q) { return Half(odd, q.x, q.y, 16, 16, q.tu, q.tv, 16, 16, q.z); }

// CRC-32 (the zlib polynomial) of the list as 13 little-endian int32 per triangle.
inline uint32_t ListCrc(const std::vector<Triangle>& list) {
    uint32_t crc = 0xFFFFFFFFu;
    auto feed = [&crc](int32_t value) {
        const uint32_t v = static_cast<uint32_t>(value);
        for (int byte = 0; byte < 4; ++byte) {
            crc ^= (v >> (8 * byte)) & 0xFF;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    };
    for (const Triangle& t : list) {
        for (const Vertex& p : t.p) {
            feed(p.x);
            feed(p.y);
            feed(p.u);
            feed(p.v);
        }
        feed(t.z);
    }
    return ~crc;
}

// A triangle list of the workloads with its analytic fragment count per frame and its check.
struct Workload {
    const char* name;
    std::vector<Triangle> triangles;
    double fragmentsPerFrame;
    uint32_t expectedCrc;
};

// W1: the whole frame, two triangles.
inline Workload MakeFill() {
    return {"W1_fill", {Half(0, 0, 0, 320, 240, 0, 0, 64, 64, 32768), Half(1, 0, 0, 320, 240, 0, 0, 64, 64, 32768)},
            76800.0, 0xc069c948u};
}

// W2: 10,000 small triangles, each half of its own sprite quad.
inline Workload MakeSmall() {
    Workload w{"W2_small", {}, 1280000.0, 0x3c023f1au};
    uint32_t s = 0x2545F491u;
    for (int i = 0; i < 10000; ++i) w.triangles.push_back(SpriteHalf(i & 1, NextSpriteQuad(s)));
    return w;
}

// W3: 1,000 sprite quads, both halves of each.
inline Workload MakeSprites() {
    Workload w{"W3_sprites", {}, 256000.0, 0x5ceb9a04u};
    uint32_t s = 0x9E3779B9u;
    for (int j = 0; j < 1000; ++j) {
        const SpriteQuad q = NextSpriteQuad(s);
        w.triangles.push_back(SpriteHalf(0, q));
        w.triangles.push_back(SpriteHalf(1, q));
    }
    return w;
}

// Beyond the shared workloads, for the pixel loops' short runs (no reference CRC): 1,000 quads of
// `width` x 16 pixels seeded as W3, whose rows hold at most `width` pixels, and 10,000 triangles
// of 4 x 4 seeded as W2. Texels stay 1:1.
inline Workload MakeSlivers(int width) {
    Workload w{width == 1 ? "sliver1" : "sliver2", {}, 1000.0 * 16 * width, 0};
    uint32_t s = 0x9E3779B9u;
    for (int j = 0; j < 1000; ++j) {
        const SpriteQuad q = NextSpriteQuad(s);
        w.triangles.push_back(Half(0, q.x, q.y, width, 16, q.tu, q.tv, width, 16, q.z));
        w.triangles.push_back(Half(1, q.x, q.y, width, 16, q.tu, q.tv, width, 16, q.z));
    }
    return w;
}

inline Workload MakeSmall4() {
    Workload w{"tri4x4", {}, 5000.0 * 10 + 5000.0 * 6, 0};
    uint32_t s = 0x2545F491u;
    for (int i = 0; i < 10000; ++i) {
        const SpriteQuad q = NextSpriteQuad(s);
        w.triangles.push_back(Half(i & 1, q.x, q.y, 4, 4, q.tu, q.tv, 4, 4, q.z));
    }
    return w;
}

// 8 x 8 checks, each dark one with a keyed 4 x 4 hole.
inline std::vector<uint16_t> MakeTexture() {
    std::vector<uint16_t> t(kTextureSize * kTextureSize);
    for (int v = 0; v < kTextureSize; ++v)
        for (int u = 0; u < kTextureSize; ++u) {
            const bool dark = (((u >> 3) + (v >> 3)) & 1) != 0;
            const bool hole = (u & 7) >= 2 && (u & 7) <= 5 && (v & 7) >= 2 && (v & 7) <= 5;
            uint16_t texel;
            if (dark && hole)
                texel = kTextureKey;
            else if (dark)
                texel = static_cast<uint16_t>(((u >> 2) << 11) | ((v >> 1) << 5) | 8);
            else
                texel = static_cast<uint16_t>(((16 + (u >> 2)) << 11) | ((32 + (v >> 1)) << 5) | 24);
            t[static_cast<size_t>(v * kTextureSize + u)] = texel;
        }
    return t;
}

// W0: one frame copied between two cache-hot buffers.
inline void CopyFrame(const std::vector<uint16_t>& from, std::vector<uint16_t>& to) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
}

// The W0 rate in pixels per second, measured for at least half a second, so that every ratio
// of a run uses the same figure.
inline double MeasureCopyRate() {
    std::vector<uint16_t> from(kFrameWidth * kFrameHeight, 0x1234), to(kFrameWidth * kFrameHeight);
    using Clock = std::chrono::steady_clock;
    int64_t copies = 0;
    const auto start = Clock::now();
    double seconds = 0.0;
    while (seconds < 0.5 || copies < 3) {
        for (int i = 0; i < 64; ++i) CopyFrame(from, to);
        copies += 64;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return kW0PixelsPerCopy * static_cast<double>(copies) / seconds;
}

}  // namespace benchwork
