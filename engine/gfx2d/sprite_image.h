// SpriteImage: the one picture type of the 2D layer (sprite slots, virtual screens, font glyphs,
// 3D textures): RGB565 pixels and one flag byte per row in upper memory, where the blitter can
// read them, with a colour key for transparent pixels. Drawn into the back buffer by the
// blitter when no blend level is set, else pixel by pixel through the surface's pixel writer.
// Leans on the screen surface (engine/screen) and DecodedImage.
#pragma once

#include <cstdint>

#include "engine/gfx2d/colour565.h"

struct DecodedImage;

// A rectangle of a decoded image, all edges inclusive.
struct ImageRect {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

// Where a picture stretched between two corners (viewport coordinates) lands: its top-left
// corner, the destination columns skipX .. skipX + columns - 1 and rows skipY .. rowEnd - 1 of
// it inside the viewport, and the 16.16 steps through the source per destination pixel.
struct StretchedArea {
    int32_t left, top;
    int32_t skipX, columns;
    int32_t skipY, rowEnd;
    int64_t stepX, stepY;
};

// The area between two corners clipped to the viewport; false when nothing of it shows.
bool ClipStretchedArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, StretchedArea& area);

class SpriteImage {
public:
    int32_t width = 0;
    int32_t height = 0;
    uint16_t colourKey = kDefaultColourKey565;
    uint8_t hasKeyPixels = 0;
    uint16_t* pixels = nullptr;   // width * height, rows top first, in upper memory
    uint8_t* rowFlags = nullptr;  // height bytes: 1 where a row holds key pixels

    SpriteImage() = default;
    ~SpriteImage() { Free(); }
    SpriteImage(const SpriteImage&) = delete;
    SpriteImage& operator=(const SpriteImage&) = delete;

    // Empties the image and returns its buffers to upper memory.
    void Free();
    // Builds the image from rect of the decoded picture (the whole picture when rect is null);
    // alpha 0 becomes the key, RGB565(colour). rect is clamped to the picture. A rectangle that
    // lies outside the picture, or failed allocation ("Out of memory"), leaves the image empty.
    void LoadFromImage(const DecodedImage& image, uint32_t colour, ImageRect* rect);
    // Frees the image, decodes the file (BMP, else PNG) with the key, builds it; 1 on success.
    int LoadFile(const char* name, int32_t key, ImageRect* rect);

    // Source columns sx0..sx1-1, rows sy0..sy1-1 with its top-left corner at x, y of the viewport.
    void DrawRegion(int32_t x, int32_t y, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1) const;
    // The whole image scaled into the rectangle between two corners (viewport coordinates).
    void DrawStretched(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // The whole image (at most 320 x 240 of it) to the back buffer's top-left corner, no key.
    void BlitToBackBuffer() const;

    // ---- Grabbing, rotation, collision and saving (sprite_slots.cpp, sprite_rotation.cpp,
    // ---- sprite_collision.cpp, image_writing.cpp).
    // Builds the image from the back buffer rectangle between two corners (viewport coordinates);
    // the part outside the viewport becomes key pixels of RGB565(colour).
    void GrabFromScreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    void GrabWholeScreen();
    // A copy turned by angle degrees (counter-clockwise on the screen) into a square image.
    void MakeRotated(float angle, SpriteImage& out) const;
    int CollidesWith(int32_t ax, int32_t ay, const SpriteImage& other, int32_t bx, int32_t by) const;
    // A frame of the image: its top-left corner and size.
    struct FrameRect {
        int32_t x, y, width, height;
    };
    int FrameCollidesWith(int32_t ax, int32_t ay, const FrameRect& frameA, const SpriteImage& other, int32_t bx,
                          int32_t by, const FrameRect& frameB) const;
    int PixelsOverlap(int32_t ax, int32_t ay, const SpriteImage& other, int32_t bx, int32_t by, int32_t left,
                      int32_t right, int32_t top, int32_t bottom) const;
    int SaveBmp(const char* name) const;

    void CopyFrom(const SpriteImage& other);
    void Transpose();
    void MakePlaceholder();
};
