// The vertex the geometry processor hands to the rasterizer: position after projection and up to
// eight varyings, all 32-bit.
#pragma once

#include <cstdint>

// x, y: Fixed28_4 screen position (y down); z: depth value (the top 16 bits are the stored depth);
// w: clip-space w (Fixed16_16); varyings: Fixed16_16 in the order u, v, r, g, b, intensity,
// leaving out what the shader variant lacks.
struct RasterVertex {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t w = 0;
    int32_t varyings[8] = {};
};
