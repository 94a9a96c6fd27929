// Shown frames as files and checksums: the CRC-32 (zlib's) of a 320 x 240 RGB565 frame's bytes,
// and a PNG of it (8-bit RGB through libpng), used by snapshots and the F12 screenshot.
#pragma once

#include <cstdint>
#include <string>

namespace vgp2x {

uint32_t FrameCrc(const uint16_t* frame);

// Writes frame as an 8-bit RGB PNG through the replacing save, so an old file at path stays whole
// until the new one is complete; false (with *error) when the file cannot be written.
bool WriteFramePng(const uint16_t* frame, const std::string& path, std::string* error = nullptr);

// RGB565 to 8-bit channels, the low bits filled from the high ones so white stays 255.
inline void Rgb565To888(uint16_t p, uint8_t* rgb) {
    const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    rgb[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    rgb[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

}  // namespace vgp2x
