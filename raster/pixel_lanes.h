// The lanes of the vector pixel loops: 16-bit pixels side by side, 8 in an SSE2 register and 16
// in an AVX2 one, with the few operations the loops need written once per instruction set.
// Depth values are 32 bits wide and stepped in a pair of registers, ordered so that their high
// halves pack back into pixel order. Every operation wraps exactly as the scalar loop does.
// Include this before switching a translation unit to another target: its functions carry their
// own target, and must not be compiled twice differently.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/host/integer_convert.h"
#include "raster/pixel_isa.h"
#include "raster/raster_state.h"

#if SWR_HAVE_X86_LANES
#include <immintrin.h>
#endif

namespace swr {

// No vector lanes: the drawers run the scalar pixel loop.
struct ScalarLanes {
    static constexpr int kCount = 1;
    static constexpr bool kVector = false;
};

#if SWR_HAVE_X86_LANES

#define SWR_LANE inline __attribute__((always_inline))
#define SWR_LANE_AVX2 inline __attribute__((always_inline, target("avx2")))

struct Sse2Lanes {
    static constexpr int kCount = 8;
    static constexpr bool kVector = true;
    using V = __m128i;
    struct Wide {  // 32-bit lanes: pixels 0-3 in a, 4-7 in b
        __m128i a, b;
    };

    static SWR_LANE V Set(uint32_t v) { return _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(v))); }
    static SWR_LANE V LaneIndex() { return _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7); }
    static SWR_LANE V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static SWR_LANE V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static SWR_LANE V MulLo(V a, V b) { return _mm_mullo_epi16(a, b); }
    static SWR_LANE V MulHi(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static SWR_LANE V And(V a, V b) { return _mm_and_si128(a, b); }
    static SWR_LANE V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static SWR_LANE V Equal(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    // a <= b, unsigned: nothing is left when b is taken from a with saturation.
    static SWR_LANE V LessEqual(V a, V b) { return _mm_cmpeq_epi16(_mm_subs_epu16(a, b), _mm_setzero_si128()); }
    // Lanes lo <= n < hi, for 0 <= lo, hi <= kCount.
    static SWR_LANE V InRange(V lanes, int32_t lo, int32_t hi) {
        return _mm_andnot_si128(_mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(lo)), lanes),
                                _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(hi)), lanes));
    }
    static SWR_LANE V Select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static SWR_LANE V Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static SWR_LANE uint32_t FirstLane(V v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(v)) & 0xFFFFu; }
    // Lane 0 in every lane, without a round trip through a general register.
    static SWR_LANE V BroadcastFirst(V v) { return _mm_shuffle_epi32(_mm_shufflelo_epi16(v, 0), 0); }
    static SWR_LANE bool AllSet(V mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
    static SWR_LANE bool AnySet(V mask) { return _mm_movemask_epi8(mask) != 0; }
    static SWR_LANE void Store(uint16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static SWR_LANE void StoreAligned(uint16_t* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

    // Lane n = n * step, 32 bits, wrapping.
    static SWR_LANE Wide Offsets(int32_t step) {
        const __m128i a = _mm_setr_epi32(0, step, WrapMul(2, step), WrapMul(3, step));
        return {a, _mm_add_epi32(a, _mm_set1_epi32(WrapMul(4, step)))};
    }
    // The upper 16 bits of base + offsets, in pixel order.
    static SWR_LANE V High16(const Wide& offsets, int32_t base) {
        const __m128i b = _mm_set1_epi32(base);
        return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(offsets.a, b), 16),
                               _mm_srai_epi32(_mm_add_epi32(offsets.b, b), 16));
    }

    // texels[index[n]] in lane n, one load a lane.
    template <int... I>
    static SWR_LANE V GatherLanes(const uint16_t* texels, __m128i index, std::integer_sequence<int, I...>) {
        __m128i out = _mm_setzero_si128();
        ((out = _mm_insert_epi16(out, texels[_mm_extract_epi16(index, I)], I)), ...);
        return out;
    }
    static SWR_LANE V Gather(const uint16_t* texels, V index) {
        return GatherLanes(texels, index, std::make_integer_sequence<int, 8>{});
    }
};

struct Avx2Lanes {
    static constexpr int kCount = 16;
    static constexpr bool kVector = true;
    using V = __m256i;
    struct Wide {  // 32-bit lanes: pixels 0-3 and 8-11 in a, 4-7 and 12-15 in b, as packing wants them
        __m256i a, b;
    };

