// The PNG front (reading) and DecodedImage::DecodePngFile. libpng reports errors by longjmp to
// the jump buffer set here, so the functions that call setjmp keep no objects with destructors.
// The library's own version string is passed when the read structure is created (it refuses
// any other). Leans on libpng 1.6 and image_file_open.h.
#include "engine/gfx2d/png_reader.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/gfx2d/decoded_image.h"
#include "engine/gfx2d/image_file_open.h"

namespace {

constexpr png_alloc_size_t kMaxPngChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 kMaxPngAncillaryChunks = 1000;
// Every ancillary chunk the library knows except tRNS (which the expansion needs), five bytes a
// name with its terminator, as the library takes the list.
constexpr png_byte kUnreadChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                     "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

PngSource* gPngSource = nullptr;
png_structp gPngRead = nullptr;
png_infop gPngInfo = nullptr;

// libpng's header read and transformations; false when the library raised an error.
bool ReadHeaderAndTransforms() {
    if (setjmp(png_jmpbuf(gPngRead))) return false;
    png_read_info(gPngRead, gPngInfo);
    const png_byte colourType = png_get_color_type(gPngRead, gPngInfo);
    const png_byte depth = png_get_bit_depth(gPngRead, gPngInfo);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(gPngRead);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(gPngRead);
    if (png_get_valid(gPngRead, gPngInfo, PNG_INFO_tRNS)) png_set_expand(gPngRead);
    if (depth == 16) png_set_strip_16(gPngRead);
    if (depth < 8) png_set_packing(gPngRead);
    png_read_update_info(gPngRead, gPngInfo);
    return true;
}

bool ReadImage(uint8_t** rows) {
    if (setjmp(png_jmpbuf(gPngRead))) return false;
    png_read_image(gPngRead, rows);
    return true;
}

}  // namespace

[[noreturn]] void DropPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void DropPngWarning(png_structp, png_const_charp) {}

void PngReadCallback(png_structp png, png_bytep buffer, size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length == 0 || !source) return;
    const bool inFile = length <= source->size - source->position;
    source->position += static_cast<uint32_t>(inFile ? length : 0);
    if (!inFile || !source->file || std::fread(buffer, length, 1, source->file) != 1) {
        png_error(png, "PNG file ends early");  // a short read must not leave garbage rows
    }
}

void ClosePngFile() {
    if (gPngRead) png_destroy_read_struct(&gPngRead, gPngInfo ? &gPngInfo : nullptr, nullptr);
    gPngRead = nullptr;
    gPngInfo = nullptr;
    if (gPngSource) {
        if (gPngSource->file) std::fclose(gPngSource->file);
        delete gPngSource;
        gPngSource = nullptr;
    }
}

int OpenPngFile(const char* name, int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* channels) {
    ClosePngFile();
    FILE* file = OpenPngForReading(name);
    if (!file) return 0;
    return OpenPngStream(file, name, width, height, rowBytes, channels);
}

