// Textured and coloured polygons and animation frames drawn as textured quads, all through the
// render front end in the 2D state that the draw-area setter loads (pixels, y downward,
// counter-clockwise on the screen). Texture coordinates are relative to the slot's texture
// size, v running from the bottom edge (0) to the top (1).
#include <algorithm>
#include <cmath>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/polygon_state.h"
#include "engine/gfx2d/sprite_frames.h"
#include "render/fx.h"

int32_t gPolygonTexture = -1;
GrowArray<PolygonVertex> gPolygonVertices(128, 512);

void OpenGLRainbows::SetPolygonTexture(int32_t slot, int32_t, int32_t) {
    gPolygonTexture = slot;
    if (!IsSpriteSlot(slot)) {
        // Negative numbers mean no texture; numbers past the slots bind nothing either.
        gPolygonTexture = -1;
        FxBindTexture(nullptr, 0, 0);
        return;
    }
    const SpriteImage& image = sprites[slot];
    FxBindTexture(image.pixels, image.width, image.height);
    FxSetColorKey(image.colourKey, image.hasKeyPixels);
}

void OpenGLRainbows::BeginPolygon(int32_t slot) {
    SetPolygonTexture(slot);
    gPolygonVertices.Reserve(8);
    gPolygonVertices.Clear();
}

void OpenGLRainbows::AddPolygonVertex(int32_t x, int32_t y, float u, float v, uint32_t colour) {
    PolygonVertex vertex;
    vertex.x = static_cast<float>(x);
    vertex.y = static_cast<float>(y);
    vertex.u = u;
    vertex.v = v;
    if (gPolygonTexture >= 0) {
        const SpriteInfo& info = spriteInfo[gPolygonTexture];
        // A slot without a texture size (empty) leaves the coordinates unscaled.
        if (info.textureWidth > 0) vertex.u = u / info.textureWidth;
        if (info.textureHeight > 0) vertex.v = (info.imageHeight - v) / info.textureHeight;
    }
    vertex.red = static_cast<float>(colour & 0xFF) / 255.0f;
    vertex.green = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    vertex.blue = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    vertex.alpha = colour == transparentColour ? 0.0f : blendFactor;
    // The storage doubles as it fills, so a polygon of many points costs linear time in all;
    // when the doubled storage cannot be had, the room needed or the list's own failure.
    const int64_t needed = int64_t{gPolygonVertices.Count()} + 1;
    if (needed >= gPolygonVertices.Capacity() &&
        !gPolygonVertices.TryReserve(std::max(needed, int64_t{gPolygonVertices.Capacity()} * 2))) {
        gPolygonVertices.Reserve(needed);
    }
    gPolygonVertices.Append(vertex);
}

void OpenGLRainbows::DrawPolygon() {
    // A polygon without points draws nothing (and the list may not have storage yet).
    if (gPolygonVertices.Count() == 0) return;
    FxDrawArrays(kFxTriangleFan, gPolygonVertices.Count(), &gPolygonVertices.Data()->x, 0, 0,
                 gPolygonTexture >= 0 ? 1 : 0, 1, 1);
}

namespace {

struct QuadCorner {
    float x, y, u, v;
};

// Texture coordinates of a frame: left and right u, bottom and top v. False when the slot has
// no frame to draw.
struct FrameCoords {
    float ul, ur, vb, vt;
};

bool FrameTexCoords(const SpriteInfo& info, int32_t frame, FrameCoords* c) {
    int32_t fx = 0, fy = 0;
    if (!FrameCorner(info, frame, &fx, &fy) || info.textureWidth <= 0 || info.textureHeight <= 0) return false;
    const float tw = info.textureWidth, th = info.textureHeight;
    c->ul = static_cast<float>(fx) / tw;
    c->ur = c->ul + static_cast<float>(info.frameWidth) / tw;
    c->vb = static_cast<float>(info.imageHeight - (fy + info.frameHeight)) / th;
    c->vt = c->vb + static_cast<float>(info.frameHeight) / th;
    return true;
}

void DrawQuad(const QuadCorner (&q)[4]) { FxDrawArrays(kFxTriangleFan, 4, &q[0].x, 0, 0, 1, 0, 0); }

}  // namespace

void OpenGLRainbows::DrawSpriteFrameRotatedScaled(int32_t slot, int32_t frame, float x, float y, float angle,
                                                  float zoom) {
    if (!IsSpriteSlot(slot)) return;
    const SpriteInfo& info = spriteInfo[slot];
    FrameCoords t;
    if (!FrameTexCoords(info, frame, &t)) return;
    SetPolygonTexture(slot);
    const float hw = info.frameWidth * zoom * 0.5f, hh = info.frameHeight * zoom * 0.5f;
    const float cx = static_cast<float>(info.frameWidth / 2) + x, cy = static_cast<float>(info.frameHeight / 2) + y;
    const float r = angle * 0.017453292f;
    const float c = std::cos(r), s = std::sin(r);
    const QuadCorner q[4] = {
        {std::ceil(cx - hw * c - hh * s), std::ceil(cy - hh * c + hw * s), t.ul, t.vt},
        {std::ceil(cx - hw * c + hh * s), std::ceil(cy + hh * c + hw * s), t.ul, t.vb},
        {std::ceil(cx + hw * c + hh * s), std::ceil(cy + hh * c - hw * s), t.ur, t.vb},
        {std::ceil(cx + hw * c - hh * s), std::ceil(cy - hh * c - hw * s), t.ur, t.vt},
    };
    DrawQuad(q);
}

void OpenGLRainbows::DrawSpriteFrameToRect(int32_t slot, int32_t frame, float x, float y, float width,
                                           float height) {
    if (!IsSpriteSlot(slot)) return;
    const SpriteInfo& info = spriteInfo[slot];
    FrameCoords t;
    if (!FrameTexCoords(info, frame, &t)) return;
    SetPolygonTexture(slot);
    const float x0 = std::ceil(x), y0 = std::ceil(y);
    const float x1 = x0 + std::ceil(width) + 0.1f, y1 = y0 + std::ceil(height) + 0.1f;
    const QuadCorner q[4] = {{x0, y0, t.ul, t.vt}, {x0, y1, t.ul, t.vb}, {x1, y1, t.ur, t.vb}, {x1, y0, t.ur, t.vt}};
    DrawQuad(q);
}
