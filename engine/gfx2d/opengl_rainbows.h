// OpenGLRainbows: the engine's 2D device (one instance, gOpenGLRainbows). It owns every sprite
// slot, virtual screen, font and off-screen target of the language, opens the screen, keeps the
// draw area, and ends each frame by presenting the back buffer and waiting for the frame
// deadline on its millisecond clock. Pixels go to gScreen by the blitter or the pixel writer;
// the draw area also sets the render front end's 2D state. The drawing, slot, target and
// saving operations of the language join this class from their own files.
#pragma once

#include <cstddef>  // grow_array.h uses size_t
#include <cstdint>

#include "engine/gfx2d/bitmap_font.h"
#include "engine/gfx2d/sprite_image.h"
#include "runtime/array/grow_array.h"

// Per-slot record beside each sprite image. Texture and image sizes are equal except for an
// off-screen target's slot, whose texture sizes are powers of two.
struct SpriteInfo {
    uint32_t handles[2];  // texture handles; only cleared on this platform
    int16_t textureWidth;
    int16_t textureHeight;
    int16_t imageWidth;
    int16_t imageHeight;
    int16_t frameWidth;   // animation frame size, 0 = no frames
    int16_t frameHeight;
};

struct OffscreenTarget {
    uint32_t handles[2];
    int32_t spriteSlot;
    ~OffscreenTarget() {}
};

class OpenGLRainbows {
public:
    static constexpr int32_t kSpriteSlots = 65536;
    static constexpr int32_t kVirtualScreens = 16;
    static constexpr int32_t kFonts = 32;
    static constexpr int32_t kOffscreenTargets = 32;
    static constexpr int32_t kScratchSlot = 65503;

    OpenGLRainbows();
    ~OpenGLRainbows();
    OpenGLRainbows(const OpenGLRainbows&) = delete;
    OpenGLRainbows& operator=(const OpenGLRainbows&) = delete;

    // Opens the screen. Returns 1, or 0 when the hardware could not be mapped.
    int InitScreen(int32_t ignored, int32_t width, int32_t height, int32_t spare, int32_t framesPerSecond,
                   int32_t videoOption, int32_t fullScreen = 0);
    // Ends the frame: flip, background, depth reset, wait for the deadline. Returns the
    // milliseconds spent waiting plus 1.0.
    double PresentFrame();
    void SetDrawArea(int32_t x, int32_t y, int32_t w, int32_t h);
    // Frame time 1000 / fps ms, at least a microsecond (rates past 1,000,000 act as that);
    // 2 ms for a rate of 0 or less.
    void SetFrameRate(int32_t framesPerSecond);
    int SetFullScreenFlag();
    int ClearFullScreenFlag();
    void ResetFrameClock();
    // Milliseconds of the time of day since the clock base.
    double FrameClock() const;
    int CheckWindow() const { return 1; }
    void SetColorKey(uint32_t colour);
    void SetScreenSize(int32_t width, int32_t height);
    void FreeAllImages();

    // Platform hooks without effect.
    void ChangeScreenMode(int32_t, int32_t, int32_t, int32_t) {}
    void IgnoreSetting(int32_t) {}
    void Draw3DText(int32_t /*font*/, const char* /*text*/, float, float, float, float) {}
    void DrawSpriteWithCulling(int32_t /*slot*/, float, float, float, float) {}

    // Loading image files into slots and virtual screens (1 on success). A picture wider or
    // higher than a SpriteInfo size can hold is refused with the sprite load's failure line.
    int LoadSpriteFile(int32_t slot, const char* name, int32_t key);
    int LoadVirtualScreen(int32_t n, const char* name);

    // Fonts 0..31 and text.
    void DrawFontText(int32_t font, const char* text, float x, float y);
    int LoadFontImage(int32_t font, const char* name);
    void GetGlyphSize(int32_t font, int32_t* width, int32_t* height) const;
    void InstallBuiltinFont(int32_t font);

    // Slots and virtual screens as the frame needs them.
    void FreeSprite(int32_t slot);
    void DrawSprite(int32_t slot, float x, float y);
    void FreeVirtualScreen(int32_t n);
    void DrawVirtualScreen(int32_t n);
    // Ends an open off-screen target, if any, and restores the whole-screen draw area.
    void EndOffscreenTarget();

