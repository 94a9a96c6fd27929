// The 2D device's life cycle, screen open, frame end with its pacing, draw area and setters,
// and the slot and virtual-screen operations the frame itself needs. The clock is the time of
// day of the (virtual) device, so headless runs pace on virtual time.
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/sprite_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/time.h>

#include "engine/screen/screen_surface.h"
#include "platform/vgp2x/os_calls.h"
#include "render/fx.h"

OpenGLRainbows* gOpenGLRainbows = nullptr;

namespace {

// How long before the frame deadline the frame wait stops sleeping and watches the clock.
constexpr double kFrameSpinMilliseconds = 2.0;
// The shortest frame the deadline can keep: one tick (a microsecond) of the clock. A shorter
// one would not move a deadline near 1e12 ms at all, and the frame end would wait for ever.
constexpr double kShortestFrameMilliseconds = 0.001;

}  // namespace

OpenGLRainbows::OpenGLRainbows() : idleList(128, 512) {
    spriteInfo = new SpriteInfo[kSpriteSlots];
    std::memset(spriteInfo, 0, sizeof(SpriteInfo) * kSpriteSlots);
    for (int32_t i = 0; i < kSpriteSlots; ++i) FreeSprite(i);
    for (int32_t i = 0; i < kVirtualScreens; ++i) FreeVirtualScreen(i);
}

OpenGLRainbows::~OpenGLRainbows() {
    EndOffscreenTarget();
    for (int32_t i = 0; i < kSpriteSlots; ++i) FreeSprite(i);
    for (int32_t i = 0; i < kVirtualScreens; ++i) FreeVirtualScreen(i);
    delete[] spriteInfo;
    spriteInfo = nullptr;
    idleList.Release();
    // Fonts, virtual screens and sprite images free their glyphs and pixels as members.
}

int OpenGLRainbows::InitScreen(int32_t, int32_t width, int32_t height, int32_t spare, int32_t framesPerSecond,
                               int32_t video, int32_t) {
    SetFrameRate(framesPerSecond);
    videoOption = video;
    spareSetting = spare;
    screenHeight = height;
    screenWidth = width;
    fullScreenFlag = 0;
    if (!gScreen.OpenHardware(0, width, height, 0)) return 0;
    frameDeadline = FrameClock();
    SetDrawArea(0, 0, 0, 0);
    initialised = 1;
    return 1;
}

double OpenGLRainbows::FrameClock() const {
    struct timeval now;
    vgp2x::GetTimeOfDay(&now);
    return (static_cast<double>(now.tv_sec) - clockBaseSeconds) * 1000.0 +
           (static_cast<double>(now.tv_usec) - clockBaseMicros) / 1000.0;
}

void OpenGLRainbows::ResetFrameClock() {
    struct timeval now;
    vgp2x::GetTimeOfDay(&now);
    clockBaseSeconds = static_cast<int32_t>(now.tv_sec);
    clockBaseMicros = static_cast<int32_t>(now.tv_usec);
}

double OpenGLRainbows::PresentFrame() {
    EndOffscreenTarget();
    gScreen.Flip();
    if (virtualScreens[0].height != 0) {
        virtualScreens[0].BlitToBackBuffer();
    } else {
        BlitterClearBackBuffer();
    }
    if (gScreen.depthBuffer) {
        std::memset(gScreen.depthBuffer, 0xFF, static_cast<size_t>(gScreen.width) * gScreen.height * 2);
    }
    const double start = FrameClock();
    // Sleep through most of the wait so a desktop core is not kept busy, then wait on the
    // clock for the last stretch, which keeps the pacing as exact as a pure spin.
    const double remaining = frameDeadline - start;
    if (remaining > kFrameSpinMilliseconds) {
        vgp2x::USleep(static_cast<useconds_t>((remaining - kFrameSpinMilliseconds) * 1000.0));
    }
    double now;
    do {
        now = FrameClock();
    } while (frameDeadline >= now);
    frameDeadline += frameTime;
    if (frameTime > 0 && now > frameDeadline) {
        // Skip whole missed frames, however many, in one step.
        frameDeadline += std::ceil((now - frameDeadline) / frameTime) * frameTime;
        if (now > frameDeadline) frameDeadline += frameTime;  // rounding fell short
    }
    return (now - start) + 1.0;
}

