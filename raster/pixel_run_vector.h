// The vector pixel loop of the variants whose colour is a keyed texel or white (Plain, Depth,
// Tex, TexDepth, TexLit, TexLitDepth): a row's run is shaded 8 or 16 pixels a step, with the same
// bits as the scalar loop. Texture coordinates only ever need their low 16 bits, so they step in
// 16-bit lanes; depth steps in 32-bit lanes. A step's window stays inside the clip columns: at
// the end of a run it moves left over pixels already done, and lanes outside the run store back
// what they loaded. Plain, which reads nothing, fills its runs with white; runs too short for the
// vector set-up to pay go to the scalar loop. Templates over the lanes only: compiled once per
// instruction set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/host/integer_convert.h"
#include "raster/fragment.h"
#include "raster/pixel_lanes.h"
#include "raster/pixel_run.h"

namespace swr {

#if SWR_HAVE_X86_LANES

// The shortest run the vector loop of lanes L draws faster than the scalar one (bench_raster_isa
// with the vector loop forced onto runs of one length): a step's set-up and the texel loads of
// lanes outside the run cost more than a few scalar pixels, and without a texture a scalar pixel
// is cheaper still. Plain fills every run. The triangle drawer gives the scalar walk every part
// whose visible rows are narrower than this on average.
template <class F, class L> constexpr int32_t kVectorRunFrom = F::kTexture ? (L::kCount == 16 ? 4 : 5) : (F::kDepth ? 8 : 0);

// The vector loop of variant F on lanes L for runs whose steps are known: the lane offsets of the
// steps and the texture's constants are set up once, then Run draws run after run.
template <class F, class L> struct VectorRun {
    using V = typename L::V;
    static constexpr int N = L::kCount;

    const FragmentTarget& t;
    int32_t zStep;
    const int32_t* steps;
    V lanes = L::LaneIndex();
    typename L::Wide zOffsets{};
    V uOffsets{}, vOffsets{}, widthMinusOne{}, heightMinusOne{}, width{}, key{}, keyOn{};

    SWR_INLINE VectorRun(const FragmentTarget& target, int32_t depthStep, const int32_t* varyingSteps)
        : t(target), zStep(depthStep), steps(varyingSteps) {
        if constexpr (F::kDepth) zOffsets = L::Offsets(zStep);
        if constexpr (F::kTexture) {
            uOffsets = L::MulLo(lanes, L::Set(static_cast<uint32_t>(steps[0])));
            vOffsets = L::MulLo(lanes, L::Set(static_cast<uint32_t>(steps[1])));
            widthMinusOne = L::Set(t.widthMinusOne);
            heightMinusOne = L::Set(t.heightMinusOne);
            width = L::Set(t.textureWidth);
            key = L::Set(t.keyMatch);
            keyOn = L::Set(t.keyMatch <= 0xFFFFu ? 0xFFFFu : 0u);
        }
    }

    // Draws `count` pixels of the row starting at element `row` of the buffers, from column x on;
    // pixel n gets z + n * zStep and varying k values[k] + n * steps[k]. `limit` is the clip's
    // right edge, at least N columns right of its left edge. Plain's runs are filled, runs too short
    // for a step go to the scalar loop.
    SWR_INLINE void Run(ptrdiff_t row, int32_t x, int32_t count, int32_t limit, int32_t z, const int32_t* values) const {
        if constexpr (!F::kDepth && !F::kTexture) {
            FillWhite(t.colour + row + x, count);
            return;
        }
        if (count < kVectorRunFrom<F, L>) {
            ShadeRun<F>(t, row + x, count, z, zStep, values, steps);
            return;
        }
        for (int32_t done = 0; done < count; done += N) {
            const int32_t start = x + done;
            const int32_t window = std::min(start, limit - N);
            const int32_t first = start - window;
            const V active = L::InRange(lanes, first, first + std::min(N, count - done));
            const int32_t offset = window - x;  // lane 0's pixel, counted from the run's first
            const ptrdiff_t at = row + window;
            V write = active;
            if constexpr (F::kDepth) {
                const V stored = L::Load(t.depth + at);
                const V d = L::High16(zOffsets, WrapAdd(z, WrapMul(offset, zStep)));
                write = L::And(write, L::LessEqual(d, stored));
                if (!L::AnySet(write)) continue;  // hidden: nothing to fetch or store
                L::Store(t.depth + at, L::Select(write, d, stored));
            }
            V colour = L::Set(0xFFFFu);
            if constexpr (F::kTexture) {
                const V fu = L::Add(L::Set(static_cast<uint32_t>(WrapAdd(values[0], WrapMul(offset, steps[0])))), uOffsets);
                const V fv = L::Add(L::Set(static_cast<uint32_t>(WrapAdd(values[1], WrapMul(offset, steps[1])))), vOffsets);
                const V column = L::MulHi(widthMinusOne, fu);
                const V texelRow = L::Sub(heightMinusOne, L::MulHi(heightMinusOne, fv));
                const V index = L::Add(L::MulLo(texelRow, width), column);
                // Texels one after another (an unscaled, unrotated row) are one load: each index is
                // a texel's, so all of them lie inside the texture.
                colour = L::AllSet(L::Equal(index, L::Add(L::BroadcastFirst(index), lanes))) ? L::Load(t.texels + L::FirstLane(index))
                                                                                               : L::Gather(t.texels, index);
                write = L::AndNot(L::And(L::Equal(colour, key), keyOn), write);
            }
            L::Store(t.colour + at, L::Select(write, colour, L::Load(t.colour + at)));
        }
    }

    // White over `count` pixels from p on: whole-register stores, the first and the last unaligned
    // and overlapping their neighbours but ending with the run, those between aligned and four to
    // a loop step. So unrolled, even 16-byte stores keep up with the C library's memset of the
    // same rows, and 32-byte ones beat it (bench_raster_isa, W1 Plain); one store a loop step
    // does not.
    static SWR_INLINE void FillWhite(uint16_t* p, int32_t count) {
        if (count < N) {
            FillWhiteShort(p, count);
            return;
        }
        V white = L::Set(0xFFFFu);
        // Opaque to the optimiser, which would otherwise make the loop a call to memset: a call,
        // and the row walk's registers spilled around it, on every row.
        __asm__("" : "+x"(white));
        uint16_t* const last = p + (count - N);
        L::Store(p, white);
        constexpr uintptr_t kBytes = sizeof(V);
        auto* q = reinterpret_cast<uint16_t*>((reinterpret_cast<uintptr_t>(p) + kBytes) & ~(kBytes - 1));
        for (; last - q > 3 * N; q += 4 * N) {
            L::StoreAligned(q, white);
            L::StoreAligned(q + N, white);
            L::StoreAligned(q + 2 * N, white);
            L::StoreAligned(q + 3 * N, white);
        }
        for (; q < last; q += N) L::StoreAligned(q, white);
        L::Store(last, white);
    }
};

#endif  // SWR_HAVE_X86_LANES

// The scalar loop behind the same interface. Over L as well, so that each instruction set has
// its own copy.
template <class F, class L> struct ScalarRun {
    const FragmentTarget& t;
    int32_t zStep;
    const int32_t* steps;

    SWR_INLINE ScalarRun(const FragmentTarget& target, int32_t depthStep, const int32_t* varyingSteps)
        : t(target), zStep(depthStep), steps(varyingSteps) {}
    SWR_INLINE void Run(ptrdiff_t row, int32_t x, int32_t count, int32_t, int32_t z, const int32_t* values) const {
        ShadeRun<F>(t, row + x, count, z, zStep, values, steps);
    }
};

// The pixel loop the row walks run, set up for one set of steps: the vector loop of lanes L, or
// the scalar loop when L has none or the variant is not one the vector loop draws.
#if SWR_HAVE_X86_LANES
template <class F, class L>
using PixelRuns = std::conditional_t<L::kVector && kVectorVariant<F>, VectorRun<F, L>, ScalarRun<F, L>>;
#else
template <class F, class L> using PixelRuns = ScalarRun<F, L>;
#endif

}  // namespace swr
