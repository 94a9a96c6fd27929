// The rasterizer object: the abstract interface the geometry processor draws through, the base
// with clip rectangle, line skip and the line and point drawers, and the concrete class that adds
// the triangle drawer and the perspective-subdivision settings. Drawers are member-function
// templates over a fragment-shader variant, instantiated once per variant (drawer .cpp files).
// Render target and texture come from the RasterState the object is given.
#pragma once

#include <algorithm>
#include <cstdint>

#include "raster/drawer_support.h"
#include "raster/fragment_shaders.h"
#include "raster/raster_state.h"
#include "raster/raster_vertex.h"

namespace swr {

class IRasterizer {
public:
    virtual ~IRasterizer() = default;
    virtual int32_t GetVaryingCount() = 0;
    virtual void SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    virtual void DrawTriangle(const RasterVertex* a, const RasterVertex* b, const RasterVertex* c) = 0;
    virtual void DrawLine(const RasterVertex* a, const RasterVertex* b) = 0;
    virtual void DrawPoint(const RasterVertex* a) = 0;
};

// The clip rectangle as the drawers use it: the stored one cut to the render target.
struct ClipBox {
    int32_t x0, y0, x1, y1;  // right and bottom exclusive
};

class RasterizerTemplateShaderBase : public IRasterizer {
public:
    using LineDrawer = void (RasterizerTemplateShaderBase::*)(const RasterVertex*, const RasterVertex*);
    using PointDrawer = void (RasterizerTemplateShaderBase::*)(const RasterVertex*);

    explicit RasterizerTemplateShaderBase(const RasterState* state = nullptr) : state_(state) {}

    int32_t GetVaryingCount() override { return varyingCount; }
    // Each edge is max(edge, 0); the render target bounds the rectangle again at draw time.
    void SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void DrawLine(const RasterVertex* a, const RasterVertex* b) override;
    void DrawPoint(const RasterVertex* a) override;

    template <class F> void RasterizeLine(const RasterVertex* a, const RasterVertex* b);
    template <class F> void RasterizePoint(const RasterVertex* a);
    // Installs variant F's varying count, line and point drawers. A texture variant chosen while
    // the raster state has no usable texture gets the untextured drawers below instead.
    template <class F> void SetShader();

    // The drawers of texture variant F without a usable texture: u and v are dropped, the other
    // varyings move down two slots, and the variant without texture draws.
    template <class F> void RasterizeLineUntextured(const RasterVertex* a, const RasterVertex* b);
    template <class F> void RasterizePointUntextured(const RasterVertex* a);

    // Whether a texture variant installed now would have no texture to draw with; without a
    // raster state nothing is drawn anyway.
    bool TextureMissing() const { return state_ != nullptr && !TextureUsable(*state_); }

    // The clip rectangle cut to the render target (and the pitch); false when nothing can be
    // drawn: no state, no colour buffer (or no depth buffer for a depth variant), or an empty
    // rectangle.
    // Inline: every primitive asks.
    bool EffectiveClip(ClipBox& box, bool needsDepth) const {
        if (state_ == nullptr || state_->colourBuffer == nullptr) return false;
        if (needsDepth && state_->depthBuffer == nullptr) return false;
        // Never past the render target, whatever viewport was set; a row never reaches the next one.
        const int32_t width = std::min(state_->targetWidth, state_->pitch);
        box.x0 = std::max(clipX0, 0);
        box.y0 = std::max(clipY0, 0);
        box.x1 = std::min(clipX1, width);
        box.y1 = std::min(clipY1, state_->targetHeight);
        return box.x0 < box.x1 && box.y0 < box.y1;
    }

