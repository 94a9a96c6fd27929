// The instruction set the pixel loops run on: the scalar loop everywhere, SSE2 (8 pixels a step)
// on every x86-64, AVX2 (16 pixels a step) where the processor has it. Picked once at start-up;
// every choice draws the same bits, so tests may force each one in turn.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define SWR_HAVE_X86_LANES 1
#else
#define SWR_HAVE_X86_LANES 0
#endif

namespace swr {

enum class PixelIsa : uint8_t { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// Whether this processor (and build) can run the given pixel loops.
bool PixelIsaSupported(PixelIsa isa);

// The loops the drawers use; scalar until start-up has picked the best supported one. Read for
// every triangle, so inline.
extern PixelIsa gActivePixelIsa;
inline PixelIsa ActivePixelIsa() { return gActivePixelIsa; }

// Makes the drawers use `isa`; false, and nothing changed, when it is not supported.
bool SetPixelIsa(PixelIsa isa);

}  // namespace swr
