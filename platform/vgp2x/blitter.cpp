// The blitter's operations on upper memory (see blitter.h). Rows are copied with memmove; the
// keyed copy compares eight pixels at a time with SSE2 where the host has it.
#include "platform/vgp2x/blitter.h"

#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/vgp2x/hardware.h"

namespace vgp2x {

namespace {

// Turns a register's byte offset into its index among the 32-bit registers, so offset 0x10 reads
// regs[4].
uint32_t Reg(const uint32_t (&regs)[kBlitterRegisterCount], uint32_t offset) { return regs[offset / 4]; }

// First byte of a rectangle: the word address plus the second-pixel selector.
uint32_t FirstPixelAddress(uint32_t address, uint32_t control) {
    // Clearing the low two bits aligns the address to a word; the second-pixel bit then moves one
    // 16-bit pixel on. Example: 0x1007 with the bit set gives 0x1004 + 2 = 0x1006.
    return (address & ~3u) + ((control & kBlitSecondPixelBit) ? 2u : 0u);
}

// Checks that every row of a w x h rectangle at physical first with stride lies inside upper
// memory; on success *offset is its first byte's offset into the memory.
bool InUpperMemory(uint32_t first, uint32_t stride, uint32_t w, uint32_t h, uint64_t* offset, const char* what,
                   std::string* why) {
    const uint64_t start = first;
    // Computed in 64 bits so h*stride cannot wrap. The last row starts (h-1)*stride on and spans
    // w*2 bytes: w=4, h=3, stride 640 gives start+1288. Needs h of at least 1, which RunBlit
    // ensures.
    const uint64_t end = start + uint64_t(h - 1) * stride + uint64_t(w) * 2;  // one past the last byte
    if (start >= kUpperMemPhys && end <= uint64_t(kUpperMemPhys) + kUpperMemSize) {
        *offset = start - kUpperMemPhys;
        return true;
    }
    // The message is built only when the caller asked for one.
    if (why) {
        char text[160];
        std::snprintf(text, sizeof text, "%s rectangle %ux%u at 0x%08x stride %u lies outside upper memory", what,
                      w, h, first, stride);
        *why = text;
    }
    return false;
}

// The __restrict pointers promise that the rows do not overlap; RunBlit calls this only for rows
// that lie apart.
void KeyedRow(uint16_t* __restrict dst, const uint16_t* __restrict src, uint32_t w, uint16_t key) {
    uint32_t x = 0;
#if defined(__SSE2__)
    const __m128i keys = _mm_set1_epi16(static_cast<short>(key));
    // Eight 16-bit pixels a step: cmpeq sets all-ones lanes where the source equals the key, and
    // the and/andnot blend keeps the destination there and the source elsewhere. The store writes
    // all eight lanes, putting back unchanged destination pixels.
    for (; x + 8 <= w; x += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        const __m128i isKey = _mm_cmpeq_epi16(s, keys);
        const __m128i out = _mm_or_si128(_mm_and_si128(isKey, d), _mm_andnot_si128(isKey, s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
    }
#endif
    // Takes the last w%8 pixels, or every pixel when SSE2 is absent.
    for (; x < w; ++x) {
        const uint16_t s = src[x];
        dst[x] = (s == key) ? dst[x] : s;
    }
}

// One pixel at a time, forwards: each source pixel is read just before its destination is written,
// and key pixels are never written.
void KeyedRowOverlapping(uint16_t* dst, const uint16_t* src, uint32_t w, uint16_t key) {
    for (uint32_t x = 0; x < w; ++x) {
        const uint16_t s = src[x];
        if (s != key) dst[x] = s;
    }
}

}  // namespace

BlitOutcome RunBlit(const uint32_t (&regs)[kBlitterRegisterCount], uint8_t* memory, std::string* why) {
    const uint32_t command = Reg(regs, kBlitCommand);
    const uint32_t rop = command & 0xFF;
    // Returned before the size and addresses are read, so even a rectangle outside upper memory
    // gives kNoOp.
    if (rop == kRopDestination) return BlitOutcome::kNoOp;
    if (rop != kRopSourceCopy && rop != kRopPatternFill) {
        if (why) {
            char text[80];
            std::snprintf(text, sizeof text, "raster operation 0x%02x is not performed", rop);
            *why = text;
        }
        return BlitOutcome::kUnsupported;
    }

    const uint32_t size = Reg(regs, kBlitSize);
    const uint32_t w = size & 0xFFFF, h = size >> 16;
    // An empty rectangle is done without an address check.
    if (w == 0 || h == 0) return BlitOutcome::kDone;

    const uint32_t dstStride = Reg(regs, kBlitDstStride);
    uint64_t dstOffset = 0;
    const uint32_t dstFirst = FirstPixelAddress(Reg(regs, kBlitDstAddr), Reg(regs, kBlitDstControl));
    if (!InUpperMemory(dstFirst, dstStride, w, h, &dstOffset, "destination", why)) return BlitOutcome::kRefused;
    uint8_t* dst = memory + dstOffset;

    // A fill reads no source, so the source registers are not checked.
    if (rop == kRopPatternFill) {
        const uint16_t colour = static_cast<uint16_t>(Reg(regs, kBlitForeground));
        for (uint32_t y = 0; y < h; ++y, dst += dstStride) {
            uint16_t* row = reinterpret_cast<uint16_t*>(dst);
            for (uint32_t x = 0; x < w; ++x) row[x] = colour;
        }
        return BlitOutcome::kDone;
    }

    const uint32_t srcStride = Reg(regs, kBlitSrcStride);
    uint64_t srcOffset = 0;
    const uint32_t srcFirst = FirstPixelAddress(Reg(regs, kBlitSrcAddr), Reg(regs, kBlitSrcControl));
    if (!InUpperMemory(srcFirst, srcStride, w, h, &srcOffset, "source", why)) return BlitOutcome::kRefused;
    const uint8_t* src = memory + srcOffset;

    if (!(command & kBlitKeyedBit)) {
        // memmove copies correctly when a row's source and destination overlap.
        for (uint32_t y = 0; y < h; ++y, dst += dstStride, src += srcStride) std::memmove(dst, src, size_t(w) * 2);
        return BlitOutcome::kDone;
    }
    const uint16_t key = static_cast<uint16_t>(command >> 16);
    for (uint32_t y = 0; y < h; ++y, dst += dstStride, src += srcStride) {
        uint16_t* d = reinterpret_cast<uint16_t*>(dst);
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
        // Decided row by row, since rows of one blit may overlap in some places and not in others.
        const bool apart = d + w <= s || s + w <= d;
        if (apart) KeyedRow(d, s, w, key);
        else KeyedRowOverlapping(d, s, w, key);
    }
    return BlitOutcome::kDone;
}

}  // namespace vgp2x