    static SWR_LANE_AVX2 V Set(uint32_t v) { return _mm256_set1_epi16(static_cast<short>(static_cast<uint16_t>(v))); }
    static SWR_LANE_AVX2 V LaneIndex() { return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static SWR_LANE_AVX2 V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static SWR_LANE_AVX2 V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static SWR_LANE_AVX2 V MulLo(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static SWR_LANE_AVX2 V MulHi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static SWR_LANE_AVX2 V And(V a, V b) { return _mm256_and_si256(a, b); }
    static SWR_LANE_AVX2 V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static SWR_LANE_AVX2 V Equal(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static SWR_LANE_AVX2 V LessEqual(V a, V b) { return _mm256_cmpeq_epi16(_mm256_max_epu16(a, b), b); }
    static SWR_LANE_AVX2 V InRange(V lanes, int32_t lo, int32_t hi) {
        return _mm256_andnot_si256(_mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(lo)), lanes),
                                   _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(hi)), lanes));
    }
    static SWR_LANE_AVX2 V Select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
    static SWR_LANE_AVX2 V Load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static SWR_LANE_AVX2 uint32_t FirstLane(V v) {
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(v))) & 0xFFFFu;
    }
    static SWR_LANE_AVX2 V BroadcastFirst(V v) { return _mm256_broadcastw_epi16(_mm256_castsi256_si128(v)); }
    static SWR_LANE_AVX2 bool AllSet(V mask) { return _mm256_movemask_epi8(mask) == -1; }
    static SWR_LANE_AVX2 bool AnySet(V mask) { return _mm256_movemask_epi8(mask) != 0; }
    static SWR_LANE_AVX2 void Store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static SWR_LANE_AVX2 void StoreAligned(uint16_t* p, V v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

    static SWR_LANE_AVX2 Wide Offsets(int32_t step) {
        const __m256i s = _mm256_set1_epi32(step);
        const __m256i a = _mm256_mullo_epi32(s, _mm256_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11));
        return {a, _mm256_add_epi32(a, _mm256_set1_epi32(WrapMul(4, step)))};
    }
    static SWR_LANE_AVX2 V High16(const Wide& offsets, int32_t base) {
        const __m256i b = _mm256_set1_epi32(base);
        return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(offsets.a, b), 16),
                                  _mm256_srai_epi32(_mm256_add_epi32(offsets.b, b), 16));
    }

    // Each half as SSE2 does it: one load a lane measured faster than the gather instruction.
    static SWR_LANE_AVX2 V Gather(const uint16_t* texels, V index) {
        const __m128i low = Sse2Lanes::Gather(texels, _mm256_castsi256_si128(index));
        const __m128i high = Sse2Lanes::Gather(texels, _mm256_extracti128_si256(index, 1));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
};

// White over `count` pixels from p on (count < 16), in two stores of the widest size that fits,
// which may overlap each other but never leave the run.
SWR_LANE void FillWhiteShort(uint16_t* p, int32_t count) {
    if (count >= 8) {
        const __m128i white = _mm_set1_epi32(-1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), white);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + count - 8), white);
    } else if (count >= 4) {
        const uint64_t white = ~uint64_t{0};
        std::memcpy(p, &white, sizeof white);
        std::memcpy(p + count - 4, &white, sizeof white);
    } else if (count >= 2) {
        const uint32_t white = ~uint32_t{0};
        std::memcpy(p, &white, sizeof white);
        std::memcpy(p + count - 2, &white, sizeof white);
    } else if (count == 1) {
        *p = 0xFFFF;
    }
}

#undef SWR_LANE
#undef SWR_LANE_AVX2

// Compiles the code between the two for AVX2. Only templates over Avx2Lanes may be defined there:
// anything else would exist twice, once per target.
#if defined(__clang__)
#define SWR_BEGIN_AVX2_CODE _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define SWR_END_AVX2_CODE _Pragma("clang attribute pop")
#else
#define SWR_BEGIN_AVX2_CODE _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define SWR_END_AVX2_CODE _Pragma("GCC pop_options")
#endif

#endif  // SWR_HAVE_X86_LANES

// Whether the vector loop draws variant F: its colour is the texel or white.
template <class F> constexpr bool kVectorVariant = !F::kColour && (F::kTexture || !F::kLight);

// Whether `bytes` bytes from a and from b share any byte.
inline bool BytesOverlap(const void* a, const void* b, uintptr_t bytes) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + bytes && y < x + bytes;
}

// Whether vector loops of `laneCount` lanes can draw a triangle of variant F into this target within
// these clip columns: a texture of at most 65536 texels (its index fits 16 bits), a clip at least
// one step wide, and each buffer apart from the other and from the texture (the scalar loop's
// order of reads and writes matters only if they overlap).
template <class F>
bool VectorRunFits(const RasterState& s, int32_t clipX0, int32_t clipX1, int laneCount) {
    if constexpr (!kVectorVariant<F>) {
        return false;
    } else {
        if (WrapSub(clipX1, clipX0) < laneCount) return false;
        const uintptr_t targetBytes = static_cast<uintptr_t>(s.pitch) * static_cast<uintptr_t>(s.targetHeight) * 2u;
        if constexpr (F::kDepth) {
            if (BytesOverlap(s.colourBuffer, s.depthBuffer, targetBytes)) return false;
        }
        if constexpr (F::kTexture) {
            if (static_cast<int64_t>(s.textureWidth) * s.textureHeight > 65536) return false;
            const auto begin = reinterpret_cast<uintptr_t>(s.texturePixels);
            const uintptr_t end = begin + static_cast<uintptr_t>(s.textureWidth) * s.textureHeight * 2u;
            for (const uint16_t* buffer : {s.colourBuffer, F::kDepth ? s.depthBuffer : nullptr}) {
                const auto b = reinterpret_cast<uintptr_t>(buffer);
                if (buffer != nullptr && begin < b + targetBytes && b < end) return false;
            }
        }
        return true;
    }
}

}  // namespace swr
