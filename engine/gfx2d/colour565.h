// The 2D layer's two colour forms: the language's colour value (red | green << 8 | blue << 16)
// and the 16-bit RGB565 pixel of sprites and frame buffers, and the conversions between them.
#pragma once

#include <cstdint>

// The default transparent colour (red 255, green 0, blue 128) and its pixel form.
constexpr uint32_t kDefaultTransparentColour = 0x8000FF;
constexpr uint16_t kDefaultColourKey565 = 0xF810;

// Colour value to pixel; the low bits of each channel are dropped (-1 gives 0xFFFF).
constexpr uint16_t ColourToRgb565(uint32_t c) {
    return static_cast<uint16_t>(((c & 0xF8) << 8) | ((c >> 5) & 0x07E0) | ((c >> 19) & 0x1F));
}

// Pixel to colour value, low bits of each channel 0 (0xF810 reads back as 0x8000F8).
constexpr uint32_t Rgb565ToColour(uint16_t p) {
    return ((static_cast<uint32_t>(p) >> 11) << 3) | ((static_cast<uint32_t>(p) << 5) & 0xFC00) |
           ((static_cast<uint32_t>(p) << 19) & 0xF80000);
}
