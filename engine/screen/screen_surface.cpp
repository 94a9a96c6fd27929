// The screen surface (see screen_surface.h): set-up, flip, blend level, lines, rectangles,
// rotation, CPU clock and the clean-up at process exit.
#include "engine/screen/screen_surface.h"

#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <vector>

#include "engine/screen/blitter_ops.h"
#include "engine/screen/line_steps.h"
#include "engine/screen/upper_memory.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/mapped_regs.h"
#include "platform/vgp2x/os_calls.h"
#include "render/fx.h"
#include "runtime/lib/platform_query.h"

using namespace vgp2x;

ScreenSurface gScreen;

// Buffer 1 is drawn into while buffer 0 is shown; every flip swaps these two along with the
// mappings.
uint32_t gBackBufferPhys = kFrameBuffer1Phys;
uint32_t gFrontBufferPhys = kFrameBuffer0Phys;

namespace {

uint16_t gSavedMemTiming = 0;   // register 0x0904 at open
uint16_t gSavedMemTimingB = 0;  // register 0x090A at open
uint16_t* gSecondBufferMapping = nullptr;  // mapped on the first open, kept for every later one
uint16_t gRotateScratch[kFrameWidth * kFrameHeight];

constexpr uint16_t kCpuClockRunning = 0x5904;  // about 238 MHz
constexpr uint16_t kCpuClockAtExit = 0x4904;   // about 200 MHz

uint16_t* MapFrameBuffer(uint32_t physical) {
    // Maps one frame's bytes of the upper-memory device at the buffer's physical address; a failed
    // map comes back as nullptr, which OpenHardware checks.
    void* p = Mmap(nullptr, kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, gUpperMemFd, physical);
    return p == MAP_FAILED ? nullptr : static_cast<uint16_t*>(p);
}

// Steps 1 to 4 of the flip: swap, wait for the blitter and for a rising vsync edge, show.
void SwapAndShow() {
    // Addresses and mappings swap together, so backMapping keeps pointing at gBackBufferPhys.
    std::swap(gBackBufferPhys, gFrontBufferPhys);
    std::swap(gScreen.frontMapping, gScreen.backMapping);
    WaitBlitterIdle();
    // Waiting first for the bit to clear and then for it to set catches the start of a vsync, not
    // the middle of one.
    while (gIoRegs->Read16(kRegDisplayStatus) & kDisplayVsyncBit) {
    }
    while (!(gIoRegs->Read16(kRegDisplayStatus) & kDisplayVsyncBit)) {
    }
    gIoRegs->Write16(kRegDisplayAddrLow, static_cast<uint16_t>(gFrontBufferPhys));
    gIoRegs->Write16(kRegDisplayAddrHigh, static_cast<uint16_t>(gFrontBufferPhys >> 16));
}

// One channel of the additive writer: saturates at the channel's mask.
uint32_t AddChannel(uint32_t oldPixel, uint32_t newPixel, uint32_t mask, uint32_t a) {
    // Example on the blue mask 0x001F: old 20, new 31, a 128 gives 20 + 15 = 35, clamped to 31.
    const uint32_t sum = (oldPixel & mask) + (((newPixel & mask) * a) >> 8);
    return sum > mask ? mask : (sum & mask);
}

uint32_t BlendChannel(uint32_t oldPixel, uint32_t newPixel, uint32_t mask, uint32_t k, uint32_t m) {
    // k weighs the new pixel and m the old one out of 256, each channel scaled in place and
    // masked.
    return ((((newPixel & mask) * k) >> 8) + (((oldPixel & mask) * m) >> 8)) & mask;
}

}  // namespace

ScreenSurface::ScreenSurface()
    : mode(0),
      rotated(1),
      blendLevel(0),
      frontMapping(nullptr),
      device(0),
      width(0),
      height(0),
      viewX(0),
      viewY(0),
      viewW(0),
      viewH(0),
      pixelCount(0),
      backMapping(nullptr),
      depthBuffer(nullptr),
      pixelWriter(WritePixelStore) {}

