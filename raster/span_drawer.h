// The perspective-subdivided path's row drawer: 1/w and every varying divided by w are linear
// across a row; the varyings are recovered at both ends of each 16-pixel block (and of the tail)
// and stepped linearly between them. z is linear throughout.
#pragma once

#include <cstdint>

#include "raster/edge_stepper.h"
#include "raster/fixed_reciprocal.h"
#include "raster/fragment.h"
#include "raster/pixel_run.h"

namespace swr {

// Interpolant index 0 is 1/w, 1 is z, 2 + k is varying k divided by w.
struct SubdivGradients {
    int32_t ddx[10];
    int32_t ddy[10];
};

struct SubdivEdge : EdgeStepper {
    int32_t values[10];  // interpolants at the sample point of pixel (x, y)
    int32_t steps[10];   // their change per row when x moves by xStep
    const SubdivGradients* gradients;
};

// FixedReciprocal(m << 16) for the tail lengths 1..15, looked up instead of recomputed.
struct TailReciprocals {
    int32_t value[16];
    TailReciprocals() {
        value[0] = 0;
        for (int m = 1; m < 16; ++m) value[m] = FixedReciprocal(m << 16);
    }
};
inline const TailReciprocals kTailReciprocals;

// The last reciprocal taken, kept for the whole triangle: when every corner has the same w (flat
// geometry), each block and tail inverts the same 1/w again, and that costs a comparison.
struct ReciprocalMemo {
    int32_t argument = 0;
    int32_t result = INT32_MAX;  // FixedReciprocal(0)
    int32_t Of(int32_t a) {
        if (a != argument) {
            argument = a;
            result = FixedReciprocal(a);
        }
        return result;
    }
};

// Division by 16 truncating towards zero.
inline int32_t TruncDiv16(int32_t v) { return (v < 0 ? WrapAdd(v, 15) : v) >> 4; }

template <class F>
SWR_SCALAR_LOOP inline void RasterizeSpan(const FragmentTarget& target, const SubdivEdge& left, const EdgeStepper& right,
                                          int32_t clipX0, int32_t clipX1, ReciprocalMemo& reciprocals) {
    constexpr int kVaryings = F::kVaryingCount;
    constexpr int kSlots = kVaryings > 0 ? kVaryings : 1;
    constexpr bool kHasW = kVaryings > 0;
    const int32_t* ddx = left.gradients->ddx;
    const int32_t end = clipX1 < right.x ? clipX1 : right.x;
    int32_t col = left.x;
    int32_t oneOverW = left.values[0];
    int32_t z = left.values[1];
    int32_t overW[kSlots] = {};
    SWR_UNROLL for (int k = 0; k < kVaryings; ++k) overW[k] = left.values[2 + k];
    if (col < clipX0) {
        const int32_t skip = WrapSub(clipX0, col);
        if constexpr (kHasW) oneOverW = WrapAdd(oneOverW, WrapMul(skip, ddx[0]));
        if constexpr (F::kDepth) z = WrapAdd(z, WrapMul(skip, ddx[1]));
        SWR_UNROLL for (int k = 0; k < kVaryings; ++k) overW[k] = WrapAdd(overW[k], WrapMul(skip, ddx[2 + k]));
        col = clipX0;
    }
    ptrdiff_t index = static_cast<ptrdiff_t>(left.y) * target.pitch + col;
    int32_t value[kSlots] = {};
    int32_t step[kSlots] = {};
    int32_t depthStep = 0;
    if constexpr (F::kDepth) depthStep = TruncDiv16(WrapMul(16, ddx[1]));

    // w at the current column; a block's end reciprocal is the next block's start.
    int32_t wStart = 0;
    if constexpr (kHasW) {
        if (static_cast<int64_t>(col) < end) wStart = reciprocals.Of(oneOverW);
    }
    while (static_cast<int64_t>(col) + 16 <= end) {
        if constexpr (kHasW) {
            const int32_t wEnd = reciprocals.Of(WrapAdd(oneOverW, WrapMul(16, ddx[0])));
            SWR_UNROLL for (int k = 0; k < kVaryings; ++k) {
                value[k] = Low32(Mul64(wStart, overW[k]) >> 16);
                const int32_t atEnd = Low32(Mul64(wEnd, WrapAdd(overW[k], WrapMul(16, ddx[2 + k]))) >> 16);
                step[k] = TruncDiv16(WrapSub(atEnd, value[k]));
            }
            wStart = wEnd;
        }
        ShadeRun<F>(target, index, 16, z, depthStep, value, step);
        col += 16;
        index += 16;
        if constexpr (kHasW) oneOverW = WrapAdd(oneOverW, WrapMul(16, ddx[0]));
        if constexpr (F::kDepth) z = WrapAdd(z, WrapMul(16, ddx[1]));
        SWR_UNROLL for (int k = 0; k < kVaryings; ++k) overW[k] = WrapAdd(overW[k], WrapMul(16, ddx[2 + k]));
    }

    const int64_t tail = static_cast<int64_t>(end) - col;
    if (tail <= 0) return;
    const int32_t m = static_cast<int32_t>(tail);  // 1..15: the blocks took every 16
    if constexpr (kHasW || F::kDepth) {
        const int32_t lengthReciprocal = kTailReciprocals.value[m];
        if constexpr (kHasW) {
            const int32_t wEnd = reciprocals.Of(WrapAdd(oneOverW, WrapMul(m, ddx[0])));
            SWR_UNROLL for (int k = 0; k < kVaryings; ++k) {
                value[k] = Low32(Mul64(wStart, overW[k]) >> 16);
                const int32_t atEnd = Low32(Mul64(wEnd, WrapAdd(overW[k], WrapMul(m, ddx[2 + k]))) >> 16);
                step[k] = Low32(Mul64(WrapSub(atEnd, value[k]), lengthReciprocal) >> 16);
            }
        }
        if constexpr (F::kDepth) depthStep = Low32(Mul64(WrapMul(m, ddx[1]), lengthReciprocal) >> 16);
    }
    ShadeRun<F>(target, index, m, z, depthStep, value, step);
}

}  // namespace swr
