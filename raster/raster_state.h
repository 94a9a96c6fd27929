// The render-target and texture state that every rasterizer drawer reads: one struct, owned by
// the render front end's context and handed to the rasterizer object by pointer.
#pragma once

#include <cstdint>

namespace swr {

struct RasterState {
    uint16_t* depthBuffer = nullptr;        // one 16-bit depth per pixel, smaller is nearer
    uint16_t* colourBuffer = nullptr;       // RGB565 pixels
    int32_t pitch = 0;                      // pixels per row of both buffers
    // Size of the render target in pixels. The drawers never write outside it, whatever clip
    // rectangle is set; 0 x 0 (the default) means nothing is drawn.
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    const uint16_t* texturePixels = nullptr;  // RGB565 texels row after row, null when unbound
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    uint16_t colourKey = 0;                 // texel value that is not drawn ...
    uint8_t colourKeyEnabled = 0;           // ... when this is not 0
};

// A texture counts as bound only with texels and a width and height of at least 1; the variant
// choice goes by this when it installs the drawers.
inline bool TextureUsable(const RasterState& s) {
    return s.texturePixels != nullptr && s.textureWidth > 0 && s.textureHeight > 0;
}

}  // namespace swr
