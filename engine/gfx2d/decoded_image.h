// DecodedImage: an RGBA picture (8 bits a channel, rows top first) read from a BMP or PNG file
// before it becomes a SpriteImage, and the built-in font sheet. The decoders live in
// bmp_decoder.cpp and png_reader.cpp; this file holds the record and its buffer rules.
#pragma once

#include <cstdint>
#include <cstdio>

// The largest picture a decoder accepts: what upper memory (32 MB of 16-bit pixels) could ever
// hold as a sprite. Larger headers are refused before anything is allocated.
constexpr int64_t kMaxDecodedPixels = 16 * 1024 * 1024;

// Colour key argument of the decoders: -1 means none, else red | green << 8 | blue << 16.
constexpr int32_t kNoColourKey = -1;

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;  // width * height * 4 bytes: red, green, blue, alpha
    int32_t capacity = 0;       // bytes of the buffer

    DecodedImage() = default;
    ~DecodedImage();
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;

    // 1 when the file was decoded, else 0 with the image emptied.
    int DecodeBmpFile(const char* name, int32_t key);
    int DecodePngFile(const char* name, int32_t key);
    // The BMP decoder on an open stream positioned at the signature (the file decoder's body).
    int DecodeBmpStream(FILE* file, int32_t key);
    // The PNG decoder on an open stream, which it closes; name is for its messages.
    int DecodePngStream(FILE* file, const char* name, int32_t key);

    // Fills the image with the 128 x 64 sheet of the built-in font.
    void MakeBuiltinFontSheet();

    // Sizes the picture to w x h and clears it; grows the buffer (exactly) only when it is too
    // small, never shrinks it. False when the size is refused or the allocation fails.
    bool Resize(int32_t w, int32_t h);
    // Empties the image: sizes and capacity 0, buffer released.
    void Release();
    // Every pixel whose red | green << 8 | blue << 16 equals key becomes 0, 0, 0, 0.
    void ApplyColourKey(int32_t key);

    uint8_t* PixelAt(int32_t x, int32_t y) { return pixels + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* PixelAt(int32_t x, int32_t y) const {
        return pixels + (static_cast<size_t>(y) * width + x) * 4;
    }
};

// Decodes a file into image: BMP first, PNG when that fails, both with the key. What every
// loader of the 2D layer does.
int DecodeImageFile(DecodedImage& image, const char* name, int32_t key);
