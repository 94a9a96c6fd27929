// Carrying a file's access over to the file that replaces it (file_access.h). An access ACL is
// the extended attribute "system.posix_acl_access"; setting it also sets the permission bits,
// which is why the bits are given last, the same as the ACL's (a mode change rewrites the ACL's
// owner, mask and other entries).
#include "platform/host/file_access.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

// Reads one of the old file's attributes (through a link, the file it leads to) into `value`.
bool ReadOldAttribute(const char* oldPath, const char* name, bool throughLink, std::vector<char>& value) {
    const auto get = [oldPath, name, throughLink](char* into, std::size_t size) {
        return throughLink ? getxattr(oldPath, name, into, size) : lgetxattr(oldPath, name, into, size);
    };
    return ReadWhole(get, value);
}

// What the old file's access ACL gives those it names and its owning group.
struct OldAcl {
    bool present = false;
    mode_t named = 0;  // the bits all of group_obj and the named users and groups have, masked
};

// An ACL as the kernel stores it: a version of 2, then entries of tag, permissions and id, all
// little-endian.
constexpr uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeader = 4, kAclEntry = 8;
constexpr uint16_t kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08, kAclMask = 0x10;

uint32_t LittleEndian(const std::vector<char>& bytes, std::size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// An ACL that cannot be read or understood counts as one naming someone who had nothing.
OldAcl ReadOldAcl(const char* oldPath, bool throughLink) {
    OldAcl acl;
    std::vector<char> bytes;
    if (!ReadOldAttribute(oldPath, kAccessAcl, throughLink, bytes)) {
        acl.present = errno != ENODATA && !Unsupported(errno);
        return acl;
    }
    acl.present = true;
    if (bytes.size() < kAclHeader || (bytes.size() - kAclHeader) % kAclEntry != 0 ||
        LittleEndian(bytes, 0, 4) != kAclVersion) {
        return acl;
    }
    mode_t named = 07, mask = 07;
    for (std::size_t at = kAclHeader; at < bytes.size(); at += kAclEntry) {
        const uint32_t tag = LittleEndian(bytes, at, 2);
        const mode_t permissions = LittleEndian(bytes, at + 2, 2) & 07;
        if (tag == kAclUser || tag == kAclGroupObj || tag == kAclGroup) named &= permissions;
        if (tag == kAclMask) mask = permissions;
    }
    acl.named = named & mask;
    return acl;
}

// Copies the old file's attributes that describe access, where the process may set them; through
// a link the attributes of the file it leads to. The access ACL only when `withAcl`: true when it
// was carried over, so the permission bits mean what they meant.
bool CopyAccessAttributes(int fd, const char* oldPath, bool throughLink, bool withAcl) {
    const auto list = [oldPath, throughLink](char* into, std::size_t size) {
        return throughLink ? listxattr(oldPath, into, size) : llistxattr(oldPath, into, size);
    };
    std::vector<char> names;
    if (!ReadWhole(list, names)) return false;
    bool aclCopied = false;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        const bool isAcl = std::strcmp(name, kAccessAcl) == 0;
        if (!DescribesAccess(name) || (isAcl && !withAcl)) continue;
        const bool copied = ReadOldAttribute(oldPath, name, throughLink, value) &&
                            fsetxattr(fd, name, value.data(), value.size(), 0) == 0;
        // A security label may need privileges the process lacks; without it the file is no more
        // open than it was.
        if (isAcl) aclCopied = copied;
    }
    return aclCopied;
}

// Takes away an access ACL the new file got from its folder's default ACL. False when one may
// still be there.
bool RemoveAcl(int fd) { return fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || Unsupported(errno); }

// The process's umask, which only /proc tells without changing it for every thread a moment; the
// narrowest one where it cannot be read.
mode_t CurrentUmask() {
    mode_t mask = 077;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = value & 0777;
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// Whether a sticky folder leaves a name owned by `owner` to the saver: only when the saver or the
// folder's owner made it. Any other folder lets whoever may write it replace the name anyway.
bool StickyFolderLeaves(const struct stat& folder, uid_t owner) {
    return (folder.st_mode & S_ISVTX) == 0 || owner == geteuid() || owner == folder.st_uid;
}

// The permission bits of a file that replaces one of mode `old` (its ACL's group_obj and named
// entries, masked, all allowing at most `named`: the group bits when it has no ACL) and cannot
// keep the old owner, group or ACL: each class no wider than anyone falling into it had before,
// and within `umaskAllows` (0777 less umask) where the owner or the group changed. The sticky bit
// stays; the set-id bits go.
mode_t NarrowedMode(mode_t old, mode_t named, bool oldHasAcl, bool ownerKept, bool groupKept, mode_t umaskAllows) {
    const mode_t owner = (old >> 6) & 07, group = (old >> 3) & 07, other = old & 07;
    // Who may fall into each class of the new file: into its group, the old owner (when the owner
    // changed) and everyone outside the old group (when the group changed); into "other", the old
    // owner, the old group's members and, the ACL gone, those it named.
    const mode_t oldOwnerToo = ownerKept ? 07 : owner;
    const mode_t newGroup = (oldHasAcl ? named : group) & (groupKept ? 07 : other) & oldOwnerToo;
    const mode_t newOther = other & oldOwnerToo & (groupKept && !oldHasAcl ? 07 : (oldHasAcl ? named : group));
    mode_t mode = owner << 6 | newGroup << 3 | newOther;
    if (!ownerKept || !groupKept) mode &= umaskAllows;
    return mode | (old & S_ISVTX);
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
    old.exists = true;
    struct stat folder;
    old.adopted = stat(FolderToOpen(target).c_str(), &folder) == 0 && StickyFolderLeaves(folder, atName.st_uid) &&
                  StickyFolderLeaves(folder, old.access.st_uid);
    return old;
}

mode_t WritingMode(const OldFile& old) { return old.exists ? 0600 : 0666; }

void TakeOldFilesAccess(int fd, const std::string& target, const OldFile& old) {
    if (!old.exists) return;  // a fresh file, as made
    const struct stat& from = old.access;
    struct stat now;
    if (fstat(fd, &now) != 0) return;  // the file keeps its owner-only bits
    if (old.adopted && (now.st_uid != from.st_uid || now.st_gid != from.st_gid)) {
        if (fchown(fd, from.st_uid, from.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), from.st_gid);
        if (fstat(fd, &now) != 0) return;
    }
    const bool ownerKept = now.st_uid == from.st_uid, groupKept = now.st_gid == from.st_gid;
    const bool keepsAll = old.adopted && ownerKept && groupKept;
    const OldAcl acl = ReadOldAcl(target.c_str(), old.throughLink);
    bool aclKept = !acl.present;
    if (old.adopted) aclKept = CopyAccessAttributes(fd, target.c_str(), old.throughLink, keepsAll) || aclKept;
    aclKept = aclKept && keepsAll;
    // A folder's default ACL may have given the new file an ACL the old one did not have.
    const bool strayAcl = !(acl.present && aclKept) && !RemoveAcl(fd);
    // The set-id bits belong to the old bytes: a write into the old file would clear them too.
    mode_t mode = from.st_mode & 01777;
    if (!(keepsAll && aclKept)) {
        mode = NarrowedMode(from.st_mode, acl.named, acl.present, ownerKept, groupKept, 0777 & ~CurrentUmask());
    }
    // Under a stray ACL the group bits are its mask: none lets its named entries through.
    if (strayAcl) mode &= ~static_cast<mode_t>(S_IRWXG);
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