    int32_t clipX0 = 0;
    int32_t clipY0 = 0;
    int32_t clipX1 = 0;
    int32_t clipY1 = 0;
    int32_t lineSkipOffset = 0;
    int32_t lineSkipMask = 0;  // row y is drawn only when (y + lineSkipOffset) & lineSkipMask is 0
    int32_t varyingCount = 0;
    LineDrawer lineDrawer = nullptr;
    PointDrawer pointDrawer = nullptr;

protected:
    const RasterState* state_;
};

class RasterizerSubdivAffine : public RasterizerTemplateShaderBase {
public:
    using TriangleDrawer = void (RasterizerSubdivAffine::*)(const RasterVertex*, const RasterVertex*,
                                                            const RasterVertex*);

    explicit RasterizerSubdivAffine(const RasterState* state = nullptr)
        : RasterizerTemplateShaderBase(state) {}

    void DrawTriangle(const RasterVertex* a, const RasterVertex* b, const RasterVertex* c) override;

    template <class F>
    void RasterizeTriangle(const RasterVertex* v0, const RasterVertex* v1, const RasterVertex* v2);
    template <class F>
    void RasterizeTriangleUntextured(const RasterVertex* v0, const RasterVertex* v1, const RasterVertex* v2);
    template <class F> void SetShader();

    // Installs variant v = 8*T + 4*C + 2*L + D (0..15): its varying count and its three drawers,
    // as the display-list draw does; with T and no usable texture, the untextured drawers. Other
    // values install nothing.
    void SetShaderVariant(int v);

    TriangleDrawer triangleDrawer = nullptr;
    uint8_t subdivide = 1;            // triangles may take the perspective-subdivided path
    int32_t subdivAreaThreshold = 0;  // doubled area (8 fraction bits) from which they do
};

// The drawers of variant v (0..15) and its varying count, for the display-list draw.
struct ShaderVariantDrawers {
    int32_t varyingCount;
    RasterizerTemplateShaderBase::LineDrawer line;
    RasterizerTemplateShaderBase::PointDrawer point;
    RasterizerSubdivAffine::TriangleDrawer triangle;
};
const ShaderVariantDrawers& GetShaderVariantDrawers(int v);

template <class F> void RasterizerTemplateShaderBase::SetShader() {
    varyingCount = F::kVaryingCount;
    lineDrawer = &RasterizerTemplateShaderBase::RasterizeLine<F>;
    pointDrawer = &RasterizerTemplateShaderBase::RasterizePoint<F>;
    if constexpr (F::kTexture) {
        if (TextureMissing()) {
            lineDrawer = &RasterizerTemplateShaderBase::RasterizeLineUntextured<F>;
            pointDrawer = &RasterizerTemplateShaderBase::RasterizePointUntextured<F>;
        }
    }
}

template <class F> void RasterizerSubdivAffine::SetShader() {
    RasterizerTemplateShaderBase::SetShader<F>();
    triangleDrawer = &RasterizerSubdivAffine::RasterizeTriangle<F>;
    if constexpr (F::kTexture) {
        if (TextureMissing()) triangleDrawer = &RasterizerSubdivAffine::RasterizeTriangleUntextured<F>;
    }
}

template <class F>
void RasterizerTemplateShaderBase::RasterizeLineUntextured(const RasterVertex* a, const RasterVertex* b) {
    const RasterVertex first = WithoutTextureCoordinates(*a), second = WithoutTextureCoordinates(*b);
    RasterizeLine<typename F::WithoutTexture>(&first, &second);
}

template <class F> void RasterizerTemplateShaderBase::RasterizePointUntextured(const RasterVertex* a) {
    const RasterVertex vertex = WithoutTextureCoordinates(*a);
    RasterizePoint<typename F::WithoutTexture>(&vertex);
}

template <class F>
void RasterizerSubdivAffine::RasterizeTriangleUntextured(const RasterVertex* v0, const RasterVertex* v1,
                                                         const RasterVertex* v2) {
    const RasterVertex a = WithoutTextureCoordinates(*v0), b = WithoutTextureCoordinates(*v1),
                       c = WithoutTextureCoordinates(*v2);
    RasterizeTriangle<typename F::WithoutTexture>(&a, &b, &c);
}

}  // namespace swr
