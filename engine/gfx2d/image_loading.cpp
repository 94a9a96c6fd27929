// Loading image files into sprite slots and virtual screens of the 2D device: decode (BMP, else
// PNG) with the key, then build the slot's image and record its sizes. Numbers outside the
// device's ranges load nothing.
#include <cstdint>
#include <cstdio>

#include "engine/gfx2d/decoded_image.h"
#include "engine/gfx2d/opengl_rainbows.h"

namespace {

// SpriteInfo keeps sizes in 16 bits: a larger side would wrap and the slot would never draw.
bool FitsSpriteInfo(const DecodedImage& image) { return image.width <= INT16_MAX && image.height <= INT16_MAX; }

}  // namespace

void PrintSpriteLoadFailure(const char* name) { std::printf("LOADSPRITE: failed to open file: %s\n", name); }

int OpenGLRainbows::LoadSpriteFile(int32_t slot, const char* name, int32_t key) {
    if (slot < 0 || slot >= kSpriteSlots) return 0;
    FreeSprite(slot);
    DecodedImage image;
    if (!DecodeImageFile(image, name, key) || image.width == 0 || image.height == 0) return 0;
    if (!FitsSpriteInfo(image)) {
        PrintSpriteLoadFailure(name);
        return 0;
    }
    sprites[slot].LoadFromImage(image, static_cast<uint32_t>(key), nullptr);
    SpriteInfo& info = spriteInfo[slot];
    info.textureWidth = info.imageWidth = static_cast<int16_t>(image.width);
    info.textureHeight = info.imageHeight = static_cast<int16_t>(image.height);
    return 1;
}

int OpenGLRainbows::LoadVirtualScreen(int32_t n, const char* name) {
    if (n < 0 || n >= kVirtualScreens) return 0;
    DecodedImage image;
    if (!DecodeImageFile(image, name, kNoColourKey) || image.width == 0 || image.height == 0) return 0;
    virtualScreens[n].LoadFromImage(image, 0xFFFFFFFFu, nullptr);
    return 1;
}
