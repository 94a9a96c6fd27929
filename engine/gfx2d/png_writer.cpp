// WritePngFile and its callbacks (png_writer.h). libpng reports errors by longjmp, so the part
// that runs under setjmp holds no object with a destructor; the file, rows and palette are
// owned by the caller around it. The library's own version string is passed at creation.
#include "engine/gfx2d/png_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/gfx2d/png_reader.h"
#include "runtime/file/replacing_file.h"

namespace {

// Header, palette and rows; false when the library raised an error.
bool WriteBody(png_structp png, png_infop info, png_colorp palette, png_bytepp rows, int32_t width,
               int32_t height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    png_set_packing(png);
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

void PngWriteCallback(png_structp png, png_bytep data, size_t length) {
    PngSource* target = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length == 0 || !target || !target->file) return;
    if (std::fwrite(data, length, 1, target->file) != 1) png_error(png, "write failed");
    target->position += static_cast<uint32_t>(length);
}

void PngFlushCallback(png_structp) {}

int WritePngFile(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    ReplacingFile out;
    if (!out.Open(name, false)) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, DropPngError, DropPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        out.MarkFailed();
        out.Commit();  // reports the failure and removes the temporary file
        return 0;
    }
    PngSource target{out.file(), 0, 0};
    png_set_write_fn(png, &target, PngWriteCallback, PngFlushCallback);
    // The palette carries no meaning for an RGBA image; its entries are written as zeros.
    png_colorp palette = static_cast<png_colorp>(png_malloc_warn(png, 1024));
    if (!palette) {
        png_destroy_write_struct(&png, &info);
        out.MarkFailed();
        out.Commit();
        return 0;
    }
    std::memset(palette, 0, 1024);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t i = 0; i < height; ++i) {
        rows[i] = const_cast<png_bytep>(pixels) + static_cast<size_t>(i) * width * 4;
    }
    const bool written = WriteBody(png, info, palette, rows.data(), width, height);
    png_free(png, palette);
    png_destroy_write_struct(&png, &info);
    if (!written) out.MarkFailed();
    return out.Commit() ? 1 : 0;
}
