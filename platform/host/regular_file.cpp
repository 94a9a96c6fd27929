// The kind of a name, OpenRegular and OpenRegularOrFolder (regular_file.h): stat first, then an
// open with O_NONBLOCK whose descriptor's own status decides, since the name may change between
// the two.
#include "platform/host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int KindRefused(const struct stat& info, bool foldersToo) {
    if (S_ISREG(info.st_mode)) return 0;
    if (S_ISDIR(info.st_mode)) return foldersToo ? 0 : EISDIR;
    return EINVAL;
}

bool NamesNoRegularFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && KindRefused(info) != 0;
}

namespace {

int OpenWithoutWaiting(const char* name, bool foldersToo, int& error) {
    struct stat info;
    if (stat(name, &info) != 0) {
        error = errno;
        return -1;
    }
    if ((error = KindRefused(info, foldersToo)) != 0) return -1;
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (fstat(fd, &info) != 0 || (error = KindRefused(info, foldersToo)) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        if (error == 0) error = errno;
        close(fd);
        return -1;
    }
    error = 0;
    return fd;
}

}  // namespace

int OpenRegular(const char* name, int& error) { return OpenWithoutWaiting(name, false, error); }

int OpenRegularOrFolder(const char* name, int& error) { return OpenWithoutWaiting(name, true, error); }
