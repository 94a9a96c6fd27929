// CRC and PNG writing of shown frames (see frame_image.h); leans on zlib, libpng and the
// replacing save.
#include "platform/vgp2x/frame_image.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "platform/vgp2x/device_log.h"
#include "platform/vgp2x/hardware.h"
#include "platform/host/atomic_replace.h"

namespace vgp2x {
namespace {

// Why a file could not be made at `path`, as far as its folder tells: the most common mistake is
// a snapshot folder that does not exist. Paths shown as the log echoes every outside value.
// libpng's own lines are dropped: a failed snapshot is told by the device's line alone.
[[noreturn]] void DropPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void DropPngWarning(png_structp, png_const_charp) {}

std::string CannotBeWritten(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string reason;
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        reason = " (" + Echoed(folder) + ": " + std::strerror(errno) + ")";
    } else if (!S_ISDIR(info.st_mode)) {
        reason = " (" + Echoed(folder) + " is not a folder)";
    } else if (access(folder.c_str(), W_OK) != 0) {
        reason = " (" + Echoed(folder) + ": " + std::strerror(errno) + ")";
    }
    return Echoed(path) + ": cannot be written" + reason;
}

}  // namespace

uint32_t FrameCrc(const uint16_t* frame) {
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(frame), kFrameBytes));
}

bool WriteFramePng(const uint16_t* frame, const std::string& path, std::string* error) {
    // Through a temporary file renamed over the old one, so a run ended mid-write never leaves a
    // cut-short frame where a good one was.
    AtomicReplace out;
    if (!out.Open(path)) {
        if (error) *error = CannotBeWritten(path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, DropPngError, DropPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        if (error) *error = "libpng could not start";
        return false;
    }
    std::vector<uint8_t> row(kFrameWidth * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error) *error = Echoed(path) + ": libpng failed to write";
        return false;
    }
    png_init_io(png, out.file());
    png_set_IHDR(png, info, kFrameWidth, kFrameHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < kFrameHeight; ++y) {
        for (uint32_t x = 0; x < kFrameWidth; ++x) Rgb565To888(frame[y * kFrameWidth + x], &row[x * 3]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (out.Commit()) return true;
    if (error) *error = CannotBeWritten(path);
    return false;
}

}  // namespace vgp2x
