// Opening image files for reading through the runtime core's case-insensitive names.
#include "engine/gfx2d/image_file_open.h"

#include "runtime/file/file_names.h"

FILE* OpenBmpForReading(const char* name) {
    char resolved[1024];
    // A name that does not resolve (or does not fit) is opened as it stands, which then fails.
    return std::fopen(GetNoCaseName4Input(name, resolved) ? resolved : name, "rb");
}

FILE* OpenPngForReading(const char* name) {
    return fopen_case(name, "rb");
}
