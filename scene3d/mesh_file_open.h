// Opening mesh and scene files. A name is outside input and may name a FIFO, a device such as
// /dev/zero or a folder: those are refused before a byte is read, and the open itself never
// waits (for a FIFO's writer, say); platform/host/regular_file.h tells the kinds apart.
// Leans on POSIX open and fstat.
#pragma once

#include <cstdint>
#include <cstdio>

enum class RegularFileOpen {
    kOpened,
    kMissing,     // cannot be opened at all
    kNotRegular,  // exists, but is no regular file
};

// Opens path "rb" when it names a regular file; *size receives its size in bytes. *file is
// null unless the result is kOpened.
RegularFileOpen OpenRegularFile(const char* path, FILE** file, int64_t* size);

