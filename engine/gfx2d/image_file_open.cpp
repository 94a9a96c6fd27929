// Opening image files for reading through the runtime core's case-insensitive names.
#include "engine/gfx2d/image_file_open.h"

#include "runtime/file/file_names.h"

FILE* OpenBmpForReading(const char* name) {
    int error = 0;
    return OpenForReading(name, error);
}

FILE* OpenPngForReading(const char* name) {
    return fopen_case(name, "rb");
}
