// Off-screen render targets. A target has no buffer of its own: between begin and end the 2D
// layer draws into the top-left corner of the back buffer, whose earlier contents wait in the
// scratch slot 65503; the end grabs the drawn corner into the target's slot and puts the saved
// corner back. The frame end closes an open target.
#include <new>

#include "engine/gfx2d/decoded_image.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "platform/host/integer_convert.h"

namespace {

bool IsTarget(int32_t n) { return n >= 0 && n < OpenGLRainbows::kOffscreenTargets; }

// The power of two at least n, and at least 2 (texture sizes of a target's slot).
int32_t TextureSizeFor(int32_t n) {
    int32_t t = 2;
    while (t < n && t < (1 << 14)) t <<= 1;
    return t;
}

}  // namespace

void OpenGLRainbows::CreateOffscreenTarget(int32_t target, int32_t slot, int32_t width, int32_t height) {
    if (!IsTarget(target) || !IsSpriteSlot(slot)) return;
    const int32_t tw = TextureSizeFor(width), th = TextureSizeFor(height);
    FreeSprite(slot);
    DecodedImage blank;  // all bytes 0: alpha 0 everywhere, so every pixel becomes the key
    if (blank.Resize(tw, th)) sprites[slot].LoadFromImage(blank, transparentColour, nullptr);
    offscreenTargets[target].spriteSlot = slot;
    SpriteInfo& info = spriteInfo[slot];
    info.imageWidth = ToInt16Wrap(width);
    info.imageHeight = ToInt16Wrap(height);
    info.textureWidth = ToInt16Wrap(tw);
    info.textureHeight = ToInt16Wrap(th);
}

void OpenGLRainbows::BeginOffscreenTarget(int32_t target) {
    if (!IsTarget(target)) return;
    if (currentTarget >= 0) EndOffscreenTarget();
    currentTarget = target;
    const int32_t slot = offscreenTargets[target].spriteSlot;
    const int32_t w = spriteInfo[slot].imageWidth, h = spriteInfo[slot].imageHeight;
    SetDrawArea(0, 0, w, h);
    CopyScreenToSprite(kScratchSlot, 0, 0, w, h);
    FillRectangle(0, 0, static_cast<float>(w), static_cast<float>(h), transparentColour);
    DrawSprite(slot, 0, 0);
}

void OpenGLRainbows::EndOffscreenTarget() {
    if (currentTarget >= 0) {
        const int32_t slot = offscreenTargets[currentTarget].spriteSlot;
        const SpriteInfo& info = spriteInfo[slot];
        CopyScreenToSprite(slot, 0, 0, info.imageWidth, info.imageHeight);
        FillRectangle(0, 0, info.textureWidth, info.textureHeight, 0);
        DrawSprite(kScratchSlot, 0, 0);
    }
    SetDrawArea(0, 0, 0, 0);
    currentTarget = -1;
}
