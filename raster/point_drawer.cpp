// Point drawers, one per shader variant: the pixel that contains the vertex, clipped and
// line-skipped, through the variant's fragment operation with the vertex's own values.
#include "raster/drawer_support.h"
#include "raster/fragment.h"
#include "raster/rasterizer.h"

namespace swr {

template <class F> void RasterizerTemplateShaderBase::RasterizePoint(const RasterVertex* vertex) {
    ClipBox clip;
    if (!EffectiveClip(clip, F::kDepth)) return;
    const int32_t x = vertex->x >> 4;
    const int32_t y = vertex->y >> 4;
    if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1) return;
    if (RowSkipped(y, lineSkipOffset, lineSkipMask)) return;
    const FragmentTarget target = MakeFragmentTarget(*state_);
    ShadeFragment<F>(target, PixelIndex(x, y, target.pitch), vertex->z, vertex->varyings);
}

#define SWR_INSTANTIATE_POINT(F) \
    template void RasterizerTemplateShaderBase::RasterizePoint<F>(const RasterVertex*);
SWR_FOR_EACH_FRAGMENT_SHADER(SWR_INSTANTIATE_POINT)
#undef SWR_INSTANTIATE_POINT

}  // namespace swr