    // ---- Slots, drawing, off-screen targets and saving (sprite_slots.cpp, sprite_collision.cpp,
    // ---- drawing_2d.cpp, polygons_2d.cpp, sprite_rotation.cpp, render_targets.cpp,
    // ---- image_writing.cpp). Slot, virtual-screen and target numbers outside their ranges
    // ---- draw nothing and answer 0.
    static bool IsSpriteSlot(int32_t slot) { return slot >= 0 && slot < kSpriteSlots; }
    static bool IsVirtualScreen(int32_t n) { return n >= 0 && n < kVirtualScreens; }
    void SetSpriteFrameSize(int32_t slot, int32_t frameWidth, int32_t frameHeight);
    void DrawSpriteFrame(int32_t slot, int32_t frame, float x, float y);
    // The slot image's own width and height (0, 0 when empty or out of range).
    void GetSpriteDims(int32_t slot, int32_t* width, int32_t* height) const;
    int CopyScreenToSprite(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h);
    // Pixel-exact overlap of two slots (or two animation frames) at screen positions; 1 or 0.
    int SpritesOverlap(int32_t a, int32_t b, int32_t ax, int32_t ay, int32_t bx, int32_t by) const;
    int SpriteFramesOverlap(int32_t a, int32_t frameA, int32_t ax, int32_t ay, int32_t b, int32_t frameB,
                            int32_t bx, int32_t by) const;

    void PutPixel(float x, float y, uint32_t colour);
    uint32_t ReadPixel(int32_t x, int32_t y) const;
    void DrawLineSegment(float x1, float y1, float x2, float y2, uint32_t colour);
    void FillRectangle(float x, float y, float width, float height, uint32_t colour);
    // Polygons through the render front end; the 3D layer passes two further unused values.
    void SetPolygonTexture(int32_t slot, int32_t textureB = 0, int32_t option = 0);
    void BeginPolygon(int32_t slot);
    void AddPolygonVertex(int32_t x, int32_t y, float u, float v, uint32_t colour);
    void DrawPolygon();
    void DrawSpriteToRect(int32_t slot, float x, float y, float width, float height);
    void DrawSpriteRotatedScaled(int32_t slot, float x, float y, float angle, float zoom);
    void DrawSpriteFrameRotatedScaled(int32_t slot, int32_t frame, float x, float y, float angle, float zoom);
    void DrawSpriteFrameToRect(int32_t slot, int32_t frame, float x, float y, float width, float height);
    void CopyScreenToVirtualScreen(int32_t n);

    void CreateOffscreenTarget(int32_t target, int32_t slot, int32_t width, int32_t height);
    void BeginOffscreenTarget(int32_t target);

    // The transparent colour as a 16-bit screen can hold it (red & 0xF8, green & 0xFC, blue & 0xF8).
    uint32_t GetSaveKeyColour() const;
    // Writes rows of 3-byte blue, green, red pixels (rowLength pixels a row, sourceHeight rows)
    // as PNG when the name ends in ".png", else as a 24-bit BMP; 1 on success, 0 on failure.
    int WriteImageFile(const char* name, const uint8_t* buffer, int32_t width, int32_t height, int32_t rowLength,
                       int32_t sourceHeight) const;
    int WriteSpriteFile(int32_t slot, const char* name) const;
    int SaveScreenshot(const char* name) const;

    // Fields, in the device's order.
    GrowArray<int32_t> idleList;
    SpriteInfo* spriteInfo;
    float blendFactor = 0.0f;
    OffscreenTarget offscreenTargets[kOffscreenTargets] = {};
    int32_t currentTarget = -1;
    SpriteImage sprites[kSpriteSlots];
    SpriteImage virtualScreens[kVirtualScreens];
    BitmapFont fonts[kFonts];
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t spareSetting = 0;
    uint8_t fullScreenFlag = 0;
    int32_t videoOption = 0;
    int32_t drawX = 0, drawY = 0, drawWidth = 0, drawHeight = 0;
    uint32_t transparentColour = kDefaultTransparentColour;
    uint32_t fontColourKey = 0;
    uint8_t initialised = 0;
    double frameDeadline = 0.0;  // milliseconds of the frame clock
    double frameTime = 0.0;      // milliseconds; 0 or less turns the deadline wait off
    int32_t clockBaseSeconds = 0;
    int32_t clockBaseMicros = 0;
};

extern OpenGLRainbows* gOpenGLRainbows;

// The sprite load's failure line: "LOADSPRITE: failed to open file: <name>".
void PrintSpriteLoadFailure(const char* name);
