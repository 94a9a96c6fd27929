// The vertex the geometry processor hands to the rasterizer: position after projection and up to
// eight varyings, all 32-bit.
#pragma once

#include <cstdint>

// x, y: Fixed28_4 screen position (y down); z: depth value (the top 16 bits are the stored depth);
// w: clip-space w (Fixed16_16); varyings: Fixed16_16 in the order u, v, r, g, b, intensity,
// leaving out what the shader variant lacks.
//
// Input range: x and y lie in [kRasterInputMin, kRasterInputMax], ±32768 pixels, for every vertex
// the geometry processor's projection gives, whatever the viewport, matrices and vertices (it
// shifts a 32-bit value right by 12). Inside it no edge's error term can wrap (edge_stepper.h);
// the 32-bit doubled area and edge numerators still can near its ends, and those pixels are what
// the wrapping arithmetic gives. Further out a triangle still writes only inside the clip and
// costs no more than its rows there, but an edge whose error term could wrap draws none of its
// rows.
constexpr int32_t kRasterInputMin = -(1 << 19);
constexpr int32_t kRasterInputMax = (1 << 19) - 1;

struct RasterVertex {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t w = 0;
    int32_t varyings[8] = {};
};
