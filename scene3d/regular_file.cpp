// Regular-file opens for the mesh and scene loads.
#include "scene3d/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFileOpen OpenRegularFile(const char* path, FILE** file, int64_t* size) {
    *file = nullptr;
    *size = 0;
    // Without O_NONBLOCK the open of a FIFO would wait for a writer before fstat could refuse it.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return RegularFileOpen::kMissing;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return RegularFileOpen::kNotRegular;
    }
    // Reads of a regular file never block; clearing the flag keeps them plain reads all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *file = ::fdopen(fd, "rb");
    if (*file == nullptr) {
        ::close(fd);
        return RegularFileOpen::kMissing;
    }
    *size = static_cast<int64_t>(status.st_size);
    return RegularFileOpen::kOpened;
}

bool NamesNoRegularFile(const char* path) {
    struct stat status;
    return ::stat(path, &status) == 0 && !S_ISREG(status.st_mode);
}