// Restores the memory timing saved by OpenHardware and lowers the CPU clock only when the I/O
// registers are mapped, and waits for the blitter before the clock changes and the upper memory
// closes.
ScreenSurface::~ScreenSurface() {
    ReleaseBuffers();
    std::printf("Cleaning up...");
    if (gIoRegs) {
        gIoRegs->Write16(kRegMemTiming, gSavedMemTiming);
        gIoRegs->Write16(kRegMemTimingB, gSavedMemTimingB);
    }
    if (gBlitterRegs) WaitBlitterIdle();
    if (gIoRegs) gIoRegs->Write16(kRegCpuClock, kCpuClockAtExit);
    CloseUpperMem();
}

int ScreenSurface::OpenHardware(int32_t openMode, int32_t openWidth, int32_t openHeight, int32_t openRotated) {
    if (!InitUpperMem()) return 0;
    ReleaseBuffers();
    mode = openMode;
    rotated = static_cast<uint8_t>(openRotated);
    // The product is taken unsigned, so 320 x 240 gives 76800 and a larger one wraps rather than
    // overflowing a signed int.
    pixelCount = static_cast<int32_t>(static_cast<uint32_t>(openWidth) * static_cast<uint32_t>(openHeight));
    viewX = 0;
    viewY = 0;
    viewW = openWidth;
    viewH = openHeight;
    width = openWidth;
    height = openHeight;
    frontMapping = nullptr;

    gIoRegs = MapRegisters(gUpperMemFd, kIoRegsPhys, kIoRegsSize);
    if (!gIoRegs) {
        std::puts("Can't map the I/O registers");
        return 0;
    }
    gBlitterRegs = MapRegisters(gUpperMemFd, kBlitterRegsPhys, kBlitterRegsSize);
    if (!gBlitterRegs) {
        std::puts("Can't map the blitter registers");
        return 0;
    }
    std::printf("Got blitter at: %p\n", static_cast<void*>(gBlitterRegs));

    gSavedMemTiming = gIoRegs->Read16(kRegMemTiming);
    gSavedMemTimingB = gIoRegs->Read16(kRegMemTimingB);
    gIoRegs->Write16(kRegMemTimingB, 0xFFFF);
    gIoRegs->Write16(kRegMemTiming, gIoRegs->Read16(kRegMemTiming) | 0x400);

    frontMapping = MapFrameBuffer(kFrameBuffer0Phys);
    // The second buffer is mapped on the first open only; ReleaseBuffers keeps it, and each open
    // hands it back to backMapping.
    if (!gSecondBufferMapping) gSecondBufferMapping = MapFrameBuffer(kFrameBuffer1Phys);
    if (!frontMapping || !gSecondBufferMapping) {
        std::puts("Can't map the frame buffers");
        return 0;
    }

    gIoRegs->Write16(kRegCpuClock, kCpuClockRunning);

    // Both register pairs get the same display address, the second pair copying what the first
    // reads back.
    gIoRegs->Write16(kRegDisplayAddrLow, 0x1000);
    gIoRegs->Write16(kRegDisplayAddrLowA, gIoRegs->Read16(kRegDisplayAddrLow));
    gIoRegs->Write16(kRegDisplayAddrHigh, 0x0310);
    gIoRegs->Write16(kRegDisplayAddrHighA, gIoRegs->Read16(kRegDisplayAddrHigh));

    // Every open starts from buffer 0 shown and buffer 1 drawn, whatever flips came before.
    gBackBufferPhys = kFrameBuffer1Phys;
    gFrontBufferPhys = kFrameBuffer0Phys;
    backMapping = gSecondBufferMapping;

    BlitterOpeningDummyOp();
    BlitterClearBackBuffer();
    BlitterDummyOp();

    std::printf("BackBuffer is %p (virtual)\n", static_cast<void*>(backMapping));
    // Two bytes a pixel from upper memory, handed with the back buffer to the effects context;
    // ReleaseBuffers frees it.
    depthBuffer = static_cast<uint16_t*>(UpperMalloc(uint32_t(width) * uint32_t(height) * 2u));
    FxInitContext(backMapping, depthBuffer, width, height);
    return 1;
}

