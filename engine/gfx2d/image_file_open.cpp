// Opening image files for reading through the runtime core's case-insensitive names.
#include "engine/gfx2d/image_file_open.h"

FILE* OpenBmpForReading(const char* name) {
    return std::fopen(name, "rb");
}

FILE* OpenPngForReading(const char* name) {
    return std::fopen(name, "rb");
}
