// Triangle drawers, one per shader variant: rejection by the clip rectangle, the doubled area and
// its reciprocal, the sort into top, middle and bottom with the middle-side flag, then either the
// affine path (plane gradients, exact edges, row walk and pixel loop) or the perspective-
// subdivided path with its 16-pixel spans. Pixels are those whose top-left sample point lies
// inside the triangle under a top-left fill rule.
#include <algorithm>
#include <utility>

#include "raster/drawer_support.h"
#include "raster/edge_stepper.h"
#include "raster/fixed_reciprocal.h"
#include "raster/fragment.h"
#include "raster/pixel_isa.h"
#include "raster/pixel_lanes.h"
#include "raster/rasterizer.h"
#include "raster/row_walks.h"
#include "raster/subdiv_records.h"

namespace swr {

namespace {

template <class F> int32_t AffineValueOf(const RasterVertex& v, int j) {
    if constexpr (F::kDepth) return j == 0 ? v.z : v.varyings[j - 1];
    return v.varyings[j];
}

// The triangle's edge geometry: a = x0 - x1, b = y0 - y1, c = x2 - x0, d = y2 - y0.
struct TriangleDeltas {
    int32_t a, b, c, d;
};

template <class F>
void SetUpAffineEdge(AffineEdge<F>& edge, const RasterVertex& s, const RasterVertex& t, const AffineGradients<F>& g) {
    edge.SetUp(s, t);
    if (edge.rowsLeft == 0) return;
    const int32_t ex = WrapSub(WrapMul(16, edge.x), s.x);
    const int32_t ey = WrapSub(WrapMul(16, edge.y), s.y);
    SWR_UNROLL for (int j = 0; j < kAffineCount<F>; ++j) {
        edge.values[j] = ValueAtPixel(AffineValueOf<F>(s, j), g.ddx[j], g.ddy[j], ex, ey);
        edge.steps[j] = WrapAdd(WrapMul(g.ddx[j], edge.xStep), g.ddy[j]);
    }
}

// Subdivided interpolants of one vertex: 1/w, z, and each varying times 1/w.
template <class F> void SubdivValuesOf(const RasterVertex& v, int32_t out[10], ReciprocalMemo& reciprocals) {
    constexpr int kVaryings = F::kVaryingCount;
    if constexpr (kVaryings > 0) {
        const int32_t oneOverW = reciprocals.Of(v.w);
        out[0] = oneOverW;
        SWR_UNROLL for (int k = 0; k < kVaryings; ++k) out[2 + k] = Low32(Mul64(oneOverW, v.varyings[k]) >> 16);
    }
    if constexpr (F::kDepth) out[1] = v.z;
}

// `start` holds the interpolants of s, as SubdivValuesOf gives them.
template <class F>
void SetUpSubdivEdge(SubdivEdge& edge, const RasterVertex& s, const RasterVertex& t, const int32_t start[10],
                     const SubdivGradients& g) {
    edge.SetUp(s, t);
    edge.gradients = &g;
    if (edge.rowsLeft == 0) return;
    const int32_t ex = WrapSub(WrapMul(16, edge.x), s.x);
    const int32_t ey = WrapSub(WrapMul(16, edge.y), s.y);
    ForEachSubdivValue<F>([&](int i) {
        edge.values[i] = ValueAtPixel(start[i], g.ddx[i], g.ddy[i], ex, ey);
        edge.steps[i] = WrapAdd(WrapMul(g.ddx[i], edge.xStep), g.ddy[i]);
    });
}

// Whether every pixel of the triangle gets the colour 1.0 (after the clamp) in all three channels.
// The corners must agree: then the colour gradients are 0 and the affine path holds the corner
// colour on every pixel. The subdivided path holds colour / w and 1/w, so it needs one w as well:
// every block and tail then recovers the colour as (1/(1/w) x (1/w x colour)), the same each time.
template <class F>
bool FullColourEverywhere(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2, bool subdivided) {
    constexpr int c = F::kColourSlot;
    for (int k = c; k < c + 3; ++k) {
        if (v1.varyings[k] != v0.varyings[k] || v2.varyings[k] != v0.varyings[k]) return false;
    }
    if (!subdivided) {
        return (ClampColour(v0.varyings[c]) & ClampColour(v0.varyings[c + 1]) & ClampColour(v0.varyings[c + 2])) == 0x10000u;
    }
    if (v1.w != v0.w || v2.w != v0.w) return false;
    const int32_t oneOverW = FixedReciprocal(v0.w);
    const int32_t w = FixedReciprocal(oneOverW);
    uint32_t all = 0x10000u;
    for (int k = c; k < c + 3; ++k) {
        const int32_t overW = Low32(Mul64(oneOverW, v0.varyings[k]) >> 16);
        all &= ClampColour(Low32(Mul64(w, overW) >> 16));
    }
    return all == 0x10000u;
}

// The vector walks of the active instruction set for variant F, with their lanes and the run length
// from which their pixel loop is the faster; none where only the scalar loop draws F.
template <class F> struct VectorWalks {
    RowWalkers<F> (*walkers)();
    int lanes;
    int32_t from;
};

template <class F> VectorWalks<F> ActiveVectorWalks() {
#if SWR_HAVE_X86_LANES
    if constexpr (kVectorVariant<F>) {
        switch (ActivePixelIsa()) {
            case PixelIsa::kAvx2:
                return {&Avx2RowWalkers<F>, Avx2Lanes::kCount, kVectorRunFrom<F, Avx2Lanes>};
            case PixelIsa::kSse2:
                return {&Sse2RowWalkers<F>, Sse2Lanes::kCount, kVectorRunFrom<F, Sse2Lanes>};
            case PixelIsa::kScalar:
                break;
        }
    }
#endif
    return {nullptr, 1, 0};
}

// The corners' heights (Fixed28_4) and the doubled area: a row's width grows linearly from the
// top corner down to the middle one, where it is the doubled area over the height, and shrinks
// linearly to the bottom corner. So the mean width of a part's visible rows is the width at their
// middle row, and the widest is the one nearest the middle corner (before the clip's sides cut
// them; the drawer bounds that cut by the columns the triangle covers inside the clip).
struct TriangleShape {
    double top, middle, bottom, area;

