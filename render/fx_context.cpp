// The global render context, built during static initialisation after the fixed-point
// constants (which are compile-time constants and need no initialisation order).
#include "render/fx_context.h"

FxContext::FxContext()
    : rasterizer(&rasterState), geometry(&rasterizer, &mvp, lightDirection) {
    rasterizer.clipX0 = rasterizer.clipY0 = rasterizer.clipX1 = rasterizer.clipY1 = 0;
    rasterizer.lineSkipOffset = 0;
    rasterizer.lineSkipMask = 0;
    rasterizer.triangleDrawer = nullptr;
    rasterizer.subdivide = 1;
    rasterizer.subdivAreaThreshold = 0;
}

FxContext gFxContext;
