// The PNG front's writing side: 8-bit RGBA files through libpng with write and flush callbacks
// of our own over a PngSource record (its own, not the reader's global one).
#pragma once

#include <png.h>

#include <cstdint>

// Writes width x height pixels of 4 bytes (blue, green, red, alpha; rows top first) as an RGBA
// PNG with a 256-entry palette chunk. 1 on success; 0 (old file untouched) on failure.
int WritePngFile(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
void PngWriteCallback(png_structp png, png_bytep data, size_t length);
void PngFlushCallback(png_structp png);
