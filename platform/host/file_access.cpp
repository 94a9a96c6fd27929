// Carrying a file's access over to the file that replaces it (file_access.h). An access ACL is
// the extended attribute "system.posix_acl_access", so copying every extended attribute carries
// it with the rest; setting it also sets the permission bits, which is why the bits are given
// last, the same as the ACL's (a mode change rewrites the ACL's owner, mask and other entries).
#include "platform/host/file_access.h"

#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// One list or value of extended attributes, read whole: `read` is llistxattr or lgetxattr bound
// to its path and name. False with errno set when it could not be read.
template <typename Read>
bool ReadWhole(Read read, std::vector<char>& bytes) {
    // The attribute may grow between the call that sizes it and the one that reads it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) return false;
        bytes.resize(static_cast<std::size_t>(size));
        if (size == 0) return true;
        const ssize_t got = read(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

bool Unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// Copies every extended attribute of the old file that the process may set. True when the new
// file's access ACL is the old one's (or neither has one), so the permission bits mean what they
// meant; false when the ACL could not be carried over or the old file's could not be read.
bool CopyExtendedAttributes(int fd, const char* oldPath) {
    std::vector<char> names;
    if (!ReadWhole([oldPath](char* list, std::size_t size) { return llistxattr(oldPath, list, size); }, names)) {
        return Unsupported(errno);  // a file system without attributes has no ACL either
    }
    bool oldHasAcl = false;
    bool aclKept = true;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        const bool isAcl = std::strcmp(name, kAccessAcl) == 0;
        oldHasAcl = oldHasAcl || isAcl;
        const bool copied =
            ReadWhole([oldPath, name](char* into, std::size_t size) { return lgetxattr(oldPath, name, into, size); },
                      value) &&
            fsetxattr(fd, name, value.data(), value.size(), 0) == 0;
        // Others (security labels, trusted attributes) may need privileges the process lacks;
        // without them the file is no more open than it was.
        if (isAcl) aclKept = copied;
    }
    // A folder's default ACL may have given the new file an ACL the old one did not have.
    if (!oldHasAcl && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && !Unsupported(errno)) aclKept = false;
    return aclKept;
}

}  // namespace

mode_t WritingMode(bool replacesOld) { return replacesOld ? 0600 : 0666; }

void TakeOldFilesAccess(int fd, const std::string& oldPath, const struct stat& old) {
    struct stat now;
    if (fstat(fd, &now) != 0) return;  // the file keeps its owner-only bits
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (fstat(fd, &now) != 0) return;
    }
    const bool aclKept = CopyExtendedAttributes(fd, oldPath.c_str());
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (now.st_gid != old.st_gid || !aclKept) mode &= ~static_cast<mode_t>(S_IRWXG);
    (void)fchmod(fd, mode);
}
