// The perspective-subdivided path's row drawer: 1/w and every varying divided by w are linear
// across a row; the varyings are recovered at both ends of each 16-pixel block (and of the tail)
// and stepped linearly between them. z is linear throughout. A template over the pixel loops'
// lanes: compiled once per instruction set.
#pragma once

#include <cstdint>

#include "raster/fragment.h"
#include "raster/pixel_run_vector.h"
#include "raster/subdiv_records.h"

namespace swr {

template <class F, class L>
inline void RasterizeSpan(const FragmentTarget& target, const SubdivEdge& left, const EdgeStepper& right, int32_t clipX0,
                          int32_t clipX1, ReciprocalMemo& reciprocals) {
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
    const ptrdiff_t row = static_cast<ptrdiff_t>(left.y) * target.pitch;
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
        PixelRuns<F, L>(target, depthStep, step).Run(row, col, 16, clipX1, z, value);
        col += 16;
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
    PixelRuns<F, L>(target, depthStep, step).Run(row, col, m, clipX1, z, value);
}

}  // namespace swr