int OpenPngStream(FILE* file, const char* name, int32_t* width, int32_t* height, int32_t* rowBytes,
                  int32_t* channels) {
    ClosePngFile();
    gPngSource = new PngSource{file, 0, 0};
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || size > 0x7FFFFFFF || std::fseek(file, 0, SEEK_SET) != 0) {
        ClosePngFile();
        return 0;
    }
    gPngSource->size = static_cast<uint32_t>(size);

    gPngRead = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, DropPngError, DropPngWarning);
    if (gPngRead) gPngInfo = png_create_info_struct(gPngRead);
    if (!gPngRead || !gPngInfo) {
        ClosePngFile();
        return 0;
    }
    png_set_read_fn(gPngRead, gPngSource, PngReadCallback);
    // Outside input: a chunk may not make the library allocate what its length claims. The
    // ancillary chunks that nothing here reads are skipped unread (the library would otherwise
    // allocate a buffer of the claimed length for them, even past the end of the file).
    png_set_chunk_malloc_max(gPngRead, kMaxPngChunkBytes);
    png_set_chunk_cache_max(gPngRead, kMaxPngAncillaryChunks);
    png_set_keep_unknown_chunks(gPngRead, PNG_HANDLE_CHUNK_NEVER, kUnreadChunks,
                                static_cast<int>(sizeof kUnreadChunks / 5));
    if (!ReadHeaderAndTransforms()) {
        ClosePngFile();
        return 0;
    }
    const int depth = png_get_bit_depth(gPngRead, gPngInfo);
    const int colourType = png_get_color_type(gPngRead, gPngInfo);
    const int count = png_get_channels(gPngRead, gPngInfo);
    const png_uint_32 w = png_get_image_width(gPngRead, gPngInfo);
    const png_uint_32 h = png_get_image_height(gPngRead, gPngInfo);
    int result = 0;
    if (count != 1 && count != 3 && count != 4) {
        // refused without a message
    } else if (depth != 8) {
        std::printf("File %s has bit depth %d.\n", name, depth);
        std::puts("Only bit depth of 8 is supported.");
    } else if (colourType != PNG_COLOR_TYPE_GRAY && colourType != PNG_COLOR_TYPE_RGB &&
               colourType != PNG_COLOR_TYPE_RGBA) {
        std::printf("File %s has unsupported color type.\n", name);
        std::puts("Types GRAY, RGB and RGB_ALPHA are supported.");
    } else if (h != 0 && w != 0 && static_cast<int64_t>(w) * h <= kMaxDecodedPixels) {
        *width = static_cast<int32_t>(w);
        *height = static_cast<int32_t>(h);
        *rowBytes = static_cast<int32_t>(png_get_rowbytes(gPngRead, gPngInfo));
        *channels = count;
        result = 1;
    }
    if (!result) ClosePngFile();
    return result;
}

int ReadPngRows(uint8_t* buffer, uint8_t** rows) {
    if (!gPngRead) return 0;
    const size_t rowBytes = png_get_rowbytes(gPngRead, gPngInfo);
    const png_uint_32 height = png_get_image_height(gPngRead, gPngInfo);
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = buffer + i * rowBytes;
    return ReadImage(rows) ? 1 : 0;
}

int DecodedImage::DecodePngFile(const char* name, int32_t key) {
    ClosePngFile();
    FILE* file = OpenPngForReading(name);
    if (!file) {
        Release();
        return 0;
    }
    return DecodePngStream(file, name, key);
}

int DecodedImage::DecodePngStream(FILE* file, const char* name, int32_t key) {
    int32_t w = 0, h = 0, rowBytes = 0, channels = 0;
    if (!OpenPngStream(file, name, &w, &h, &rowBytes, &channels)) {
        Release();
        return 0;
    }
    const size_t bufferBytes = static_cast<size_t>(rowBytes) * h + 72;
    uint8_t** rows = new (std::nothrow) uint8_t*[h];
    uint8_t* buffer = new (std::nothrow) uint8_t[bufferBytes];
    const bool ok = rows && buffer && rowBytes >= w * channels && ReadPngRows(buffer, rows) && Resize(w, h);
    if (ok) {
        const uint32_t wanted = static_cast<uint32_t>(key);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* src = rows[y];
            uint8_t* out = PixelAt(0, y);
            for (int32_t x = 0; x < w; ++x, src += channels, out += 4) {
                if (channels == 4) {
                    std::memcpy(out, src, 4);
                } else if (channels == 3) {
                    const uint32_t colour = src[0] | (src[1] << 8) | (static_cast<uint32_t>(src[2]) << 16);
                    if (key != kNoColourKey && colour == wanted) continue;  // stays 0, 0, 0, 0
                    out[0] = src[0];
                    out[1] = src[1];
                    out[2] = src[2];
                    out[3] = 255;
                } else {
                    out[0] = out[1] = out[2] = src[0];
                    out[3] = 255;
                }
            }
        }
    }
    delete[] rows;
    delete[] buffer;
    ClosePngFile();
    if (!ok) Release();
    return ok ? 1 : 0;
}