void OpenGLRainbows::SetDrawArea(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 1 || h < 1) {
        w = gScreen.width;
        h = gScreen.height;
    }
    drawX = x;
    drawY = y;
    drawWidth = w;
    drawHeight = h;
    const int32_t originX = x > 0 ? x : 0;
    const int32_t originY = y > 0 ? y : 0;
    int32_t viewW = w;
    int32_t viewH = h;
    if (static_cast<int64_t>(originX) + viewW > screenWidth) viewW = screenWidth - originX;
    if (static_cast<int64_t>(originY) + viewH > screenHeight) viewH = screenHeight - originY;
    if (viewW < 1 || viewH < 1) {
        // An area that lies off the screen leaves nothing to draw into: the whole screen then.
        gScreen.viewX = gScreen.viewY = 0;
        gScreen.viewW = gScreen.width;
        gScreen.viewH = gScreen.height;
    } else {
        gScreen.viewX = originX;
        gScreen.viewY = originY;
        gScreen.viewW = viewW;
        gScreen.viewH = viewH;
    }
    FxCullFace(kFxCullClockwise);
    FxLoadIdentity();
    FxSetDepthTest(0);
    FxViewport(x, y, w, h);
    FxOrtho(0, w, h, 0, -1.0f, 1.0f);
}

void OpenGLRainbows::SetFrameRate(int32_t framesPerSecond) {
    frameTime = framesPerSecond <= 0 ? 2.0 : std::max(1000.0 / framesPerSecond, kShortestFrameMilliseconds);
}

int OpenGLRainbows::SetFullScreenFlag() {
    fullScreenFlag = 1;
    return 1;
}

int OpenGLRainbows::ClearFullScreenFlag() {
    fullScreenFlag = 0;
    return 1;
}

void OpenGLRainbows::SetColorKey(uint32_t colour) {
    transparentColour = colour;
    fontColourKey = colour;
}

void OpenGLRainbows::SetScreenSize(int32_t width, int32_t height) {
    screenWidth = width;
    screenHeight = height;
    SetDrawArea(0, 0, 0, 0);
}

void OpenGLRainbows::FreeAllImages() {
    for (int32_t i = 0; i < kSpriteSlots; ++i) FreeSprite(i);
    for (int32_t i = 0; i < kVirtualScreens; ++i) FreeVirtualScreen(i);
}

void OpenGLRainbows::FreeSprite(int32_t slot) {
    if (slot < 0 || slot >= kSpriteSlots) return;
    SpriteInfo& info = spriteInfo[slot];
    if (initialised) info.handles[0] = info.handles[1] = 0;
    info.imageHeight = 0;
    info.textureWidth = -1;
    info.textureHeight = -1;
    info.imageWidth = 0;
    sprites[slot].Free();
}

void OpenGLRainbows::DrawSprite(int32_t slot, float x, float y) {
    if (slot < 0 || slot >= kSpriteSlots) return;
    const SpriteImage& image = sprites[slot];
    image.DrawRegion(PixelOf(x), PixelOf(y), 0, 0, spriteInfo[slot].imageWidth,
                     spriteInfo[slot].imageHeight);
}

void OpenGLRainbows::FreeVirtualScreen(int32_t n) {
    if (n < 0 || n >= kVirtualScreens) return;
    virtualScreens[n].Free();
}

void OpenGLRainbows::DrawVirtualScreen(int32_t n) {
    if (n < 0 || n >= kVirtualScreens) return;
    const SpriteImage& screen = virtualScreens[n];
    screen.DrawRegion(0, 0, 0, 0, screen.width, screen.height);
}
