// The sixteen fragment-shader variants, v = 8*T + 4*C + 2*L + D: compile-time tags that the
// drawer templates are instantiated over, so no pixel loop ever tests which variant it draws.
#pragma once

#include <cstdint>

namespace swr {

template <bool T, bool C, bool L, bool D>
struct FragmentShaderKind {
    static constexpr bool kTexture = T;
    static constexpr bool kColour = C;
    static constexpr bool kLight = L;
    static constexpr bool kDepth = D;
    static constexpr int kIndex = 8 * T + 4 * C + 2 * L + D;
    // Varyings in slot order: u, v (T), r, g, b (C), intensity (L).
    static constexpr int kVaryingCount = 2 * T + 3 * C + L;
    static constexpr int kColourSlot = 2 * T;
    static constexpr int kLightSlot = 2 * T + 3 * C;
    // The same variant without the texture: what a draw falls back to when no usable texture is
    // bound.
    using WithoutTexture = FragmentShaderKind<false, C, L, D>;
    // The same variant without vertex colour: what a full colour (1.0) without light draws like,
    // since it reproduces the base exactly. Without light its varyings are this variant's first.
    using WithoutColour = FragmentShaderKind<T, false, L, D>;
};

using FragmentShaderPlain = FragmentShaderKind<false, false, false, false>;
using FragmentShaderDepth = FragmentShaderKind<false, false, false, true>;
using FragmentShaderLit = FragmentShaderKind<false, false, true, false>;
using FragmentShaderLitDepth = FragmentShaderKind<false, false, true, true>;
using FragmentShaderColor = FragmentShaderKind<false, true, false, false>;
using FragmentShaderColorDepth = FragmentShaderKind<false, true, false, true>;
using FragmentShaderColorLit = FragmentShaderKind<false, true, true, false>;
using FragmentShaderColorLitDepth = FragmentShaderKind<false, true, true, true>;
using FragmentShaderTex = FragmentShaderKind<true, false, false, false>;
using FragmentShaderTexDepth = FragmentShaderKind<true, false, false, true>;
using FragmentShaderTexLit = FragmentShaderKind<true, false, true, false>;
using FragmentShaderTexLitDepth = FragmentShaderKind<true, false, true, true>;
using FragmentShaderTexColor = FragmentShaderKind<true, true, false, false>;
using FragmentShaderTexColorDepth = FragmentShaderKind<true, true, false, true>;
using FragmentShaderTexColorLit = FragmentShaderKind<true, true, true, false>;
using FragmentShaderTexColorLitDepth = FragmentShaderKind<true, true, true, true>;

// Applies M<F> to every variant in index order; used to instantiate the drawers once each.
#define SWR_FOR_EACH_FRAGMENT_SHADER(M)                                                         \
    M(::swr::FragmentShaderPlain) M(::swr::FragmentShaderDepth) M(::swr::FragmentShaderLit)     \
    M(::swr::FragmentShaderLitDepth) M(::swr::FragmentShaderColor)                              \
    M(::swr::FragmentShaderColorDepth) M(::swr::FragmentShaderColorLit)                         \
    M(::swr::FragmentShaderColorLitDepth) M(::swr::FragmentShaderTex)                           \
    M(::swr::FragmentShaderTexDepth) M(::swr::FragmentShaderTexLit)                             \
    M(::swr::FragmentShaderTexLitDepth) M(::swr::FragmentShaderTexColor)                        \
    M(::swr::FragmentShaderTexColorDepth) M(::swr::FragmentShaderTexColorLit)                   \
    M(::swr::FragmentShaderTexColorLitDepth)

}  // namespace swr
