// The per-pixel operation of each shader variant (depth test and write, keyed texel look-up,
// modulation by vertex colour and light, RGB565 write), expanded inline in every drawer. The
// render-target fields are copied once per primitive into a FragmentTarget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/raster_state.h"

// The loops over a variant's few values run a fixed, small number of times: unrolled, each value
// stays in a register of its own.
#define SWR_UNROLL _Pragma("GCC unroll 10")

// Pixel loops are expanded into the row walk that calls them, where the target and the row's
// values already sit in registers.
#if defined(__GNUC__)
#define SWR_INLINE inline __attribute__((always_inline))
#else
#define SWR_INLINE inline
#endif

namespace swr {

struct FragmentTarget {
    uint16_t* colour;
    uint16_t* depth;
    int32_t pitch;
    const uint16_t* texels;
    uint32_t textureWidth;
    uint32_t widthMinusOne;
    uint32_t heightMinusOne;
    uint32_t keyMatch;  // the colour key while it is on, else a value no 16-bit texel has
};

inline FragmentTarget MakeFragmentTarget(const RasterState& s) {
    FragmentTarget t;
    t.colour = s.colourBuffer;
    t.depth = s.depthBuffer;
    t.pitch = s.pitch;
    t.texels = s.texturePixels;
    t.textureWidth = static_cast<uint32_t>(s.textureWidth);
    t.widthMinusOne = static_cast<uint32_t>(s.textureWidth) - 1u;
    t.heightMinusOne = static_cast<uint32_t>(s.textureHeight) - 1u;
    t.keyMatch = s.colourKeyEnabled != 0 ? s.colourKey : 0xFFFFFFFFu;
    return t;
}

// Vertex colours are held to 0..1.0 before they modulate, so rounding just outside the range
// never wraps into another colour field.
inline uint32_t ClampColour(int32_t c) {
    return c < 0 ? 0u : (c > 0x10000 ? 0x10000u : static_cast<uint32_t>(c));
}

// The integer part of the intensity, held to 0..255.
inline uint32_t LightLevel(int32_t intensity) {
    const int32_t level = intensity >> 16;
    return level < 0 ? 0u : (level > 255 ? 255u : static_cast<uint32_t>(level));
}

// The fragment operation of variant F on one pixel: `colour` is its element of the colour buffer,
// `depth` its element of the depth buffer (read in the depth variants only). `z` is the
// interpolated depth value (depth variants), `varyings` the variant's varyings in slot order.
// With kColourInRange the caller guarantees that the colour varyings lie in 0..1.0, so the clamp
// is left out.
template <class F, bool kColourInRange = false>
inline void ShadePixel(const FragmentTarget& t, uint16_t* colour, uint16_t* depth, int32_t z, const int32_t* varyings) {
    if constexpr (F::kDepth) {
        const uint16_t d = static_cast<uint16_t>(static_cast<uint32_t>(z) >> 16);
        if (*depth < d) return;
        *depth = d;
    }
    uint32_t texel = 0;
    if constexpr (F::kTexture) {
        const uint32_t fu = static_cast<uint32_t>(varyings[0]) & 0xFFFFu;
        const uint32_t fv = static_cast<uint32_t>(varyings[1]) & 0xFFFFu;
        const uint32_t column = (t.widthMinusOne * fu) >> 16;
        const uint32_t row = t.heightMinusOne - ((t.heightMinusOne * fv) >> 16);
        texel = t.texels[static_cast<size_t>(row) * t.textureWidth + column];
        if (texel == t.keyMatch) return;
    }
    uint32_t red, green, blue;
    if constexpr (F::kColour) {
        const auto channel = [&](int k) {
            return kColourInRange ? static_cast<uint32_t>(varyings[F::kColourSlot + k])
                                  : ClampColour(varyings[F::kColourSlot + k]);
        };
        const uint32_t r = channel(0), g = channel(1), b = channel(2);
        // The texel's fields are the base channels without their low zero bits: (c * (f << s)) >>
        // (16 + s) is (c * f) >> 16 while c is at most 1.0.
        const uint32_t fieldR = F::kTexture ? texel >> 11 : 255u;
        const uint32_t fieldG = F::kTexture ? (texel >> 5) & 63u : 255u;
        const uint32_t fieldB = F::kTexture ? texel & 31u : 255u;
        if constexpr (F::kLight) {
            const uint32_t level = LightLevel(varyings[F::kLightSlot]);
            const uint32_t baseR = F::kTexture ? fieldR << 3 : 255u;
            const uint32_t baseG = F::kTexture ? fieldG << 2 : 255u;
            const uint32_t baseB = F::kTexture ? fieldB << 3 : 255u;
            red = (level * ((r * baseR) >> 16)) >> 11;
            green = (level * ((g * baseG) >> 16)) >> 10;
            blue = (level * ((b * baseB) >> 16)) >> 11;
        } else if constexpr (F::kTexture) {
            red = (r * fieldR) >> 16;
            green = (g * fieldG) >> 16;
            blue = (b * fieldB) >> 16;
        } else {
            red = (r * 255u) >> 19;
            green = (g * 255u) >> 18;
            blue = (b * 255u) >> 19;
        }
    } else if constexpr (F::kTexture) {
        *colour = static_cast<uint16_t>(texel);  // the light does not enter a texel alone
        return;
    } else if constexpr (F::kLight) {
        const uint32_t s = LightLevel(varyings[F::kLightSlot]) * 255u;
        red = s >> 11;
        green = s >> 10;
        blue = s >> 11;
    } else {
        *colour = 0xFFFF;
        return;
    }
    *colour = static_cast<uint16_t>((red << 11) + (green << 5) + blue);
}

// The same at element `index` of both buffers.
template <class F, bool kColourInRange = false>
inline void ShadeFragment(const FragmentTarget& t, ptrdiff_t index, int32_t z, const int32_t* varyings) {
    ShadePixel<F, kColourInRange>(t, t.colour + index, F::kDepth ? t.depth + index : nullptr, z, varyings);
}

}  // namespace swr
