// DecodedImage's buffer rules: exact growth, never shrinking, emptied on failure; the colour key.
#include "engine/gfx2d/decoded_image.h"

#include <cstring>
#include <new>

DecodedImage::~DecodedImage() { Release(); }

// The decoders call this on every failure, which is why a failed decode leaves the image empty.
void DecodedImage::Release() {
    delete[] pixels;
    pixels = nullptr;
    width = height = capacity = 0;
}

bool DecodedImage::Resize(int32_t w, int32_t h) {
    // With at most 16M pixels, needed is at most 64 MB, so w * h * 4 fits in int32_t.
    if (w < 0 || h < 0 || static_cast<int64_t>(w) * h > kMaxDecodedPixels) return false;
    const int32_t needed = w * h * 4;  // at most 64 MB by the check above
    if (capacity < needed) {
        delete[] pixels;
        // With nothrow, a failed allocation returns false with the image emptied instead of
        // throwing.
        pixels = new (std::nothrow) uint8_t[needed];
        capacity = pixels ? needed : 0;
        if (!pixels) {
            width = height = 0;
            return false;
        }
    }
    width = w;
    height = h;
    // Zeroing means any pixel a decoder does not write stays 0, 0, 0, 0.
    if (needed > 0) std::memset(pixels, 0, needed);
    return true;
}

void DecodedImage::ApplyColourKey(int32_t key) {
    // kNoColourKey (-1) becomes 0xFFFFFFFF, which no 24-bit colour equals, so no pixel is keyed.
    // Alpha is left out of the comparison.
    const uint32_t wanted = static_cast<uint32_t>(key);
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const uint32_t colour = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        if (colour == wanted) std::memset(p, 0, 4);
    }
}

int DecodeImageFile(DecodedImage& image, const char* name, int32_t key) {
    // PNG is tried only when the BMP decode returns 0, and that failure has already emptied the
    // image.
    return image.DecodeBmpFile(name, key) || image.DecodePngFile(name, key);
}
