// The PNG front's reading side: one PNG file at a time is opened through libpng with a read
// callback over our own file record, delivered as 8-bit grey, RGB or RGBA rows, and released.
// DecodedImage::DecodePngFile (png_reader.cpp) is built on these.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>

// The open file record handed to libpng as its I/O pointer.
struct PngSource {
    FILE* file;
    uint32_t size;      // bytes in the file
    uint32_t position;  // bytes handed to libpng so far
};

// Opens a PNG and reads its header; 1 when the picture can be delivered as 8-bit grey, RGB or
// RGBA (out-values filled), else 0 with everything released.
int OpenPngFile(const char* name, int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* channels);
// The same on a stream that the front takes over (closed by ClosePngFile); name is for messages.
int OpenPngStream(FILE* file, const char* name, int32_t* width, int32_t* height, int32_t* rowBytes,
                  int32_t* channels);
// Reads every row of the open PNG: rows[i] := buffer + i * row bytes, then the image. 1 on
// success, 0 when the library reported an error (a damaged or short file).
int ReadPngRows(uint8_t* buffer, uint8_t** rows);
// Releases the open PNG: the library's structures, the file and the record.
void ClosePngFile();
// libpng's messages, for reading and writing alike. A refused file or a failed save is reported
// by its own lines, so the library's error text is dropped and control goes back to the setjmp
// point, as the library's own handler would do after printing; its warnings (an interlaced
// file's, for one) are dropped too.
[[noreturn]] void DropPngError(png_structp png, png_const_charp message);
void DropPngWarning(png_structp png, png_const_charp message);
// libpng's data source: hands over length bytes, or reports the short read as an error.
void PngReadCallback(png_structp png, png_bytep buffer, size_t length);