// After the swap the effects draw into the new back buffer, and each frame starts unblended, with
// the plain store writer.
void ScreenSurface::Flip() {
    SwapAndShow();
    FxSetRenderTarget(backMapping, depthBuffer);
    pixelWriter = WritePixelStore;
    blendLevel = 0;
}

void FlipDisplayOnly() { SwapAndShow(); }

void ShowFirstFrameBuffer() {
    if (gFrontBufferPhys == kFrameBuffer0Phys) return;
    SwapAndShow();
}

void ScreenSurface::SetBlendLevel(int32_t level) {
    // Only the low 16 bits count, sign-extended: 65535 becomes -1. Values are then held to -255 ..
    // 255, and the sign picks the writer: 0 stores, negative blends, positive adds.
    int32_t v = static_cast<int16_t>(static_cast<uint16_t>(level));
    if (v <= -256) v = -255;
    if (v >= 255) v = 255;
    blendLevel = v;
    pixelWriter = v == 0 ? WritePixelStore : (v < 0 ? WritePixelBlend : WritePixelAdd);
}

void ScreenSurface::PlotLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour) {
    // Coordinates are relative to the viewport; each pixel is checked against the whole screen and
    // written through the current blend writer.
    auto plot = [this, colour](int64_t x, int64_t y) {
        const int64_t px = viewX + x, py = viewY + y;
        if (px >= 0 && px < width && py >= 0 && py < height) pixelWriter(backMapping + px + py * width, colour);
    };
    const int64_t dx = x1 >= x0 ? int64_t(x1) - x0 : int64_t(x0) - x1;
    const int64_t dy = y1 >= y0 ? int64_t(y1) - y0 : int64_t(y0) - y1;
    if (dx == 0 && dy == 0) {
        plot(x0, y0);
        return;
    }
    const int64_t sx = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0);
    const int64_t sy = y1 > y0 ? 1 : (y1 < y0 ? -1 : 0);
    // Bresenham along the longer axis (y on a tie), stepped only where that axis is on the
    // screen: end points far off it cost nothing.
    if (dy < dx) {
        const BresenhamLine line{x0, y0, dx, dy, sx, sy};
        // The clip range is the major coordinates that, moved by the viewport offset, fall in 0 ..
        // width - 1; the minor axis is still checked per pixel by plot.
        StepBresenhamRun(line, ClipBresenhamLine(line, -int64_t{viewX}, int64_t{width} - viewX), plot);
    } else {
        // Axes swapped: y is stepped as the major axis and the lambda swaps them back for plot.
        const BresenhamLine line{y0, x0, dy, dx, sy, sx};
        StepBresenhamRun(line, ClipBresenhamLine(line, -int64_t{viewY}, int64_t{height} - viewY),
                         [&plot](int64_t y, int64_t x) { plot(x, y); });
    }
}

void ScreenSurface::FillRect(int32_t x32, int32_t y32, int32_t w32, int32_t h32, uint16_t colour) {
    if (w32 == 0 || h32 == 0) return;
    int64_t x = x32, y = y32, w = w32, h = h32;
    // A negative size reaches back from the corner: x 10, w -4 covers 6 .. 9.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    // A start left of the viewport is cut off: x -3, w 10 leaves x 0, w 7.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    const int64_t dx = int64_t(viewX) + x, dy = int64_t(viewY) + y;
    if (dx + w > int64_t(viewX) + viewW) w = int64_t(viewX) + viewW - dx;
    if (dy + h > int64_t(viewY) + viewH) h = int64_t(viewY) + viewH - dy;
    // The viewport lies inside the screen; this only guards a viewport set past it.
    if (dx + w > width) w = width - dx;
    if (dy + h > height) h = height - dy;
    if (w <= 0 || h <= 0) return;

    // Unblended fills go to the blitter; blended ones are written pixel by pixel so the writer can
    // read the old colour.
    if (blendLevel == 0) {
        BlitterFillRect(int32_t(dx), int32_t(dy), int32_t(w), int32_t(h), colour);
        return;
    }
    for (int64_t row = 0; row < h; ++row) {
        uint16_t* p = backMapping + (dy + row) * width + dx;
        for (int64_t col = 0; col < w; ++col) pixelWriter(p + col, colour);
    }
}

