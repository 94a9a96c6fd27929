// AtomicReplace (atomic_replace.h): the temporary file is created exclusively, without following
// links and under a lock, beside the target so that the rename stays on one file system.
#include "platform/host/atomic_replace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host/file_access.h"
#include "platform/host/leftover_index.h"
#include "platform/host/temporary_names.h"

namespace {

constexpr int kCreateAttempts = 8;

int SyncFolderNow(const char* folder) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened cannot be synced either; the rename itself has worked.
    if (fd < 0) return 0;
    int result = fsync(fd);
    // Some file systems cannot sync a folder at all; they order their renames themselves.
    if (result != 0 && (errno == EINVAL || errno == EOPNOTSUPP)) result = 0;
    close(fd);
    return result;
}

DiskOrderCalls gDiskOrder = {fsync, std::rename, SyncFolderNow};

// Whether a file made in the target's folder could be renamed or removed again: not when the
// folder is append-only or immutable (chattr +a, +i), where a temporary file would stay for good.
// Asked before anything is written. statx tells without opening the folder, so also for one the
// saver may write but not read (0733); the flags ioctl, which needs the folder open, is the
// fallback on a file system that does not report these attributes. A folder neither can ask is
// tried.
bool FolderLetsFilesGo(const std::string& target) {
    constexpr uint64_t kKeepsFiles = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    struct statx folder{};
    if (statx(AT_FDCWD, FolderToOpen(target).c_str(), 0, 0, &folder) == 0 &&
        (folder.stx_attributes_mask & kKeepsFiles) == kKeepsFiles) {
        return (folder.stx_attributes & kKeepsFiles) == 0;
    }
    const int fd = open(FolderToOpen(target).c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    int flags = 0;
    const bool letsGo = ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) == 0;
    close(fd);
    return letsGo;
}

// A temporary file beside the target, created exclusively and locked; its path in `temp` and a
// second descriptor holding the lock in `lock`. -1 with errno set when none could be made (EPERM
// for a folder that would keep it).
int CreateLockedTemporary(const std::string& target, const OldFile& old, std::string& temp, int& lock) {
    // `temp` is set only to a file this save made and holds: on failure nothing names another's.
    temp.clear();
    if (!FolderLetsFilesGo(target)) {
        errno = EPERM;  // as the rename would fail, before a file is made that nobody can remove
        return -1;
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string name = TemporaryName(target);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, WritingMode(old));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        // Another save may have taken the new file for a leftover between its creation and the
        // lock: then it is not ours any more, and another name is tried. A file system without
        // locks still has the unique name.
        const bool heldByAnother = lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (lock >= 0 && !heldByAnother && NamesTheOpenFile(name, fd)) {
            temp = name;
            return fd;
        }
        const int why = lock < 0 ? errno : EEXIST;
        if (lock >= 0) close(lock);
        lock = -1;
        close(fd);
        if (why != EEXIST) {
            unlink(name.c_str());
            errno = why;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

bool InStickyFolder(const std::string& target) {
    struct stat folder;
    return stat(FolderToOpen(target).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0;
}

// Opens the regular file at the name for writing and empties it, dropping what belonged to its
// old bytes; -1 when it cannot.
int EmptyInPlace(const std::string& target) {
    int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat now;
    if (fd >= 0 && (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || ftruncate(fd, 0) != 0 ||
                    !DropWhatBelongedToOldBytes(fd) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace

DiskOrderCalls SetDiskOrderCalls(const DiskOrderCalls& calls) {
    const DiskOrderCalls previous = gDiskOrder;
    gDiskOrder = calls;
    return previous;
}

const DiskOrderCalls& DiskOrder() { return gDiskOrder; }

std::string AtomicReplace::TemporaryName(const std::string& target) { return ::TemporaryName(target); }

AtomicReplace::~AtomicReplace() { Discard(); }

bool AtomicReplace::Open(const std::string& target) {
    Discard();
    failed_ = false;
    target_ = target;
    const OldFile old = target_.empty() ? OldFile{} : LookAtOldFile(target_);
    if (!target_.empty() && old.replaceable) {
        RemoveLeftovers(target_);
        const int fd = CreateLockedTemporary(target_, old, temp_, lock_);
        if (fd >= 0) {
            file_ = fdopen(fd, "wb");
            if (!file_) close(fd);
        }
    }
    if (!file_) Discard();
    return file_ != nullptr;
}

bool AtomicReplace::Commit() {
    if (!file_) return false;
    bool written = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    if (written) {
        // The old file's access, taken now: it may have changed while writing.
        const OldFile old = LookAtOldFile(target_);
        TakeOldFilesAccess(fileno(file_), target_, old);
        written = old.replaceable && gDiskOrder.syncFile(fileno(file_)) == 0;
    }
    written = std::fclose(file_) == 0 && written;
    file_ = nullptr;
    // The lock is held until the temporary name is gone: no other save takes it for a leftover.
    const bool replaced = written && gDiskOrder.rename(temp_.c_str(), target_.c_str()) == 0;
    if (replaced) temp_.clear();
    const bool synced = replaced && gDiskOrder.syncFolder(FolderToOpen(target_).c_str()) == 0;
    Discard();
    return synced;
}

void AtomicReplace::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
}

FILE* AtomicReplace::CreateInPlace(const std::string& target) {
    if (target.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    const OldFile old = LookAtOldFile(target);
    if (!old.replaceable) return nullptr;
    RemoveLeftovers(target);
    std::string temp;
    int lock = -1;
    int fd = CreateLockedTemporary(target, old, temp, lock);
    // A folder that takes no new file or keeps every file (EACCES, EPERM), or a target that is a
    // mount point of its own (EBUSY: one file bind-mounted, as containers mount a setting file).
    bool inPlace = fd < 0 && (errno == EACCES || errno == EPERM);
    // A sticky folder lets only a file's owner (or the folder's) rename over it (EPERM): another
    // user's file there that the saver may write, shared through its group, is written in place
    // as "wb" would, keeping its owner, group and mode.
    bool sharedInStickyFolder = false;
    if (fd >= 0) {
        TakeOldFilesAccess(fd, target, old);
        // The new name is made lasting at once: the file's bytes follow at its close.
        if (gDiskOrder.rename(temp.c_str(), target.c_str()) != 0) {
            inPlace = errno == EBUSY;
            sharedInStickyFolder = errno == EPERM && InStickyFolder(target);
            unlink(temp.c_str());
            close(fd);
            fd = -1;
        } else if (gDiskOrder.syncFolder(FolderToOpen(target).c_str()) != 0) {
            // The rename worked but could not be made lasting: the file stays in place, empty (the
            // old contents are gone either way), and the caller is told it failed.
            close(fd);
            fd = -1;
        }
        close(lock);
    }
    // The file at the name is emptied in place, as opening it for writing always did: a channel
    // loses the old contents at its open whichever way. Only a file the saver may adopt, or one
    // the sticky rule keeps from being replaced (never a link: the open does not follow one).
    if (old.regular && ((inPlace && old.adopted) || sharedInStickyFolder)) fd = EmptyInPlace(target);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
}
