// Regular-file opens for the mesh and scene loads.
#include "scene3d/mesh_file_open.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/regular_file.h"

RegularFileOpen OpenRegularFile(const char* path, FILE** file, int64_t* size) {
    *file = nullptr;
    *size = 0;
    int error = 0;
    const int fd = OpenRegular(path, error);
    // OpenRegular's EISDIR or EINVAL report kNotRegular; any other open failure reports kMissing.
    if (fd < 0) return error == EISDIR || error == EINVAL ? RegularFileOpen::kNotRegular : RegularFileOpen::kMissing;
    struct stat status;
    // The descriptor is closed here because no FILE owns it yet; after fdopen succeeds, closing
    // *file closes it too.
    if (::fstat(fd, &status) != 0 || (*file = ::fdopen(fd, "rb")) == nullptr) {
        ::close(fd);
        return RegularFileOpen::kMissing;
    }
    *size = status.st_size;
    return RegularFileOpen::kOpened;
}
