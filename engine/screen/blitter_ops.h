// The blitter operations of the screen: copies, colour-keyed copies and fills into the back
// buffer, programmed through the blitter registers (gBlitterRegs) and waited for before they
// return. Each operation is followed by the harmless dummy operation the device expects.
#pragma once

#include <cstdint>

// Copies a w x h rectangle from (sx, sy) of a source image at physical srcPhys with srcStride
// bytes a row to (dx, dy) of the back buffer; the keyed form skips source pixels equal to key.
void BlitterCopyToBackBuffer(int32_t srcPhys, int32_t sx, int32_t sy, int32_t srcStride, int32_t dx, int32_t dy,
                             int32_t w, int32_t h);
void BlitterCopyKeyedToBackBuffer(int32_t srcPhys, int32_t sx, int32_t sy, int32_t srcStride, int32_t dx,
                                  int32_t dy, int32_t w, int32_t h, uint16_t key);
void BlitterFillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);
void BlitterClearBackBuffer();
void BlitterDummyOp();

// Waits until the blitter's status bit 0 reads 0.
void WaitBlitterIdle();
// The first dummy operation of the screen open.
void BlitterOpeningDummyOp();
