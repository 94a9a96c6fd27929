// The row walks of both triangle paths: from the edges set up by the triangle drawer, row by row
// through the clip's rows, each drawn row handed to the pixel loops (the affine path's runs, the
// subdivided path's spans). Templates over the variant and the pixel loops' lanes only, so that
// each instruction set compiles its own copy.
#pragma once

#include <algorithm>
#include <cstdint>

#include "raster/drawer_support.h"
#include "raster/edge_stepper.h"
#include "raster/fragment.h"
#include "raster/pixel_run_vector.h"
#include "raster/rasterizer.h"
#include "raster/span_drawer.h"
#include "raster/subdiv_records.h"

namespace swr {

// Affine values, packed: z first in the depth variants, then the varyings in slot order.
template <class F> constexpr int kAffineCount = (F::kDepth ? 1 : 0) + F::kVaryingCount;
template <class F> constexpr int kAffineSlots = kAffineCount<F> > 0 ? kAffineCount<F> : 1;

template <class F> struct AffineGradients {
    int32_t ddx[kAffineSlots<F>];
    int32_t ddy[kAffineSlots<F>];
};

template <class F> struct AffineEdge : EdgeStepper {
    int32_t values[kAffineSlots<F>];
    int32_t steps[kAffineSlots<F>];
};

// The rows of a part worth walking, from its first row y on: those above the clip are jumped
// over, leaving the edges as stepping through them would (the next part may go on with one of
// them), and the walk stops at the clip's last row, below which neither part draws anything.
struct PartRows {
    int32_t above;   // rows jumped over
    int32_t inside;  // rows walked after them
};

SWR_INLINE PartRows RowsInsideClip(int32_t y, int32_t rows, const ClipBox& clip) {
    if (rows <= 0) return {0, 0};
    const int64_t first = y;
    const int64_t above = std::clamp<int64_t>(static_cast<int64_t>(clip.y0) - first, 0, rows);
    const int64_t end = std::min<int64_t>(first + rows, clip.y1);
    return {static_cast<int32_t>(above), static_cast<int32_t>(std::max<int64_t>(end - first - above, 0))};
}

// Moves an edge `rows` rows down with its values, exactly as stepping row by row would.
template <class F> void JumpEdge(AffineEdge<F>& edge, int32_t rows, const AffineGradients<F>& g) {
    const int32_t carries = static_cast<int32_t>(edge.Jump(rows));
    SWR_UNROLL for (int j = 0; j < kAffineCount<F>; ++j) {
        edge.values[j] = WrapAdd(edge.values[j], WrapAdd(WrapMul(rows, edge.steps[j]), WrapMul(carries, g.ddx[j])));
    }
}

template <class F> void JumpEdge(SubdivEdge& edge, int32_t rows, const SubdivGradients& g) {
    const int32_t carries = static_cast<int32_t>(edge.Jump(rows));
    ForEachSubdivValue<F>([&](int i) {
        edge.values[i] = WrapAdd(edge.values[i], WrapAdd(WrapMul(rows, edge.steps[i]), WrapMul(carries, g.ddx[i])));
    });
}

// Draws the visible rows of a part between the left and right edge, stepping both after each row:
// the rows above the clip are jumped over first. The target comes by value so that the pixel loop
// keeps it in registers.
template <class F, class L>
void WalkAffineRows(AffineEdge<F>& leftEdge, EdgeStepper& rightEdge, PartRows part, const AffineGradients<F>& g,
                    const ClipBox& clip, int32_t skipOffset, int32_t skipMask, const FragmentTarget target) {
    // Local copies keep the edges and the clip in registers; the long edge goes on into the second part.
    AffineEdge<F> left = leftEdge;
    EdgeStepper right = rightEdge;
    const ClipBox box = clip;
    constexpr int kCount = kAffineCount<F>;
    constexpr int kVaryingOffset = F::kDepth ? 1 : 0;
    int32_t ddx[kAffineSlots<F>] = {};
    SWR_UNROLL for (int j = 0; j < kCount; ++j) ddx[j] = g.ddx[j];
    if (part.above > 0) {
        JumpEdge<F>(left, part.above, g);
        right.Jump(part.above);
    }
    const PixelRuns<F, L> runs(target, ddx[0], ddx + kVaryingOffset);
    if constexpr (kCount == 0) {
        // A Plain row is only a fill, so the walk's own work per row is what stands between it
        // and a memset of the same rows (bench_raster_isa, W1 Plain): the row's start steps by
        // the pitch instead of being multiplied out.
        ptrdiff_t rowIndex = PixelIndex(0, left.y, target.pitch);
        for (int32_t rows = part.inside; rows > 0; --rows) {
            const int32_t x = std::max(left.x, box.x0);
            const int32_t end = std::min(box.x1, right.x);
            if (x < end && !RowSkipped(left.y, skipOffset, skipMask)) runs.Run(rowIndex, x, end - x, box.x1, 0, ddx);
            rowIndex += target.pitch;
            left.Advance();
            right.Advance();
        }
        leftEdge = left;
        rightEdge = right;
        return;
    }
    for (int32_t rows = part.inside; rows > 0; --rows) {
        const int32_t y = left.y;
        if (!RowSkipped(y, skipOffset, skipMask)) {
            const int32_t end = std::min(box.x1, right.x);
            int32_t x = left.x;
            int32_t values[kAffineSlots<F>] = {};
            SWR_UNROLL for (int j = 0; j < kCount; ++j) values[j] = left.values[j];
            if (x < box.x0) {
                const int32_t skip = WrapSub(box.x0, x);
                SWR_UNROLL for (int j = 0; j < kCount; ++j) values[j] = WrapAdd(values[j], WrapMul(skip, ddx[j]));
                x = box.x0;
            }
            if (x < end) {
                runs.Run(PixelIndex(0, y, target.pitch), x, WrapSub(end, x), box.x1, values[0], values + kVaryingOffset);
            }
        }
        SWR_UNROLL for (int j = 0; j < kCount; ++j) left.values[j] = WrapAdd(left.values[j], left.steps[j]);
        if (left.Advance()) {
            SWR_UNROLL for (int j = 0; j < kCount; ++j) left.values[j] = WrapAdd(left.values[j], ddx[j]);
        }
        right.Advance();
    }
    leftEdge = left;
    rightEdge = right;
}

template <class F, class L>
void WalkSubdivRows(SubdivEdge& leftEdge, SubdivEdge& rightEdge, PartRows part, const SubdivGradients& g,
                    const ClipBox& clip, int32_t skipOffset, int32_t skipMask, const FragmentTarget target,
                    ReciprocalMemo& reciprocals) {
    // Local copies keep the edges in registers; the long edge goes on into the second part.
    SubdivEdge left = leftEdge;
    EdgeStepper right = rightEdge;
    if (part.above > 0) {
        JumpEdge<F>(left, part.above, g);
        right.Jump(part.above);
    }
    for (int32_t rows = part.inside; rows > 0; --rows) {
        const int32_t y = left.y;
        if (!RowSkipped(y, skipOffset, skipMask)) {
            RasterizeSpan<F, L>(target, left, right, clip.x0, clip.x1, reciprocals);
        }
        ForEachSubdivValue<F>([&](int i) { left.values[i] = WrapAdd(left.values[i], left.steps[i]); });
        if (left.Advance()) {
            ForEachSubdivValue<F>([&](int i) { left.values[i] = WrapAdd(left.values[i], g.ddx[i]); });
        }
        right.Advance();
    }
    leftEdge = left;
    static_cast<EdgeStepper&>(rightEdge) = right;
}

// The visible rows of a triangle's two parts; only a part with some is walked. When the first has
// none, the long edge is moved over its rows only if the second draws. A part with an edge that
// cannot be walked (EdgeStepper::Walkable, only far outside the input range) draws nothing, so a
// triangle costs no more than its rows inside the clip, wherever its corners lie.
struct PartPlan {
    PartRows first, second;
    bool carryLongEdge;
};

SWR_INLINE PartPlan PlanParts(const EdgeStepper& e1, const EdgeStepper& e2, const EdgeStepper& e3, bool middleOnLeft,
                              const ClipBox& clip) {
    PartPlan plan{};
    if (!e2.Walkable()) return plan;  // the long edge bounds both parts
    const int32_t top = e1.y, firstRows = e1.rowsLeft, secondRows = e3.rowsLeft;
    if (e1.Walkable()) plan.first = RowsInsideClip(top, firstRows, clip);
    // The second part's rows are counted from its left edge: the one from the middle vertex, or
    // the long edge where the first part left it.
    const int32_t secondTop = middleOnLeft ? e3.y : (firstRows > 0 ? WrapAdd(top, firstRows) : top);
    if (e3.Walkable()) plan.second = RowsInsideClip(secondTop, secondRows, clip);
    plan.carryLongEdge = plan.first.inside == 0 && plan.second.inside > 0 && firstRows > 0;
    return plan;
}

// The two walks of variant F for one instruction set, as the triangle drawer calls them.
template <class F> struct RowWalkers {
    void (*affine)(AffineEdge<F>&, EdgeStepper&, PartRows, const AffineGradients<F>&, const ClipBox&, int32_t, int32_t,
                   FragmentTarget);
    void (*subdivided)(SubdivEdge&, SubdivEdge&, PartRows, const SubdivGradients&, const ClipBox&, int32_t, int32_t,
                       FragmentTarget, ReciprocalMemo&);
};

template <class F, class L> RowWalkers<F> RowWalkersOf() { return {&WalkAffineRows<F, L>, &WalkSubdivRows<F, L>}; }

// The walks of each instruction set, compiled in their own translation units (row_walks.cpp,
// row_walks_avx2.cpp).
template <class F> RowWalkers<F> ScalarRowWalkers();
template <class F> RowWalkers<F> Sse2RowWalkers();
template <class F> RowWalkers<F> Avx2RowWalkers();

}  // namespace swr
