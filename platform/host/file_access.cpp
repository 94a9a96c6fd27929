// Carrying a file's access over to the file that replaces it (file_access.h). An access ACL is
// the extended attribute "system.posix_acl_access"; setting it also sets the permission bits,
// which is why the bits are given last, the same as the ACL's (a mode change rewrites the ACL's
// owner, mask and other entries).
#include "platform/host/file_access.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/temporary_names.h"

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The attributes that describe who may reach a file or how it is labelled. Every other one is
// left behind: a list of what to carry cannot let through a kind of attribute added later.
bool DescribesAccess(const char* name) {
    return std::strcmp(name, kAccessAcl) == 0 || std::strncmp(name, "user.", 5) == 0 ||
           std::strcmp(name, "security.selinux") == 0;
}

// One list or value of extended attributes, read whole: `read` is (l)listxattr or (l)getxattr
// bound to its path and name. False with errno set when it could not be read.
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

// Copies the old file's attributes that describe access, where the process may set them; through
// a link the attributes of the file it leads to. True when the new file's access ACL is the old
// one's (or neither has one), so the permission bits mean what they meant; false when the ACL
// could not be carried over or the old file's could not be read.
bool CopyAccessAttributes(int fd, const char* oldPath, bool throughLink) {
    const auto list = [oldPath, throughLink](char* into, std::size_t size) {
        return throughLink ? listxattr(oldPath, into, size) : llistxattr(oldPath, into, size);
    };
    std::vector<char> names;
    if (!ReadWhole(list, names)) return Unsupported(errno);  // a file system without attributes has no ACL either
    bool oldHasAcl = false;
    bool aclKept = true;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (!DescribesAccess(name)) continue;
        const bool isAcl = std::strcmp(name, kAccessAcl) == 0;
        oldHasAcl = oldHasAcl || isAcl;
        const auto get = [oldPath, name, throughLink](char* into, std::size_t size) {
            return throughLink ? getxattr(oldPath, name, into, size) : lgetxattr(oldPath, name, into, size);
        };
        const bool copied = ReadWhole(get, value) && fsetxattr(fd, name, value.data(), value.size(), 0) == 0;
        // A security label may need privileges the process lacks; without it the file is no more
        // open than it was.
        if (isAcl) aclKept = copied;
    }
    // A folder's default ACL may have given the new file an ACL the old one did not have.
    if (!oldHasAcl && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && !Unsupported(errno)) aclKept = false;
    return aclKept;
}

// Whether a sticky folder leaves a name owned by `owner` to the saver: only when the saver or the
// folder's owner made it. Any other folder lets whoever may write it replace the name anyway.
bool StickyFolderLeaves(const struct stat& folder, uid_t owner) {
    return (folder.st_mode & S_ISVTX) == 0 || owner == geteuid() || owner == folder.st_uid;
}

}  // namespace

OldFile LookAtOldFile(const std::string& target) {
    OldFile old;
    struct stat atName;
    if (lstat(target.c_str(), &atName) != 0) return old;
    old.regular = S_ISREG(atName.st_mode);
    old.replaceable = old.regular || S_ISLNK(atName.st_mode);
    old.throughLink = S_ISLNK(atName.st_mode);
    if (old.regular) {
        old.access = atName;
    } else if (!old.throughLink || stat(target.c_str(), &old.access) != 0 || !S_ISREG(old.access.st_mode)) {
        return old;  // nothing whose access counts: the new file is made as a fresh one
    }
    struct stat folder;
    old.adopted = stat(FolderToOpen(target).c_str(), &folder) == 0 && StickyFolderLeaves(folder, atName.st_uid) &&
                  StickyFolderLeaves(folder, old.access.st_uid);
    return old;
}

mode_t WritingMode(bool adoptsOld) { return adoptsOld ? 0600 : 0666; }

void TakeOldFilesAccess(int fd, const std::string& target, const OldFile& old) {
    if (!old.adopted) return;
    const struct stat& from = old.access;
    struct stat now;
    if (fstat(fd, &now) != 0) return;  // the file keeps its owner-only bits
    if (now.st_uid != from.st_uid || now.st_gid != from.st_gid) {
        if (fchown(fd, from.st_uid, from.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), from.st_gid);
        if (fstat(fd, &now) != 0) return;
    }
    const bool aclKept = CopyAccessAttributes(fd, target.c_str(), old.throughLink);
    // The set-id bits belong to the old bytes: a write into the old file would clear them too.
    mode_t mode = from.st_mode & 01777;
    if (now.st_gid != from.st_gid || !aclKept) mode &= ~static_cast<mode_t>(S_IRWXG);
    (void)fchmod(fd, mode);
}

bool DropWhatBelongedToOldBytes(int fd) {
    struct stat now;
    if (fstat(fd, &now) != 0) return false;
    // A writer without the privilege to keep them has lost the set-id bits to the kernel already
    // (all but a setgid bit without group execute, which grants nothing); one with it may change
    // the mode, and must.
    const mode_t setId = now.st_mode & (S_ISUID | S_ISGID);
    if (setId != 0 && fchmod(fd, now.st_mode & 07777 & ~(S_ISUID | S_ISGID)) != 0 &&
        ((setId & S_ISUID) != 0 || (now.st_mode & S_IXGRP) != 0)) {
        return false;
    }
    // Attributes the process may not remove (an integrity label, for an ordinary user) are the
    // kernel's to keep in step with the new bytes.
    std::vector<char> names;
    const auto list = [fd](char* into, std::size_t size) { return flistxattr(fd, into, size); };
    if (!ReadWhole(list, names)) return true;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (!DescribesAccess(name)) fremovexattr(fd, name);
    }
    return true;
}
