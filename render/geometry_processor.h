// The geometry processor: transforms list vertices into clip space (one pipeline per vertex
// shader, with a 16-entry vertex cache), batches primitives, clips them against the view volume,
// projects them to 28.4 screen positions, culls triangles by screen orientation and hands them
// to the rasterizer counter-clockwise. Leans on the fixed-point rules and the rasterizer's
// interface and reciprocal.
#pragma once

#include <cstdint>

#include "raster/rasterizer.h"
#include "raster/raster_vertex.h"
#include "render/display_list.h"
#include "render/fixed_point.h"

// Cull modes of the processor.
constexpr int32_t kCullNone = 0;
constexpr int32_t kCullCounterClockwise = 1;  // drops counter-clockwise triangles
constexpr int32_t kCullClockwise = 2;         // drops clockwise and degenerate triangles

// Vertex shaders: which varyings they write, u v (texture), r g b (colour), intensity (light).
template <bool T, bool C, bool L>
struct VertexShaderKind {
    static constexpr bool kTexture = T;
    static constexpr bool kColour = C;
    static constexpr bool kLight = L;
    static constexpr int kVaryingCount = 2 * T + 3 * C + L;
};
using VertexShaderPlain = VertexShaderKind<false, false, false>;
using VertexShaderLit = VertexShaderKind<false, false, true>;
using VertexShaderColor = VertexShaderKind<false, true, false>;
using VertexShaderColorLit = VertexShaderKind<false, true, true>;
using VertexShaderTex = VertexShaderKind<true, false, false>;
using VertexShaderTexLit = VertexShaderKind<true, false, true>;
using VertexShaderTexColor = VertexShaderKind<true, true, false>;
using VertexShaderTexColorLit = VertexShaderKind<true, true, true>;

// A pipeline run's direct-mapped cache of transformed vertices: index i lives in entry i & 15,
// its tag is the cached index (-1 for none) and its slot the vertex's position in the batch.
struct VertexCache {
    static constexpr int kEntries = 16;
    struct Entry {
        VertexIndex tag;
        int32_t slot;
    };
    Entry entries[kEntries];

    void Clear() {
        for (Entry& e : entries) e = {-1, 0};
    }
    Entry& For(VertexIndex k) { return entries[k & (kEntries - 1)]; }
};

class GeometryProcessor {
public:
    static constexpr int kBatchCapacity = 480;
    static constexpr int kAttribSlots = 8;
    enum PrimitiveMode : int32_t { kTriangles = 0, kLines = 1, kPoints = 2 };

    using Pipeline = void (GeometryProcessor::*)(int count, const VertexIndex* indices);

    struct AttribSlot {
        int32_t stride = 0;  // bytes
        const void* pointer = nullptr;
    };

    // transform is the combined matrix the shaders read, light the direction of the lit shaders.
    GeometryProcessor(swr::IRasterizer* rasterizer, const FxMatrix* transform,
                      const Fixed16_16* light);

    void SetAttribPointer(int slot, int stride, const void* pointer);
    void SetViewport(int x, int y, int w, int h);
    void SetDepthRange(int zNear, int zFar);
    void SetCullMode(int mode) { cullMode = mode; }

    void DrawTriangles(int count, const VertexIndex* indices);
    void DrawLines(int count, const VertexIndex* indices);
    void DrawPoints(int count, const VertexIndex* indices);

    // The pipeline of vertex shader VS, and the one for texture, colour and light flags.
    template <class VS> void RunPipeline(int count, const VertexIndex* indices);
    static Pipeline PipelineFor(bool texture, bool colour, bool light);
    template <class VS> void SetVertexShader() { pipeline = &GeometryProcessor::RunPipeline<VS>; }

    RasterVertex* AllocVertex() { return &vertices[vertexCount++]; }
    void BeginDraw() {}
    int AddIndex(VertexIndex k);  // 1 when the batch was full and has been processed
    void Flush();

    void ProcessTriangles();
    void ProcessLines();
    void ProcessPoints();
    void ClipTriangles();
    void ClipLines();
    void ComputeClipCodes();
    void ProjectVertices();
    // Appends the vertex a + t (b - a), t in 8.24; false when the batch has no room left.
    bool InterpolateVertex(Fixed8_24 t, const RasterVertex& a, const RasterVertex& b);

    AttribSlot attribs[kAttribSlots];
    Pipeline pipeline = nullptr;
    int32_t primitiveMode = kTriangles;
    RasterVertex vertices[kBatchCapacity];
    int32_t vertexCount = 0;
    VertexIndex indices[kBatchCapacity];
    int32_t indexCount = 0;
    Fixed16_16 viewportCentreX = 0;
    Fixed16_16 viewportCentreY = 0;
    int32_t viewportHalfWidth = 0;
    int32_t viewportHalfHeight = 0;
    int32_t depthHalf = 0x1FFFFFFF;
    int32_t depthCentre = 0x1FFFFFFF;
    int32_t cullMode = kCullClockwise;
    swr::IRasterizer* rasterizer;

private:
    template <class VS> void ShadeVertex(RasterVertex& out, const ListVertex& in) const;
    void DrawWith(int32_t mode, int count, const VertexIndex* indices);
    int32_t VaryingCount();

    const FxMatrix* transform_;
    const Fixed16_16* light_;
};
