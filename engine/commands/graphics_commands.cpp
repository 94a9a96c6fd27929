// The 2D graphics command wrappers (graphics_commands.h). They keep no state of their own
// beyond gCurrentFont and the device's blend factor.
#include "engine/commands/graphics_commands.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/screen/screen_surface.h"
#include "engine/settings/engine_settings.h"
#include "platform/host/integer_convert.h"
#include "runtime/string/basic_string.h"

namespace {

// Every command below reaches the device through this reference, so gOpenGLRainbows must point at
// a created device before any of them runs.
OpenGLRainbows& Device() { return *gOpenGLRainbows; }

float F(double v) { return ToFloat(v); }
int32_t I(double v) { return ToInt32(v); }
uint32_t U(double v) { return ToUInt32(v); }

}  // namespace

// Zero or NaN turns blending off: the screen's level becomes 0 and blendFactor goes back to 1. Any
// other factor is scaled by 255, converted, wrapped to 16 bits and given to the screen, while the
// device keeps its magnitude capped at 1, so f = -2 stores 1.0.
void ApplyBlendFactor(float f) {
    if (f == 0.0f || std::isnan(f)) {
        gScreen.SetBlendLevel(0);
        Device().blendFactor = 1.0f;
        return;
    }
    int32_t level = ToInt16Wrap(ToInt32(static_cast<double>(f * 255.0f)));
    // A nonzero factor must never become level 0, which would mean off. For example, f = -0.001
    // gives -0.255, which converts to 0 or -1, and the min makes it -1; a small positive factor is
    // lifted to 1 the same way.
    level = f < 0 ? std::min(level, -1) : std::max(level, 1);
    gScreen.SetBlendLevel(level);
    Device().blendFactor = std::min(std::fabs(f), 1.0f);
}

void ClearBackBuffer() {
    Device().FreeVirtualScreen(0);
    BlitterClearBackBuffer();
}

void SetBlendFactor(double a) { ApplyBlendFactor(F(a)); }

void SelectFont(double n) {
    const int32_t font = I(n);
    // Font numbers are clamped to 0..31, so 40 selects 31 and -3 selects 0; the choice stays in
    // gCurrentFont for the text and glyph-size calls below.
    gCurrentFont = font >= 31 ? 31 : (font <= 0 ? 0 : font);
}

void SetTransparentColour(double colour) { Device().SetColorKey(U(colour)); }

void SetIgnoredOption(double flag) { Device().IgnoreSetting(flag != 0 ? 1 : 0); }

void DrawSpriteAt(double n, double x, double y) { Device().DrawSprite(I(n), F(x), F(y)); }

void DrawSpriteFrameAt(double n, double frame, double x, double y) {
    Device().DrawSpriteFrame(I(n), I(frame), F(x), F(y));
}

void DrawSpriteStretched(double n, double x, double y, double w, double h) {
    Device().DrawSpriteToRect(I(n), F(x), F(y), F(w), F(h));
}

void DrawSpriteZoomed(double n, double x, double y, double sx, double sy) {
    const int32_t slot = I(n);
    // A number outside the sprite slots returns before spriteInfo is indexed, so nothing is drawn.
    if (!OpenGLRainbows::IsSpriteSlot(slot)) return;
    const double w = Device().spriteInfo[slot].imageWidth, h = Device().spriteInfo[slot].imageHeight;
    // With a 32-wide sprite and sx = 2, zw is 64, so the rectangle starts 16 left of x and 64
    // wide.
    const double zw = w * sx, zh = h * sy;
    // The zoom keeps the sprite's centre in place.
    Device().DrawSpriteToRect(slot, F(x - (zw - w) * 0.5), F(y - (zh - h) * 0.5), F(zw), F(zh));
}

void DrawSpriteRotated(double n, double x, double y, double angle) {
    Device().DrawSpriteRotatedScaled(I(n), F(x), F(y), F(angle), 1.0f);
}

void DrawSpriteRotoZoom(double n, double x, double y, double angle, double zoom) {
    Device().DrawSpriteRotatedScaled(I(n), F(x), F(y), F(angle), F(zoom));
}

void DrawSpriteFrameStretched(double n, double frame, double x, double y, double w, double h) {
    Device().DrawSpriteFrameToRect(I(n), I(frame), F(x), F(y), F(w), F(h));
}

void DrawSpriteFrameRotoZoom(double n, double frame, double x, double y, double angle, double zoom) {
    Device().DrawSpriteFrameRotatedScaled(I(n), I(frame), F(x), F(y), F(angle), F(zoom));
}

// Any nonzero result from the device becomes 1.0, and zero becomes 0.0.
double SpritesOverlapAt(double n1, double x1, double y1, double n2, double x2, double y2) {
    return Device().SpritesOverlap(I(n1), I(n2), I(x1), I(y1), I(x2), I(y2)) != 0 ? 1.0 : 0.0;
}

