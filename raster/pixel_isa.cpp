// Start-up choice of the pixel loops' instruction set.
#include "raster/pixel_isa.h"

namespace swr {

namespace {

PixelIsa BestPixelIsa() {
#if SWR_HAVE_X86_LANES
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return PixelIsa::kAvx2;
    return PixelIsa::kSse2;
#else
    return PixelIsa::kScalar;
#endif
}

}  // namespace

// Zero (scalar) until this initialiser runs, so a draw during static set-up is still exact.
PixelIsa gActivePixelIsa = BestPixelIsa();

bool PixelIsaSupported(PixelIsa isa) {
    switch (isa) {
        case PixelIsa::kScalar:
            return true;
#if SWR_HAVE_X86_LANES
        case PixelIsa::kSse2:
            return true;
        case PixelIsa::kAvx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#endif
        default:
            return false;
    }
}

bool SetPixelIsa(PixelIsa isa) {
    if (!PixelIsaSupported(isa)) return false;
    gActivePixelIsa = isa;
    return true;
}

}  // namespace swr
