// Line drawers, one per shader variant: one pixel per step along the major axis, the minor
// coordinate, z and every varying following with exact floor steps; each pixel is line-skipped
// and clipped, then shaded. The first endpoint's pixel is not drawn, the second's is.
#include <cstdlib>

#include "raster/drawer_support.h"
#include "raster/fixed_reciprocal.h"
#include "raster/fragment.h"
#include "raster/rasterizer.h"

namespace swr {

namespace {

// value advances by exactly q + r/n per step.
struct LineStepper {
    int32_t value;
    int32_t whole;
    int32_t fraction;
    int32_t error;

    void Start(int32_t from, int32_t to, int32_t n) {
        value = from;
        error = 0;
        FloorDivMod(WrapSub(to, from), n, whole, fraction);
    }
    void Step(int32_t n) {
        error += fraction;
        value = WrapAdd(value, whole);
        if (error >= n) {
            value = WrapAdd(value, 1);
            error -= n;
        }
    }
};

}  // namespace

template <class F>
void RasterizerTemplateShaderBase::RasterizeLine(const RasterVertex* first, const RasterVertex* second) {
    ClipBox clip;
    if (!EffectiveClip(clip, F::kDepth)) return;
    const int32_t x0 = first->x >> 4, y0 = first->y >> 4;
    const int32_t x1 = second->x >> 4, y1 = second->y >> 4;
    const int32_t dx = x1 - x0, dy = y1 - y0;  // positions >> 4 cannot overflow here
    if (dx == 0 && dy == 0) return;
    const bool xMajor = std::abs(dx) > std::abs(dy);
    const int32_t n = xMajor ? std::abs(dx) : std::abs(dy);
    const int32_t step = (xMajor ? dx : dy) > 0 ? 1 : -1;
    int32_t major = xMajor ? x0 : y0;

    constexpr int kVaryings = F::kVaryingCount;
    LineStepper minor;
    minor.Start(xMajor ? y0 : x0, xMajor ? y1 : x1, n);
    LineStepper depth{};
    if constexpr (F::kDepth) depth.Start(first->z, second->z, n);
    LineStepper varying[kVaryings > 0 ? kVaryings : 1];
    for (int k = 0; k < kVaryings; ++k) varying[k].Start(first->varyings[k], second->varyings[k], n);

    const FragmentTarget target = MakeFragmentTarget(*state_);
    int32_t values[kVaryings > 0 ? kVaryings : 1] = {};
    for (int32_t i = 0; i < n; ++i) {
        major += step;
        minor.Step(n);
        if constexpr (F::kDepth) depth.Step(n);
        for (int k = 0; k < kVaryings; ++k) varying[k].Step(n);
        const int32_t x = xMajor ? major : minor.value;
        const int32_t y = xMajor ? minor.value : major;
        if (RowSkipped(y, lineSkipOffset, lineSkipMask)) continue;
        if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1) continue;
        for (int k = 0; k < kVaryings; ++k) values[k] = varying[k].value;
        ShadeFragment<F>(target, PixelIndex(x, y, target.pitch), depth.value, values);
    }
}

#define SWR_INSTANTIATE_LINE(F) \
    template void RasterizerTemplateShaderBase::RasterizeLine<F>(const RasterVertex*, const RasterVertex*);
SWR_FOR_EACH_FRAGMENT_SHADER(SWR_INSTANTIATE_LINE)
#undef SWR_INSTANTIATE_LINE

}  // namespace swr