double SpriteFramesOverlapAt(double n1, double frame1, double x1, double y1, double n2, double frame2, double x2,
                             double y2) {
    return Device().SpriteFramesOverlap(I(n1), I(frame1), I(x1), I(y1), I(n2), I(frame2), I(x2), I(y2)) != 0
               ? 1.0
               : 0.0;
}

// For (0,0,10,10) and (10,5,-4,2), the second spans x 6..10 and y 5..7, so lowX 6 <= highX 10 and
// lowY 5 <= highY 7, which gives 1.0.
double RectanglesOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2) {
    // Negative sizes span to the other side; rectangles that only touch overlap.
    const double lowX = std::max(std::min(x1, x1 + w1), std::min(x2, x2 + w2));
    const double highX = std::min(std::max(x1, x1 + w1), std::max(x2, x2 + w2));
    const double lowY = std::max(std::min(y1, y1 + h1), std::min(y2, y2 + h2));
    const double highY = std::min(std::max(y1, y1 + h1), std::max(y2, y2 + h2));
    return lowX <= highX && lowY <= highY ? 1.0 : 0.0;
}

void GrabSprite(double n, double x, double y, double w, double h) {
    Device().CopyScreenToSprite(I(n), I(x), I(y), I(w), I(h));
}

void GrabBackground() { Device().CopyScreenToVirtualScreen(0); }

void GetSpriteSize(double n, double& width, double& height) {
    // Both sizes start at 0, so any size GetSpriteDims leaves unwritten comes back as 0.
    int32_t w = 0, h = 0;
    Device().GetSpriteDims(I(n), &w, &h);
    width = w;
    height = h;
}

double GetSpriteInfoWord(double n) {
    const int32_t slot = I(n);
    // An invalid slot reads as 0.0; a valid one returns handles[0] taken as a signed 32-bit value.
    if (!OpenGLRainbows::IsSpriteSlot(slot)) return 0.0;
    return static_cast<int32_t>(Device().spriteInfo[slot].handles[0]);
}

void DrawLine2D(double x1, double y1, double x2, double y2, double colour) {
    Device().DrawLineSegment(F(x1), F(y1), F(x2), F(y2), U(colour));
}

void SetPixel(double x, double y, double colour) { Device().PutPixel(F(x), F(y), U(colour)); }

void FillBox(double x, double y, double w, double h, double colour) {
    Device().FillRectangle(F(x), F(y), F(w), F(h), U(colour));
}

// Coordinates are converted to integers here, while SetPixel passes floats.
double GetPixel(double x, double y) { return static_cast<double>(Device().ReadPixel(I(x), I(y))); }

void DrawTextAt(const BasicString& text, double x, double y) {
    Device().DrawFontText(gCurrentFont, text.CStr(), F(x), F(y));
}

// The number is turned into text by BasicString and drawn in the current font, like any other
// text.
void DrawNumberAt(double value, double x, double y) { DrawTextAt(BasicString(value), x, y); }

void QueryFontCellSize(double& width, double& height) {
    int32_t w = 0, h = 0;
    Device().GetGlyphSize(gCurrentFont, &w, &h);
    width = w;
    height = h;
}

void QueryScreenSize(double& width, double& height) {
    width = Device().screenWidth;
    height = Device().screenHeight;
}

void SetViewport(double x, double y, double w, double h) { Device().SetDrawArea(I(x), I(y), I(w), I(h)); }

void CreateScreenTarget(double n, double slot, double w, double h) {
    Device().CreateOffscreenTarget(I(n), I(slot), I(w), I(h));
}

void UseScreenTarget(double n) {
    // Any negative number ends the offscreen target in use; zero or more begins target I(n).
    if (n < 0) {
        Device().EndOffscreenTarget();
    } else {
        Device().BeginOffscreenTarget(I(n));
    }
}

void StartPolygon(double texture) { Device().BeginPolygon(I(texture)); }

// Position is passed as integers, and texture coordinates as floats.
void AddPolygonPoint(double x, double y, double u, double v, double colour) {
    Device().AddPolygonVertex(I(x), I(y), F(u), F(v), U(colour));
}

void EndPolygon() { Device().DrawPolygon(); }

void LimitFrameRate(double fps) { Device().SetFrameRate(I(fps)); }

double IsFullScreenMode() { return Device().fullScreenFlag != 0 ? 1.0 : 0.0; }

void SaveScreenToFile(const BasicString& name) { Device().SaveScreenshot(name.CStr()); }

void SaveSpriteToFile(double n, const BasicString& name) { Device().WriteSpriteFile(I(n), name.CStr()); }
