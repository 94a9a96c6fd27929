// The screen surface: the engine's one drawing target on the GP2X (`gScreen`). Two 320 x 240
// RGB565 frame buffers in upper memory shown alternately, a 16-bit depth buffer, the 2D viewport
// and the pixel writer that every software pixel write goes through (store, blend or add, chosen
// by the blend level). It owns the device set-up (register and frame-buffer mappings, CPU clock,
// display address) and the flip; the blitter operations (blitter_ops.h) come with this header. Leans on the
// upper memory allocator, the virtual GP2X facade and the render front end (FxInitContext,
// FxSetRenderTarget).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/screen/blitter_ops.h"

using PixelWriter = void (*)(uint16_t* destination, uint16_t colour);

class ScreenSurface {
public:
    ScreenSurface();
    // The clean-up: release, restore the saved registers and the CPU clock, close upper memory.
    ~ScreenSurface();
    ScreenSurface(const ScreenSurface&) = delete;
    ScreenSurface& operator=(const ScreenSurface&) = delete;

    // Device set-up, once at start-up. Returns 1, or 0 when a mapping failed (reported on
    // standard output): the start must not go on drawing into memory that is not there.
    int OpenHardware(int32_t mode, int32_t width, int32_t height, int32_t rotated);
    // Shows the finished back buffer and makes the other one the back buffer.
    void Flip();
    void SetBlendLevel(int32_t level);
    // A line through the pixel writer, relative to the viewport origin, clipped to the screen.
    void PlotLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
    // A filled rectangle relative to the viewport origin, clipped to the viewport.
    void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour);
    void GetSize(int32_t* w, int32_t* h) const;
    // The back-buffer pixel at a viewport-relative position, 0 outside the screen.
    uint16_t ReadRawPixel(int32_t x, int32_t y) const;
    void ReleaseBuffers();

    // Fields, in this order.
    int32_t mode;
    uint8_t rotated;
    int32_t blendLevel;
    uint16_t* frontMapping;
    int32_t device;
    int32_t width, height;
    int32_t viewX, viewY, viewW, viewH;
    int32_t pixelCount;
    uint16_t* backMapping;
    uint16_t* depthBuffer;
    PixelWriter pixelWriter;
};

extern ScreenSurface gScreen;

// Physical addresses of the two frame buffers; they swap at every flip.
extern uint32_t gBackBufferPhys;
extern uint32_t gFrontBufferPhys;

// Flips without pointing the render front end at the new back buffer.
void FlipDisplayOnly();
// Shows the first frame buffer again (a flip) unless it is already shown.
void ShowFirstFrameBuffer();
// Turns gScreen's width x height buffer by 90 degrees in place: the pixel of column x, row y
// moves to row (width - 1 - x), column y.
void RotateFrameBuffer(uint16_t* buffer);
// Sets the CPU clock register for a clock in MHz.
void SetCpuClock(int32_t mhz);
// Waits for the I2C controller's done flag: 1 when seen within 10,000,000 reads, else 0.
int WaitI2cPending();

// The pixel writers; blend and add read gScreen's blend level.
void WritePixelStore(uint16_t* destination, uint16_t colour);
void WritePixelBlend(uint16_t* destination, uint16_t colour);
void WritePixelAdd(uint16_t* destination, uint16_t colour);
