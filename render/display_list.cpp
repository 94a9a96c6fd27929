// Display lists and immediate drawing: recording calls, the conversion of float vertex arrays
// with their primitive kind into indexed triangles, and the list draw that picks the shader
// variant, forms the combined matrix and feeds the geometry processor one triangle at a time.
#include "render/display_list.h"

#include <algorithm>

#include "render/fx.h"
#include "render/fx_context.h"

namespace {

// Appends the triangles that vertex i completes in a list, strip or fan.
void AppendTriangles(std::vector<VertexIndex>& out, int kind, VertexIndex i) {
    switch (kind) {
        case kFxTriangles:
            if (i % 3 == 2) out.insert(out.end(), {i - 2, i - 1, i});
            break;
        case kFxTriangleStrip:
            if (i >= 2) {
                if (i % 2 == 0) out.insert(out.end(), {i - 2, i - 1, i});
                else out.insert(out.end(), {i - 1, i - 2, i});
            }
            break;
        case kFxTriangleFan:
            if (i >= 2) out.insert(out.end(), {0, i - 1, i});
            break;
        default:
            break;  // vertices are converted, nothing is drawn
    }
}

// Converts one source vertex x y [z] [nx ny [nz]] u v [r g b a] and returns the next one.
const float* ReadVertex(ListVertex& v, const float* p, bool hasZ, bool hasNormal, bool hasUv,
                        bool hasColour, bool colourInSource) {
    v.x = FloatToFixed(p[0]);
    v.y = FloatToFixed(p[1]);
    p += 2;
    v.z = 0;
    if (hasZ) v.z = FloatToFixed(*p++);
    if (hasNormal) {
        v.nx = FloatToFixed(p[0]);
        v.ny = FloatToFixed(p[1]);
        p += 2;
        if (hasZ) v.nz = FloatToFixed(*p++);
    }
    if (hasUv) {
        v.u = FloatToFixed(p[0]);
        v.v = FloatToFixed(p[1]);
    }
    if (hasColour) {
        v.r = FloatToFixed(p[2]);
        v.g = FloatToFixed(p[3]);
        v.b = FloatToFixed(p[4]);
        return p + 6;
    }
    v.r = v.g = v.b = kFixedOne;
    return colourInSource ? p + 6 : p + 2;
}

}  // namespace

void DisplayList::Draw(FxContext& c) const {
    if (indices.empty()) return;
    const bool texture = hasUv && swr::TextureUsable(c.rasterState);
    const bool colour = hasColour != 0;
    const bool light = hasNormal && c.lightingEnabled;
    const bool depth = c.depthTestEnabled != 0;
    c.geometry.pipeline = GeometryProcessor::PipelineFor(texture, colour, light);
    c.rasterizer.SetShaderVariant(8 * texture + 4 * colour + 2 * light + depth);
    c.geometry.SetAttribPointer(0, sizeof(ListVertex), vertices.data());
    MultiplyMatrices(c.mvp, c.projection, c.CurrentModelView());
    // One triangle per run, each flushed before the next starts; a partial triple is ignored.
    for (size_t i = 0; i + 3 <= indices.size(); i += 3) c.geometry.DrawTriangles(3, &indices[i]);
}

int FxGenLists(int n) {
    FxContext& c = gFxContext;
    const size_t first = c.lists.size();
    const size_t count = first + static_cast<size_t>(std::max(n, 0));
    ReserveByGrowthRule(c.lists, count);
    c.lists.resize(count);
    return static_cast<int>(first);
}

// A number that is not one of the lists still opens a recording, into nothing, so that the
// draws up to FxEndList are neither shown nor stored.
int FxNewList(int n) {
    FxContext& c = gFxContext;
    if (!c.ListExists(n)) {
        c.currentList = kDiscardList;
        return n;
    }
    DisplayList& list = c.lists[n];
    list.vertices.clear();
    list.indices.clear();
    c.currentList = n;
    return n;
}

void FxEndList() { gFxContext.currentList = kNoList; }

void FxCallLists(int first, int count) {
    FxContext& c = gFxContext;
    if (!c.initialised) return;
    for (int64_t i = first; i < static_cast<int64_t>(first) + count; ++i) {
        if (c.ListExists(i)) c.lists[i].Draw(c);
    }
}

void FxDrawArrays(int kind, int n, const float* data, int hasZ, int hasNormal, int hasUv,
                  int hasColour, int colourInSource) {
    FxContext& c = gFxContext;
    if (!c.initialised || c.currentList == kDiscardList) return;
    if (n < 0 || data == nullptr) n = 0;
    DisplayList& scratch = c.scratchList;
    ReserveByGrowthRule(scratch.indices, 3 * static_cast<size_t>(n));
    scratch.indices.clear();
    ReserveByGrowthRule(scratch.vertices, static_cast<size_t>(n));
    scratch.vertices.resize(n);
    scratch.hasNormal = hasNormal;
    scratch.hasUv = hasUv;
    scratch.hasColour = hasColour;

    const float* p = data;
    for (VertexIndex i = 0; i < n; ++i) {
        AppendTriangles(scratch.indices, kind, i);
        p = ReadVertex(scratch.vertices[i], p, hasZ != 0, hasNormal != 0, hasUv != 0,
                       hasColour != 0, colourInSource != 0);
    }

    if (c.currentList == kNoList) {
        scratch.Draw(c);
        return;
    }
    // Recording: the list becomes a copy, reusing its own storage when that is large enough.
    DisplayList& list = c.lists[c.currentList];
    list.vertices = scratch.vertices;
    list.indices = scratch.indices;
    list.hasUv = scratch.hasUv;
    list.hasColour = scratch.hasColour;
    list.hasNormal = scratch.hasNormal;
}

void FxDeleteLists(int first, int count) {
    FxContext& c = gFxContext;
    for (int64_t i = first; i < static_cast<int64_t>(first) + count; ++i) {
        if (c.ListExists(i)) c.lists[i] = DisplayList();
    }
}
