// Reading what the image readers produced, for their tests: one pixel as RGBA, and a decode of
// file bytes written to a temporary file first. Leans on image_file_builder.h.
#pragma once

#include <array>
#include <cstdint>

#include "engine/gfx2d/decoded_image.h"
#include "image_file_builder.h"

namespace imagetest {

using Rgba = std::array<uint8_t, 4>;

inline Rgba PixelOf(const DecodedImage& image, int x, int y) {
    const uint8_t* p = image.PixelAt(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// One of DecodedImage's file readers (DecodeBmpFile, DecodePngFile).
using FileReader = int (DecodedImage::*)(const char* name, int32_t key);

// Writes the bytes as `name` in a temporary folder and reads them back with `read`.
inline int DecodeFileBytes(DecodedImage& image, FileReader read, const char* name, const Bytes& bytes,
                           int32_t key) {
    TempFolder folder;
    return (image.*read)(folder.Write(name, bytes).c_str(), key);
}

}  // namespace imagetest
