// The BMP decoder: 12- and 40-byte info headers, 8 bits with a palette, 24 and 32 bits,
// bottom-up or (negative height) top-down, uncompressed or with the plain BGR bit fields.
// The file is outside input: every size is checked against the bytes the file really holds
// before anything is allocated. Leans on image_file_open.h for the case-insensitive open.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/gfx2d/decoded_image.h"
#include "engine/gfx2d/image_file_open.h"

namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr size_t kMaxPaletteBytes = 256 * 4;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Reads little-endian fields one by one, remembering a short read.
class FieldReader {
public:
    explicit FieldReader(FILE* file) : file_(file) {}
    bool ok() const { return ok_; }
    uint32_t U8() { return Read(1); }
    uint32_t U16() { return Read(2); }
    uint32_t U32() { return Read(4); }
    int32_t I32() { return static_cast<int32_t>(Read(4)); }

private:
    uint32_t Read(int size) {
        uint8_t bytes[4] = {0, 0, 0, 0};
        if (!ok_ || std::fread(bytes, 1, size, file_) != static_cast<size_t>(size)) {
            ok_ = false;
            return 0;
        }
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    }
    FILE* file_;
    bool ok_ = true;
};

// Bytes from the current position to the end of the stream, or -1 when it cannot be measured.
int64_t RemainingBytes(FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) return -1;
    return static_cast<int64_t>(end) - here;
}

struct BmpHeader {
    uint32_t dataOffset = 0;
    uint32_t infoSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // negative: rows stored top first
    uint32_t bitCount = 0;
    uint32_t compression = kCompressionNone;
};

bool ReadHeader(FILE* file, BmpHeader& h) {
    FieldReader in(file);
    const uint32_t b = in.U8();
    const uint32_t m = in.U8();
    in.U32();  // file size
    in.U16();  // reserved
    in.U16();
    h.dataOffset = in.U32();
    h.infoSize = in.U32();
    if (!in.ok() || b != 'B' || m != 'M') return false;
    if (h.infoSize == 12) {
        h.width = in.U16();
        h.height = in.U16();
        in.U16();  // planes
        h.bitCount = in.U16();
    } else if (h.infoSize == 40) {
        h.width = in.I32();
        h.height = in.I32();
        in.U16();  // planes
        h.bitCount = in.U16();
        h.compression = in.U32();
        for (int i = 0; i < 5; ++i) in.U32();  // image size, resolution, colours used, important
    } else {
        return false;
    }
    return in.ok();
}

uint32_t LittleEndian32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Uncompressed files, and 32-bit files whose bit fields are the layout read here anyway
// (blue in byte 0, green in byte 1, red in byte 2). RLE and every other coding are refused.
bool CompressionReadable(const BmpHeader& h, const uint8_t* palette, size_t paletteBytes) {
    if (h.compression == kCompressionNone) return true;
    if (h.compression != kCompressionBitFields || h.bitCount != 32 || paletteBytes < 12) return false;
    return LittleEndian32(palette) == 0x00FF0000 && LittleEndian32(palette + 4) == 0x0000FF00 &&
           LittleEndian32(palette + 8) == 0x000000FF;
}

}  // namespace

int DecodedImage::DecodeBmpFile(const char* name, int32_t key) {
    std::unique_ptr<FILE, FileCloser> file(OpenBmpForReading(name));
    if (!file) {
        Release();
        return 0;
    }
    return DecodeBmpStream(file.get(), key);
}

int DecodedImage::DecodeBmpStream(FILE* file, int32_t key) {
    BmpHeader h;
    if (!ReadHeader(file, h) || (h.bitCount != 8 && h.bitCount != 24 && h.bitCount != 32)) {
        Release();
        return 0;
    }
    int64_t remaining = RemainingBytes(file);

    // The palette (or, for bit fields, the masks) lies between the header and the rows; the
    // rows follow it directly. Only its first 256 entries can ever be indexed.
    int64_t paletteBytes = 0;
    if (static_cast<int64_t>(h.dataOffset) - 14 > 40) {
        paletteBytes = h.infoSize == 12 ? (int64_t{3} << h.bitCount) : static_cast<int64_t>(h.dataOffset) - 54;
    }
    if (remaining < 0 || paletteBytes > remaining) {
        Release();
        return 0;
    }
    uint8_t palette[kMaxPaletteBytes] = {};
    const size_t keptPalette = static_cast<size_t>(std::min<int64_t>(paletteBytes, kMaxPaletteBytes));
    if (std::fread(palette, 1, keptPalette, file) != keptPalette ||
        std::fseek(file, static_cast<long>(paletteBytes - keptPalette), SEEK_CUR) != 0) {
        Release();
        return 0;
    }
    remaining -= paletteBytes;
    const size_t entrySize = h.infoSize == 12 ? 3 : 4;
    const size_t paletteEntries = keptPalette / entrySize;

    const bool topDown = h.height < 0;
    const int64_t fileWidth = h.width;
    const int64_t fileHeight = topDown ? -h.height : h.height;
    if (!CompressionReadable(h, palette, keptPalette) || fileWidth <= 0 || fileHeight <= 0 ||
        fileWidth * fileHeight > kMaxDecodedPixels) {
        Release();
        return 0;
    }
    const int64_t bytesPerPixel = h.bitCount / 8;
    const int64_t rowLength = (bytesPerPixel * fileWidth + 3) & ~int64_t{3};
    if (rowLength * fileHeight > remaining) {
        Release();
        return 0;
    }
    std::vector<uint8_t> rows(static_cast<size_t>(rowLength * fileHeight));
    if (std::fread(rows.data(), 1, rows.size(), file) != rows.size() ||
        !Resize(static_cast<int32_t>(fileWidth), static_cast<int32_t>(fileHeight))) {
        Release();
        return 0;
    }

    for (int32_t i = 0; i < this->height; ++i) {
        const int64_t stored = topDown ? i : fileHeight - 1 - i;
        const uint8_t* src = rows.data() + stored * rowLength;
        uint8_t* out = PixelAt(0, i);
        for (int32_t j = 0; j < this->width; ++j, out += 4) {
            if (h.bitCount == 8) {
                const size_t index = src[j];
                if (index < paletteEntries) {  // an index past the palette reads black
                    const uint8_t* entry = palette + index * entrySize;
                    out[0] = entry[2];
                    out[1] = entry[1];
                    out[2] = entry[0];
                }
            } else {
                const uint8_t* p = src + j * bytesPerPixel;
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            }
            out[3] = 255;
        }
    }
    ApplyColourKey(key);
    return 1;
}
