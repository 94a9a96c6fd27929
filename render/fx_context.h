// The one render context of the front end: render target and texture state (the rasterizer's
// RasterState, which the drawers read), the rasterizer object, the geometry processor, the
// projection and the 16-deep model-view stack, and the display lists.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/raster_state.h"
#include "raster/rasterizer.h"
#include "render/display_list.h"
#include "render/fixed_point.h"
#include "render/geometry_processor.h"

constexpr int kModelViewDepth = 16;
using ModelViewStack = FxMatrix[kModelViewDepth];  // entry stackTop is the current matrix
constexpr int32_t kNoList = -1;       // nothing is being recorded
constexpr int32_t kDiscardList = -2;  // recording into a list number that does not exist

struct FxContext {
    FxContext();
    ~FxContext() { ReleaseLists(); }
    FxContext(const FxContext&) = delete;
    FxContext& operator=(const FxContext&) = delete;

    // colourBuffer, depthBuffer, pitch, target size, texture and colour key, as the drawers read
    // them.
    swr::RasterState rasterState;
    int32_t lightingEnabled = 0;   // read by the variant choice only
    int32_t depthTestEnabled = 0;  // 0 or 1, read by the variant choice only
    swr::RasterizerSubdivAffine rasterizer;
    GeometryProcessor geometry;
    FxMatrix projection{};
    ModelViewStack modelView{};
    FxMatrix mvp{};  // projection x current model-view, rebuilt by each list draw
    Fixed16_16 lightDirection[3] = {0, 0, 0};
    int32_t stackTop = 0;
    int32_t currentList = 0;  // -1 from FxInitContext on
    std::vector<DisplayList> lists;
    DisplayList scratchList;  // FxDrawArrays converts into it
    bool initialised = false;  // set by FxInitContext; nothing is drawn before

    // The last FxViewport, so the clip rectangle can follow a new target size.
    bool viewportSet = false;
    int32_t viewport[4] = {0, 0, 0, 0};

    FxMatrix& CurrentModelView() { return modelView[stackTop]; }
    // Destroys every display list, the last first, and frees the list array.
    void ReleaseLists() {
        while (!lists.empty()) lists.pop_back();
        std::vector<DisplayList>().swap(lists);
    }
    bool ListExists(int64_t n) const { return n >= 0 && n < static_cast<int64_t>(lists.size()); }
};

extern FxContext gFxContext;