    // Whether row `row` of the first part or the second is at least `pixels` wide.
    bool RowReaches(int32_t pixels, bool firstPart, double row) const {
        const double along = firstPart ? 16.0 * row - top : bottom - 16.0 * row;
        const double span = firstPart ? middle - top : bottom - middle;
        return area * along >= 16.0 * pixels * (bottom - top) * span;
    }

    // Whether the vector loop, from runs of `from` pixels on, wins over the `rows` rows from row
    // `first` on of the first part or the second: their mean width reaches `from`, or the widest of
    // them (the one nearest the middle corner) reaches one and a half times that, so that a third
    // of them or more take vector steps, which gain more than the rest lose (bench_raster_isa, W2
    // and W3 Depth).
    bool RowsReach(int32_t from, bool firstPart, int32_t first, int32_t rows) const {
        const double widest = firstPart ? static_cast<double>(first) + (rows - 1) : static_cast<double>(first);
        return RowReaches(from, firstPart, first + 0.5 * (rows - 1)) || RowReaches(from + from / 2, firstPart, widest);
    }
};

// The walks of each part: the vector ones where they can draw this variant, texture and clip and
// the part's visible rows are on average wide enough for their pixel loop to win, else the scalar
// ones (a vector walk pays a little on each row it hands to the scalar loop). `widest` bounds every
// row, and a part without visible rows is not walked.
template <class F> struct PartWalkers {
    RowWalkers<F> first, second;
};

template <class F>
PartWalkers<F> WalkersForParts(const RasterState& state, const ClipBox& clip, const PartPlan& plan, int64_t widest,
                               const TriangleShape& shape, int32_t firstTop, int32_t secondTop) {
    const VectorWalks<F> vector = ActiveVectorWalks<F>();
    bool first = false, second = false;
    if (vector.walkers != nullptr && widest >= vector.from) {
        auto wide = [&](const PartRows& part, bool firstPart, int32_t top) {
            return part.inside > 0 &&
                   (vector.from <= 0 || shape.RowsReach(vector.from, firstPart, WrapAdd(top, part.above), part.inside));
        };
        first = wide(plan.first, true, firstTop);
        second = wide(plan.second, false, secondTop);
        if ((first || second) && !VectorRunFits<F>(state, clip.x0, clip.x1, vector.lanes)) first = second = false;
    }
    if (!first && !second) {
        const RowWalkers<F> scalar = ScalarRowWalkers<F>();
        return {scalar, scalar};
    }
    const RowWalkers<F> fast = vector.walkers();
    if ((first || plan.first.inside == 0) && (second || plan.second.inside == 0)) return {fast, fast};
    const RowWalkers<F> scalar = ScalarRowWalkers<F>();
    return {first ? fast : scalar, second ? fast : scalar};
}

}  // namespace

template <class F>
void RasterizerSubdivAffine::RasterizeTriangle(const RasterVertex* v0, const RasterVertex* v1,
                                               const RasterVertex* v2) {
    ClipBox clip;
    if (!EffectiveClip(clip, F::kDepth)) return;
    constexpr int kVaryings = F::kVaryingCount;
    constexpr bool kHasValues = kVaryings > 0 || F::kDepth;

    // 1. Conservative rejection by the clip rectangle.
    const int32_t minX = std::min({v0->x, v1->x, v2->x}), maxX = std::max({v0->x, v1->x, v2->x});
    const int32_t minY = std::min({v0->y, v1->y, v2->y}), maxY = std::max({v0->y, v1->y, v2->y});
    if ((minX >> 4) >= clip.x1 || (minY >> 4) >= clip.y1 || (maxX >> 4) < clip.x0 || (maxY >> 4) < clip.y0) {
        return;
    }

    // 2. Doubled area, 8 fraction bits; degenerate, back-facing and tiny triangles go.
    const TriangleDeltas t{WrapSub(v0->x, v1->x), WrapSub(v0->y, v1->y), WrapSub(v2->x, v0->x),
                           WrapSub(v2->y, v0->y)};
    const int32_t area = WrapSub(WrapMul(t.d, t.a), WrapMul(t.b, t.c));
    if (area <= 15) return;

    // A vertex colour that is full white over the whole triangle reproduces the base at every
    // pixel; the variant without colour draws the same pixels with fewer values.
    if constexpr (F::kColour && !F::kLight) {
        if (FullColourEverywhere<F>(*v0, *v1, *v2, subdivide != 0 && area >= subdivAreaThreshold)) {
            RasterizeTriangle<typename F::WithoutColour>(v0, v1, v2);
            return;
        }
    }

    // 3. Reciprocal of the doubled area, Fixed8_24.
    const int32_t reciprocal = kHasValues ? AreaReciprocal(area) : 0;

    // 4. Sort by y; the flag is set when the middle vertex lies on the left.
    const RasterVertex *top, *middle, *bottom;
    bool middleOnLeft;
    const int32_t y0 = v0->y, y1 = v1->y, y2 = v2->y;
    if (y0 < y1) {
        if (y0 < y2) {
            if (y1 < y2) { top = v0; middle = v1; bottom = v2; middleOnLeft = true; }
            else         { top = v0; middle = v2; bottom = v1; middleOnLeft = false; }
        } else           { top = v2; middle = v0; bottom = v1; middleOnLeft = true; }
    } else {
        if (y1 >= y2)    { top = v2; middle = v1; bottom = v0; middleOnLeft = false; }
        else if (y0 < y2) { top = v1; middle = v0; bottom = v2; middleOnLeft = false; }
        else             { top = v1; middle = v2; bottom = v0; middleOnLeft = true; }
    }

    const FragmentTarget target = MakeFragmentTarget(*state_);
    // No row holds more pixels than there are sample columns between the leftmost and rightmost x
    // inside the clip.
    const int64_t widest = std::min<int64_t>((static_cast<int64_t>(maxX) + 15) >> 4, clip.x1) -
                           std::max<int64_t>((static_cast<int64_t>(minX) + 15) >> 4, clip.x0);
    const TriangleShape shape{static_cast<double>(top->y), static_cast<double>(middle->y), static_cast<double>(bottom->y),
                              static_cast<double>(static_cast<int64_t>(t.d) * t.a - static_cast<int64_t>(t.b) * t.c)};

    // 5. Choice of path.
    if (subdivide != 0 && area >= subdivAreaThreshold) {
        SubdivGradients g{};
        ReciprocalMemo reciprocals;
        int32_t corner[3][10] = {};
        if constexpr (kHasValues) {
            SubdivValuesOf<F>(*v0, corner[0], reciprocals);
            SubdivValuesOf<F>(*v1, corner[1], reciprocals);
            SubdivValuesOf<F>(*v2, corner[2], reciprocals);
            const int32_t negated = WrapNeg(reciprocal);
            ForEachSubdivValue<F>([&](int i) {
                const int32_t e = WrapSub(corner[0][i], corner[1][i]);
                const int32_t f = WrapSub(corner[2][i], corner[0][i]);
                g.ddx[i] = GradientProduct(Mul64(f, t.b) - Mul64(t.d, e), negated);
                g.ddy[i] = GradientProduct(Mul64(t.c, e) - Mul64(t.a, f), negated);
            });
        }
        // An edge starts from the interpolants of its first vertex, the same as the corner's.
        const auto startOf = [&](const RasterVertex* s) { return s == v0 ? corner[0] : (s == v1 ? corner[1] : corner[2]); };
        SubdivEdge e1{}, e2{}, e3{};
        SetUpSubdivEdge<F>(e1, *top, *middle, startOf(top), g);
        SetUpSubdivEdge<F>(e2, *top, *bottom, startOf(top), g);
        SetUpSubdivEdge<F>(e3, *middle, *bottom, startOf(middle), g);
        const int32_t firstRows = e1.rowsLeft;
        const int32_t skipOffset = lineSkipOffset, skipMask = lineSkipMask;
        const PartPlan plan = PlanParts(e1, e2, e3, middleOnLeft, clip);
        const PartWalkers<F> walk = WalkersForParts<F>(*state_, clip, plan, widest, shape, e1.y, e3.y);
        if (plan.carryLongEdge) JumpEdge<F>(e2, firstRows, g);
        if (middleOnLeft) {
            if (plan.first.inside > 0) walk.first.subdivided(e1, e2, plan.first, g, clip, skipOffset, skipMask, target, reciprocals);
            if (plan.second.inside > 0) walk.second.subdivided(e3, e2, plan.second, g, clip, skipOffset, skipMask, target, reciprocals);
        } else {
            if (plan.first.inside > 0) walk.first.subdivided(e2, e1, plan.first, g, clip, skipOffset, skipMask, target, reciprocals);
            if (plan.second.inside > 0) walk.second.subdivided(e2, e3, plan.second, g, clip, skipOffset, skipMask, target, reciprocals);
        }
        return;
    }

    // 6. Plane gradients of the affine values.
    AffineGradients<F> g{};
    SWR_UNROLL for (int j = 0; j < kAffineCount<F>; ++j) {
        const int32_t e = WrapSub(AffineValueOf<F>(*v0, j), AffineValueOf<F>(*v1, j));
        const int32_t f = WrapSub(AffineValueOf<F>(*v2, j), AffineValueOf<F>(*v0, j));
        g.ddx[j] = GradientProduct(Mul64(e, t.d) - Mul64(f, t.b), reciprocal);
        g.ddy[j] = GradientProduct(Mul64(f, t.a) - Mul64(e, t.c), reciprocal);
    }

    // 7, 8. Edges with their start values; 9. the row walk in two parts, each where it meets the
    // clip's rows.
    AffineEdge<F> e1{}, e2{}, e3{};
    SetUpAffineEdge<F>(e1, *top, *middle, g);
    SetUpAffineEdge<F>(e2, *top, *bottom, g);
    SetUpAffineEdge<F>(e3, *middle, *bottom, g);
    const int32_t firstRows = e1.rowsLeft;
    const PartPlan plan = PlanParts(e1, e2, e3, middleOnLeft, clip);
    const PartWalkers<F> walk = WalkersForParts<F>(*state_, clip, plan, widest, shape, e1.y, e3.y);
    if (plan.carryLongEdge) JumpEdge<F>(e2, firstRows, g);
    if (middleOnLeft) {
        if (plan.first.inside > 0) walk.first.affine(e1, e2, plan.first, g, clip, lineSkipOffset, lineSkipMask, target);
        if (plan.second.inside > 0) walk.second.affine(e3, e2, plan.second, g, clip, lineSkipOffset, lineSkipMask, target);
    } else {
        if (plan.first.inside > 0) walk.first.affine(e2, e1, plan.first, g, clip, lineSkipOffset, lineSkipMask, target);
        if (plan.second.inside > 0) walk.second.affine(e2, e3, plan.second, g, clip, lineSkipOffset, lineSkipMask, target);
    }
}

#define SWR_INSTANTIATE_TRIANGLE(F)                                                                     \
    template void RasterizerSubdivAffine::RasterizeTriangle<F>(const RasterVertex*, const RasterVertex*, \
                                                               const RasterVertex*);
SWR_FOR_EACH_FRAGMENT_SHADER(SWR_INSTANTIATE_TRIANGLE)
#undef SWR_INSTANTIATE_TRIANGLE

}  // namespace swr
