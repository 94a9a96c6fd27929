// The screen's blitter operations (see blitter_ops.h). The second-pixel bit of each control
// register follows bit 1 of the byte address it belongs to, so a source row that starts on an odd
// pixel (an odd-width sprite cut at an odd row, a frame on an odd row) is read from the right
// pixel, and not only when the x coordinate is odd.
#include "engine/screen/blitter_ops.h"

#include "engine/screen/screen_surface.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/mapped_regs.h"

namespace {

using namespace vgp2x;

constexpr uint32_t kDstControl = 0x20;
constexpr uint32_t kSrcControl = 0x1A0;

uint32_t SecondPixelBit(uint32_t address) { return ((address >> 1) & 1u) << 4; }

void Set(uint32_t offset, uint32_t value) { gBlitterRegs->Write32(offset, value); }

// Starts the programmed operation and waits for it.
void Start() {
    WaitBlitterIdle();
    Set(kBlitStatus, 1);
    WaitBlitterIdle();
}

void RunDummy() {
    Set(kBlitDstControl, 0x60);
    Set(kBlitDstAddr, kFrameBuffer0Phys);
    Set(kBlitDstStride, 4);
    Set(kBlitSrcControl, 0x120);
    Set(kBlitPatternControl, 0x30);
    Set(kBlitForeground, 0xFFFFFFFF);
    Set(kBlitBackground, 0xFFFFFFFF);
    Set(kBlitSize, (1u << 16) | 32u);
    Set(kBlitCommand, 0x7AA);
    Start();
}

// Destination registers for back-buffer pixel (dx, dy).
void SetBackBufferDestination(int32_t dx, int32_t dy) {
    const uint32_t address = gBackBufferPhys + uint32_t(dy) * kFrameStride + uint32_t(dx) * 2u;
    Set(kBlitDstControl, kDstControl | SecondPixelBit(address));
    Set(kBlitDstAddr, address & ~3u);
    Set(kBlitDstStride, kFrameStride);
}

uint32_t Size(int32_t w, int32_t h) { return (uint32_t(h) << 16) | (uint32_t(w) & 0xFFFFu); }

void Copy(int32_t srcPhys, int32_t sx, int32_t sy, int32_t srcStride, int32_t dx, int32_t dy, int32_t w, int32_t h,
          uint32_t command) {
    const uint32_t source = uint32_t(srcPhys) + uint32_t(sy) * uint32_t(srcStride) + uint32_t(sx) * 2u;
    SetBackBufferDestination(dx, dy);
    Set(kBlitSrcControl, kSrcControl | SecondPixelBit(source));
    Set(kBlitSrcAddr, source & ~3u);
    Set(kBlitSrcStride, uint32_t(srcStride));
    Set(kBlitPatternControl, 0);
    Set(kBlitSize, Size(w, h));
    Set(kBlitCommand, command);
    Start();
    RunDummy();
}

}  // namespace

void WaitBlitterIdle() {
    while (gBlitterRegs->Read32(kBlitStatus) & 1u) {
    }
}

void BlitterCopyToBackBuffer(int32_t srcPhys, int32_t sx, int32_t sy, int32_t srcStride, int32_t dx, int32_t dy,
                             int32_t w, int32_t h) {
    Copy(srcPhys, sx, sy, srcStride, dx, dy, w, h, 0x7CC);
}

void BlitterCopyKeyedToBackBuffer(int32_t srcPhys, int32_t sx, int32_t sy, int32_t srcStride, int32_t dx,
                                  int32_t dy, int32_t w, int32_t h, uint16_t key) {
    Copy(srcPhys, sx, sy, srcStride, dx, dy, w, h, (uint32_t(key) << 16) | 0xFCC);
}

void BlitterFillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
    SetBackBufferDestination(x, y);
    Set(kBlitSrcControl, 0);
    Set(kBlitPatternControl, 0x30);
    Set(kBlitForeground, colour);
    Set(kBlitBackground, colour);
    Set(kBlitSize, Size(w, h));
    Set(kBlitCommand, 0x7F0);
    Start();
    RunDummy();
}

void BlitterClearBackBuffer() {
    Set(kBlitDstControl, kDstControl);
    Set(kBlitDstAddr, gBackBufferPhys);
    Set(kBlitDstStride, kFrameStride);
    Set(kBlitPatternControl, 0x30);
    Set(kBlitForeground, 0);
    Set(kBlitBackground, 0);
    Set(kBlitSize, (kFrameHeight << 16) | kFrameWidth);
    Set(kBlitCommand, 0x3F0);
    Start();
    RunDummy();
}

void BlitterDummyOp() {
    WaitBlitterIdle();
    RunDummy();
}

void BlitterOpeningDummyOp() {
    Set(kBlitDstControl, 0x60);
    Set(kBlitDstAddr, kFrameBuffer0Phys);
    Set(kBlitSrcControl, 0x100);
    Set(kBlitPatternControl, 0);
    Set(kBlitSize, (1u << 16) | 8u);
    Set(kBlitCommand, 0x3AA);
    Start();
}
