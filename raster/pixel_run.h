// A run of pixels along one row with linearly stepped z and varyings: the inner loop of both
// triangle paths. The colour variants pick a loop per run from the colour steps and end values,
// so a run whose vertex colour is flat or stays within 0..1.0 pays for no clamps, and a flat full
// colour without light (which reproduces the base exactly) draws as the variant without colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/integer_convert.h"
#include "raster/fragment.h"
#include "raster/fragment_shaders.h"

namespace swr {

enum class RunColour {
    kAny,       // colour varyings stepped and clamped at every pixel
    kInRange,   // stepped, known to stay within 0..1.0
    kConstant,  // not stepped, already clamped
};

template <class F, RunColour kMode>
SWR_INLINE void ShadeRunLoop(const FragmentTarget& t, ptrdiff_t index, int32_t count, int32_t z, int32_t zStep,
                         const int32_t* values, const int32_t* steps) {
    constexpr int kVaryings = F::kVaryingCount;
    constexpr int kSlots = kVaryings > 0 ? kVaryings : 1;
    int32_t value[kSlots] = {};
    int32_t step[kSlots] = {};
    SWR_UNROLL for (int k = 0; k < kVaryings; ++k) {
        value[k] = values[k];
        step[k] = steps[k];
    }
    uint16_t* colour = t.colour + index;
    uint16_t* const end = colour + count;
    uint16_t* depth = F::kDepth ? t.depth + index : nullptr;
    for (; colour != end; ++colour) {
        ShadePixel<F, kMode != RunColour::kAny>(t, colour, depth, z, value);
        if constexpr (F::kDepth) {
            z = WrapAdd(z, zStep);
            ++depth;
        }
        SWR_UNROLL for (int k = 0; k < kVaryings; ++k) {
            const bool colourSlot = F::kColour && k >= F::kColourSlot && k < F::kColourSlot + 3;
            if (kMode != RunColour::kConstant || !colourSlot) value[k] = WrapAdd(value[k], step[k]);
        }
    }
}

// Whether start + n * step stays within 0..1.0 for n = 0 .. count - 1 (count >= 1): both ends
// inside, without wrapping, puts every value between them inside.
inline bool ColourStaysInRange(int32_t start, int32_t step, int32_t count) {
    const int64_t last = start + static_cast<int64_t>(step) * (count - 1);
    return start >= 0 && start <= 0x10000 && last >= 0 && last <= 0x10000;
}

// Draws `count` pixels from element `index` on, left to right: pixel n gets z + n * zStep and
// varying k values[k] + n * steps[k] (wrapping, accumulated pixel by pixel).
template <class F>
SWR_INLINE void ShadeRun(const FragmentTarget& t, ptrdiff_t index, int32_t count, int32_t z, int32_t zStep,
                     const int32_t* values, const int32_t* steps) {
    if (count <= 0) return;
    if constexpr (F::kColour) {
        constexpr int c = F::kColourSlot;
        if ((steps[c] | steps[c + 1] | steps[c + 2]) == 0) {
            const uint32_t r = ClampColour(values[c]), g = ClampColour(values[c + 1]), b = ClampColour(values[c + 2]);
            if constexpr (!F::kLight) {
                if ((r & g & b) == 0x10000u) {
                    ShadeRunLoop<typename F::WithoutColour, RunColour::kAny>(t, index, count, z, zStep, values, steps);
                    return;
                }
            }
            int32_t flat[F::kVaryingCount];
            SWR_UNROLL for (int k = 0; k < F::kVaryingCount; ++k) flat[k] = values[k];
            flat[c] = static_cast<int32_t>(r);
            flat[c + 1] = static_cast<int32_t>(g);
            flat[c + 2] = static_cast<int32_t>(b);
            ShadeRunLoop<F, RunColour::kConstant>(t, index, count, z, zStep, flat, steps);
            return;
        }
        if (ColourStaysInRange(values[c], steps[c], count) && ColourStaysInRange(values[c + 1], steps[c + 1], count) &&
            ColourStaysInRange(values[c + 2], steps[c + 2], count)) {
            ShadeRunLoop<F, RunColour::kInRange>(t, index, count, z, zStep, values, steps);
            return;
        }
    }
    ShadeRunLoop<F, RunColour::kAny>(t, index, count, z, zStep, values, steps);
}

}  // namespace swr
