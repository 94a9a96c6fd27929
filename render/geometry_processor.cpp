// The geometry processor's set-up, its vertex shaders and the pipelines with their vertex cache.
// Batching, clipping, projection and culling are in geometry_clipping.cpp.
#include "render/geometry_processor.h"

#include <cstddef>

// The matrix and light direction are kept as pointers and read again at every shaded vertex, so
// changes made to them between draws take effect and both must stay alive as long as the
// processor.
GeometryProcessor::GeometryProcessor(swr::IRasterizer* target, const FxMatrix* transform,
                                     const Fixed16_16* light)
    : rasterizer(target), transform_(transform), light_(light) {}

void GeometryProcessor::SetAttribPointer(int slot, int stride, const void* pointer) {
    // An out-of-range slot is ignored without notice; RunPipeline reads only slot 0.
    if (slot < 0 || slot >= kAttribSlots) return;
    attribs[slot].stride = stride;
    attribs[slot].pointer = pointer;
}

void GeometryProcessor::SetViewport(int x, int y, int w, int h) {
    // Half sizes truncate, and the centre is stored as 16.16. For example, x = 0, w = 321 gives
    // half width 160 and centre 160 << 16.
    viewportHalfWidth = w / 2;
    viewportHalfHeight = h / 2;
    viewportCentreX = WrapShl(WrapAdd(x, viewportHalfWidth), 16);
    viewportCentreY = WrapShl(WrapAdd(y, viewportHalfHeight), 16);
}

void GeometryProcessor::SetDepthRange(int zNear, int zFar) {
    // The sum and difference are taken in 64 bits so extreme depths cannot overflow. For example,
    // 0 and 0x3FFFFFFE give 0x1FFFFFFF for both, which are the defaults.
    depthCentre = Low32((static_cast<int64_t>(zNear) + zFar) / 2);
    depthHalf = Low32((static_cast<int64_t>(zFar) - zNear) / 2);
}

void GeometryProcessor::DrawWith(int32_t mode, int count, const VertexIndex* list) {
    primitiveMode = mode;
    // With no vertex shader chosen, a draw only records its mode.
    if (pipeline) (this->*pipeline)(count, list);
}

void GeometryProcessor::DrawTriangles(int count, const VertexIndex* list) {
    DrawWith(kTriangles, count, list);
}
void GeometryProcessor::DrawLines(int count, const VertexIndex* list) { DrawWith(kLines, count, list); }
void GeometryProcessor::DrawPoints(int count, const VertexIndex* list) {
    DrawWith(kPoints, count, list);
}

// Clip-space position by the combined matrix, then the varyings of the shader in the order
// u, v, r, g, b, intensity.
template <class VS>
void GeometryProcessor::ShadeVertex(RasterVertex& out, const ListVertex& in) const {
    const FxMatrix& m = *transform_;
    // Each row of the matrix is dotted with (x, y, z, 1).
    int32_t* position[4] = {&out.x, &out.y, &out.z, &out.w};
    for (int r = 0; r < 4; ++r) {
        *position[r] = FixedDot4(m.at(r, 0), in.x, m.at(r, 1), in.y, m.at(r, 2), in.z,
                                 m.at(r, 3), kFixedOne);
    }
    // Varyings are packed from slot 0 in a fixed order, so their count always equals
    // kVaryingCount.
    int slot = 0;
    if (VS::kTexture) {
        out.varyings[slot++] = in.u;
        out.varyings[slot++] = in.v;
    }
    if (VS::kColour) {
        out.varyings[slot++] = in.r;
        out.varyings[slot++] = in.g;
        out.varyings[slot++] = in.b;
    }
    if (VS::kLight) {
        // Two 16.16 values multiply to 32.32, and shifting by 16 brings the sum back to 16.16.
        int64_t sum = WrapAdd64(WrapAdd64(Mul64(in.nx, light_[0]), Mul64(in.ny, light_[1])),
                                Mul64(in.nz, light_[2]));
        Fixed16_16 d = Low32(sum >> 16);
        // 0.5 + d / 2 scaled to the 0..31 intensity range by a plain integer product.
        out.varyings[slot++] = WrapMul(WrapAdd(kFixedOne / 2, FixedMul(kFixedOne / 2, d)), 31);
    }
}

template <class VS>
void GeometryProcessor::RunPipeline(int count, const VertexIndex* list) {
    VertexCache cache;
    cache.Clear();
    int32_t n = 0;
    BeginDraw();
    const auto* base = static_cast<const unsigned char*>(attribs[0].pointer);
    const ptrdiff_t stride = attribs[0].stride;
    for (int i = 0; i < count; ++i) {
        const VertexIndex k = list[i];
        VertexCache::Entry& e = cache.For(k);
        // On a miss, the vertex is shaded into the next batch position, and n tracks that
        // position.
        if (e.tag != k) {
            ShadeVertex<VS>(*AllocVertex(), *reinterpret_cast<const ListVertex*>(base + k * stride));
            e = {k, n++};
        }
        // A full batch has been processed and its vertices dropped, so every cached slot is stale
        // and numbering restarts at 0.
        if (AddIndex(e.slot)) {
            cache.Clear();
            n = 0;
        }
    }
    // Processes whatever remains in the last, partial batch.
    Flush();
}

GeometryProcessor::Pipeline GeometryProcessor::PipelineFor(bool texture, bool colour, bool light) {
    static constexpr Pipeline kPipelines[8] = {
        &GeometryProcessor::RunPipeline<VertexShaderPlain>,
        &GeometryProcessor::RunPipeline<VertexShaderLit>,
        &GeometryProcessor::RunPipeline<VertexShaderColor>,
        &GeometryProcessor::RunPipeline<VertexShaderColorLit>,
        &GeometryProcessor::RunPipeline<VertexShaderTex>,
        &GeometryProcessor::RunPipeline<VertexShaderTexLit>,
        &GeometryProcessor::RunPipeline<VertexShaderTexColor>,
        &GeometryProcessor::RunPipeline<VertexShaderTexColorLit>,
    };
    // Texture weighs 4, colour 2 and light 1. For example, texture with light gives 5, which is
    // VertexShaderTexLit.
    return kPipelines[4 * texture + 2 * colour + light];
}

// Explicit instantiations emit every RunPipeline variant here, where the template is defined.
template void GeometryProcessor::RunPipeline<VertexShaderPlain>(int, const VertexIndex*);
template void GeometryProcessor::RunPipeline<VertexShaderLit>(int, const VertexIndex*);
template void GeometryProcessor::RunPipeline<VertexShaderColor>(int, const VertexIndex*);
template void GeometryProcessor::RunPipeline<VertexShaderColorLit>(int, const VertexIndex*);
template void GeometryProcessor::RunPipeline<VertexShaderTex>(int, const VertexIndex*);
template void GeometryProcessor::RunPipeline<VertexShaderTexLit>(int, const VertexIndex*);
template void GeometryProcessor::RunPipeline<VertexShaderTexColor>(int, const VertexIndex*);
template void GeometryProcessor::RunPipeline<VertexShaderTexColorLit>(int, const VertexIndex*);