void ScreenSurface::GetSize(int32_t* w, int32_t* h) const {
    *w = rotated ? height : width;
    *h = rotated ? width : height;
}

// Coordinates are viewport-relative; anything off the screen, or any read while no back buffer is
// set, gives 0.
uint16_t ScreenSurface::ReadRawPixel(int32_t x, int32_t y) const {
    const int64_t X = static_cast<int64_t>(x) + viewX;
    const int64_t Y = static_cast<int64_t>(y) + viewY;
    if (!backMapping || X < 0 || X >= width || Y < 0 || Y >= height) return 0;
    return backMapping[Y * width + X];
}

// Closes the device and frees the depth buffer; the frame-buffer mappings stay, the second one
// kept in gSecondBufferMapping for the next open.
void ScreenSurface::ReleaseBuffers() {
    if (device != 0) Close(device);
    device = 0;
    backMapping = nullptr;
    if (depthBuffer) {
        UpperFree(depthBuffer);
        depthBuffer = nullptr;
    }
}

void RotateFrameBuffer(uint16_t* buffer) {
    const int32_t w = gScreen.width, h = gScreen.height;
    if (w <= 0 || h <= 0) return;
    const size_t count = size_t(w) * size_t(h);
    // The static scratch holds exactly one 320 x 240 frame; any other size gets a temporary
    // (a size that merely adds up to 560, such as 280 x 280, would not fit in it).
    std::vector<uint16_t> temporary;
    uint16_t* scratch = gRotateScratch;
    if (count > sizeof gRotateScratch / sizeof gRotateScratch[0]) {
        temporary.resize(count);
        scratch = temporary.data();
    }
    for (int32_t y = 0; y < h; ++y) {
        // Pixel (x, y) lands at row w - 1 - x, column y of an h-wide image: for 320 x 240, (0, 0)
        // goes to index 319 x 240, the start of the last row.
        for (int32_t x = 0; x < w; ++x) scratch[size_t(w - 1 - x) * h + y] = buffer[size_t(y) * w + x];
    }
    std::memcpy(buffer, scratch, count * 2);
}

void SetCpuClock(int32_t mhz) {
    // Example: 200 MHz gives 600000000 / 7372800 = 81, so the register gets (81 - 8) << 8 | 4 =
    // 0x4904. The 64-bit product keeps a large mhz from overflowing.
    const int64_t n = int64_t(mhz) * 3000000 / 7372800;
    gIoRegs->Write16(kRegCpuClock, static_cast<uint16_t>((((n - 8) & 0xFF) << 8) | 0x04));
}

int WaitI2cPending() { return WaitI2cDone(*gIoRegs) ? 1 : 0; }

void WritePixelStore(uint16_t* destination, uint16_t colour) { *destination = colour; }

void WritePixelBlend(uint16_t* destination, uint16_t colour) {
    const uint32_t a = static_cast<uint32_t>(gScreen.blendLevel);
    // Reached only with a negative level, so a holds its two's complement: level -64 gives k 64
    // and m 192, a quarter new and three quarters old.
    const uint32_t k = 0u - a, m = 256u + a;  // -level and 256 + level, level being negative
    const uint32_t oldPixel = *destination, newPixel = colour;
    *destination = static_cast<uint16_t>(BlendChannel(oldPixel, newPixel, 0xF800, k, m) |
                                         BlendChannel(oldPixel, newPixel, 0x07E0, k, m) |
                                         BlendChannel(oldPixel, newPixel, 0x001F, k, m));
}

void WritePixelAdd(uint16_t* destination, uint16_t colour) {
    // a is the positive level 1 .. 255: the new colour is scaled by a / 256 and added to the old,
    // each channel clamped.
    const uint32_t a = static_cast<uint32_t>(gScreen.blendLevel);
    const uint32_t oldPixel = *destination, newPixel = colour;
    *destination = static_cast<uint16_t>(AddChannel(oldPixel, newPixel, 0xF800, a) |
                                         AddChannel(oldPixel, newPixel, 0x07E0, a) |
                                         AddChannel(oldPixel, newPixel, 0x001F, a));
}
