// Test files for the image readers: BMP bytes laid out field by field, PNG files written
// through libpng, and a private temporary folder to put them in.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace imagetest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A BMP file: header fields as given, then palette bytes, then the stored rows as given.
struct BmpSpec {
    uint32_t infoSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint32_t bitCount = 24;
    uint32_t compression = 0;
    Bytes palette;  // raw bytes between the header and the rows
    Bytes rows;     // raw stored rows (with their padding)
    int64_t dataOffset = -1;  // -1: 14 + infoSize + palette size
};

inline Bytes MakeBmp(const BmpSpec& s) {
    Bytes b = {'B', 'M'};
    const uint32_t offset = s.dataOffset >= 0 ? static_cast<uint32_t>(s.dataOffset)
                                              : 14 + s.infoSize + static_cast<uint32_t>(s.palette.size());
    Put32(b, offset + static_cast<uint32_t>(s.rows.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, s.infoSize);
    if (s.infoSize == 12) {
        Put16(b, s.width);
        Put16(b, s.height);
        Put16(b, 1);
        Put16(b, s.bitCount);
    } else {
        Put32(b, s.width);
        Put32(b, s.height);
        Put16(b, 1);
        Put16(b, s.bitCount);
        Put32(b, s.compression);
        for (int i = 0; i < 5; ++i) Put32(b, 0);
    }
    b.insert(b.end(), s.palette.begin(), s.palette.end());
    b.insert(b.end(), s.rows.begin(), s.rows.end());
    return b;
}

// A folder of its own under the system's temporary folder, removed with its files.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/quorbel-imagetest-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~TempFolder() {
        for (const std::string& f : files_) std::remove(f.c_str());
        rmdir(path_.c_str());
    }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string full = path_ + "/" + name;
        FILE* f = std::fopen(full.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        files_.push_back(full);
        return full;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// A PNG in memory: colour type and bit depth as libpng takes them, rows packed as PNG stores
// them; optional palette and tRNS.
struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    Bytes rows;                  // height rows of the file's own row size
    std::vector<png_color> palette;
    Bytes trns;                  // palette alphas
    int interlace = PNG_INTERLACE_NONE;
};

inline void AppendToBytes(png_structp png, png_bytep data, size_t length) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
inline void FlushNothing(png_structp) {}

inline Bytes MakePng(const PngSpec& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToBytes, FlushNothing);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType, s.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = s.rows.size() / s.height;
    const int passes = png_set_interlace_handling(png);  // 7 for an interlaced file, else 1
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < s.height; ++y) png_write_row(png, s.rows.data() + y * rowBytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace imagetest
