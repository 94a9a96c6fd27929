// The perspective-subdivided path's records (the plane gradients and the left edge with its
// interpolants) and the reciprocals its spans share across a triangle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/host/integer_convert.h"
#include "raster/edge_stepper.h"
#include "raster/fixed_reciprocal.h"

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

template <class F> constexpr bool HasSubdivValue(int i) {
    return i == 0 ? F::kVaryingCount > 0 : (i == 1 ? F::kDepth : (i - 2) < F::kVaryingCount);
}

// Calls fn(i) for every interpolant index i the variant has, expanded at compile time.
template <class F, class Fn, size_t... I> void ForEachSubdivValue(Fn&& fn, std::index_sequence<I...>) {
    ((HasSubdivValue<F>(static_cast<int>(I)) ? fn(static_cast<int>(I)) : void()), ...);
}
template <class F, class Fn> void ForEachSubdivValue(Fn&& fn) {
    ForEachSubdivValue<F>(fn, std::make_index_sequence<10>{});
}

}  // namespace swr
