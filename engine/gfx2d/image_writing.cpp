// Saving a sprite slot or the screen: RGB565 pixels become 8-bit blue, green, red triples and
// are written as an RGBA PNG (names ending ".png" in any case) or as a standard 24-bit BMP
// (14-byte file header, 40-byte info header, rows bottom first from byte 54). Pixels of the
// transparent colour become fully transparent in a PNG and the default transparent colour in a
// BMP. Every save goes through ReplacingFile, so a failed save keeps the old file.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/gfx2d/png_writer.h"
#include "runtime/file/replacing_file.h"

namespace {

constexpr uint32_t kBmpHeaderBytes = 54;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

uint32_t BmpRowBytes(int32_t width) { return (3u * static_cast<uint32_t>(width) + 3u) & ~3u; }

// The standard header of a bottom-up 24-bit BMP of width x height pixels.
void MakeBmpHeader(uint8_t (&h)[kBmpHeaderBytes], int32_t width, int32_t height) {
    std::memset(h, 0, sizeof h);
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, kBmpHeaderBytes + BmpRowBytes(width) * static_cast<uint32_t>(height));
    Put32(h + 10, kBmpHeaderBytes);
    Put32(h + 14, 40);
    Put32(h + 18, static_cast<uint32_t>(width));
    Put32(h + 22, static_cast<uint32_t>(height));
    Put16(h + 26, 1);
    Put16(h + 28, 24);
    Put32(h + 38, 10000);
    Put32(h + 42, 10000);
}

// Header and rows, bottom row first; fillRow(r, out) writes the 3 x width bytes of picture row
// r (top first). False when a write fell short.
template <typename FillRow>
bool WriteBmp(FILE* file, int32_t width, int32_t height, FillRow fillRow) {
    uint8_t header[kBmpHeaderBytes];
    MakeBmpHeader(header, width, height);
    const uint32_t rowBytes = BmpRowBytes(width);
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * height, 0);
    for (int32_t r = 0; r < height; ++r) fillRow(r, &rows[static_cast<size_t>(height - 1 - r) * rowBytes]);
    return std::fwrite(header, sizeof header, 1, file) == 1 &&
           std::fwrite(rows.data(), rows.size(), 1, file) == 1;
}

void PixelToBgr(uint16_t p, uint8_t* out) {
    out[0] = static_cast<uint8_t>((p & 0x1F) << 3);
    out[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
    out[2] = static_cast<uint8_t>((p >> 11) << 3);
}

// The work buffer of an image: its width x height pixels as blue, green, red triples.
std::vector<uint8_t> ToWorkBuffer(const SpriteImage& image) {
    std::vector<uint8_t> buffer(static_cast<size_t>(image.width) * image.height * 3);
    for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; ++i) {
        PixelToBgr(image.pixels[i], &buffer[i * 3]);
    }
    return buffer;
}

bool EndsInPng(const char* name) {
    const size_t n = std::strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".png") == 0;
}

}  // namespace

uint32_t OpenGLRainbows::GetSaveKeyColour() const { return transparentColour & 0xF8FCF8u; }

int OpenGLRainbows::WriteImageFile(const char* name, const uint8_t* buffer, int32_t width, int32_t height,
                                   int32_t rowLength, int32_t sourceHeight) const {
    if (!buffer || width <= 0 || height <= 0 || width > rowLength || height > sourceHeight) return 0;
    const uint32_t key = GetSaveKeyColour();
    const uint8_t keyBlue = static_cast<uint8_t>(key >> 16), keyGreen = static_cast<uint8_t>(key >> 8),
                  keyRed = static_cast<uint8_t>(key);
    auto isKey = [&](const uint8_t* p) { return p[0] == keyBlue && p[1] == keyGreen && p[2] == keyRed; };
    auto sourceRow = [&](int32_t r) { return buffer + static_cast<size_t>(r) * rowLength * 3; };

    if (EndsInPng(name)) {
        // A taller source (a target's texture) gives its last `height` rows.
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        for (int32_t k = 0; k < height; ++k) {
            const uint8_t* src = sourceRow(k + sourceHeight - height);
            uint8_t* out = &rgba[static_cast<size_t>(k) * width * 4];
            for (int32_t j = 0; j < width; ++j, src += 3, out += 4) {
                if (isKey(src)) {
                    out[0] = 255, out[1] = 0, out[2] = 0, out[3] = 0;
                } else {
                    out[0] = src[0], out[1] = src[1], out[2] = src[2], out[3] = 255;
                }
            }
        }
        return WritePngFile(name, rgba.data(), width, height);
    }

    ReplacingFile out;
    if (!out.Open(name, true)) return 0;
    const bool written = WriteBmp(out.file(), width, height, [&](int32_t r, uint8_t* row) {
        const uint8_t* src = sourceRow(r);
        for (int32_t j = 0; j < width; ++j, src += 3, row += 3) {
            if (isKey(src)) {
                row[0] = 128, row[1] = 0, row[2] = 255;  // the default transparent colour 0x8000FF
            } else {
                row[0] = src[0], row[1] = src[1], row[2] = src[2];
            }
        }
    });
    if (!written) out.MarkFailed();
    return out.Commit() ? 1 : 0;
}

int OpenGLRainbows::WriteSpriteFile(int32_t slot, const char* name) const {
    if (!IsSpriteSlot(slot)) return 0;
    const SpriteImage& image = sprites[slot];
    const SpriteInfo& info = spriteInfo[slot];
    // The recorded texture size is the buffer's shape; it must be the image's own.
    if (!image.pixels || info.textureWidth != image.width || info.textureHeight != image.height) return 0;
    const std::vector<uint8_t> buffer = ToWorkBuffer(image);
    return WriteImageFile(name, buffer.data(), info.imageWidth, info.imageHeight, info.textureWidth,
                          info.textureHeight);
}

int OpenGLRainbows::SaveScreenshot(const char* name) const {
    SpriteImage grab;
    grab.GrabFromScreen(0, 0, screenWidth, screenHeight, transparentColour);
    if (!grab.pixels) return 0;
    const std::vector<uint8_t> buffer = ToWorkBuffer(grab);
    return WriteImageFile(name, buffer.data(), grab.width, grab.height, grab.width, grab.height);
}

int SpriteImage::SaveBmp(const char* name) const {
    if (!pixels) return 0;
    ReplacingFile out;
    if (!out.Open(name, true)) {
        std::printf("can't open out file %s\n", name);
        return 0;
    }
    const bool written = WriteBmp(out.file(), width, height, [&](int32_t r, uint8_t* row) {
        const uint16_t* src = pixels + static_cast<size_t>(r) * width;
        for (int32_t j = 0; j < width; ++j, row += 3) PixelToBgr(src[j], row);
    });
    if (!written) out.MarkFailed();
    return out.Commit() ? 1 : 0;
}
