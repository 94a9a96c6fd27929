// The rasterizer object's virtual operations, the clip rectangle it draws with, and the table of
// the sixteen variants' drawers.
#include "raster/rasterizer.h"

#include <algorithm>

#include "platform/host/integer_convert.h"

namespace swr {

// Each edge is only raised to at least 0 here, and x + w wraps instead of overflowing. For example
// x = 10 and w = -20 give clipX1 = 0, an empty rectangle. EffectiveClip cuts the result to the
// render target at draw time.
void RasterizerTemplateShaderBase::SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    clipX0 = std::max(x, 0);
    clipY0 = std::max(y, 0);
    clipX1 = std::max(WrapAdd(x, w), 0);
    clipY1 = std::max(WrapAdd(y, h), 0);
}

// Until SetShaderVariant or SetShader installs a drawer, draw calls do nothing.
void RasterizerTemplateShaderBase::DrawLine(const RasterVertex* a, const RasterVertex* b) {
    if (lineDrawer != nullptr) (this->*lineDrawer)(a, b);
}

void RasterizerTemplateShaderBase::DrawPoint(const RasterVertex* a) {
    if (pointDrawer != nullptr) (this->*pointDrawer)(a);
}

void RasterizerSubdivAffine::DrawTriangle(const RasterVertex* a, const RasterVertex* b, const RasterVertex* c) {
    if (triangleDrawer != nullptr) (this->*triangleDrawer)(a, b, c);
}

namespace {

// Fields in ShaderVariantDrawers order: varying count, then the line, point and triangle drawers.
template <class F> ShaderVariantDrawers DrawersOf() {
    return {F::kVaryingCount, &RasterizerTemplateShaderBase::RasterizeLine<F>,
            &RasterizerTemplateShaderBase::RasterizePoint<F>, &RasterizerSubdivAffine::RasterizeTriangle<F>};
}

#define SWR_VARIANT_ENTRY(F) DrawersOf<F>(),
// SetShaderVariant indexes this table by v, so entry v is the variant in position v of
// SWR_FOR_EACH_FRAGMENT_SHADER.
const ShaderVariantDrawers kVariantDrawers[16] = {SWR_FOR_EACH_FRAGMENT_SHADER(SWR_VARIANT_ENTRY)};
#undef SWR_VARIANT_ENTRY

// The texture variants (8..15) drawn without a texture.
template <class F> ShaderVariantDrawers UntexturedDrawersOf() {
    return {F::kVaryingCount, &RasterizerTemplateShaderBase::RasterizeLineUntextured<F>,
            &RasterizerTemplateShaderBase::RasterizePointUntextured<F>,
            &RasterizerSubdivAffine::RasterizeTriangleUntextured<F>};
}
// SetShaderVariant indexes this by v - 8, so entry i stands in for texture variant 8 + i.
const ShaderVariantDrawers kUntexturedDrawers[8] = {
    UntexturedDrawersOf<FragmentShaderTex>(),         UntexturedDrawersOf<FragmentShaderTexDepth>(),
    UntexturedDrawersOf<FragmentShaderTexLit>(),      UntexturedDrawersOf<FragmentShaderTexLitDepth>(),
    UntexturedDrawersOf<FragmentShaderTexColor>(),    UntexturedDrawersOf<FragmentShaderTexColorDepth>(),
    UntexturedDrawersOf<FragmentShaderTexColorLit>(), UntexturedDrawersOf<FragmentShaderTexColorLitDepth>()};

}  // namespace

// v & 15 keeps any int inside the table; for example 17 gives entry 1. This lookup never picks the
// untextured drawers.
const ShaderVariantDrawers& GetShaderVariantDrawers(int v) { return kVariantDrawers[v & 15]; }

void RasterizerSubdivAffine::SetShaderVariant(int v) {
    // Values outside 0..15 leave the installed drawers and varying count unchanged.
    if (v < 0 || v > 15) return;
    // The texture check runs only now. A texture bound or removed later takes effect only once a
    // variant is installed again.
    const ShaderVariantDrawers& d = v >= 8 && TextureMissing() ? kUntexturedDrawers[v - 8] : kVariantDrawers[v];
    varyingCount = d.varyingCount;
    lineDrawer = d.line;
    pointDrawer = d.point;
    triangleDrawer = d.triangle;
}

}  // namespace swr
