// AtomicReplace (atomic_replace.h): the temporary file is created exclusively, without following
// links and under a lock, beside the target so that the rename stays on one file system.
#include "platform/host/atomic_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// The old file at the target: true with its status when it is a regular file; false when the
// target is free, a link (replaced, not followed) or not a file at all (`replaceable` false).
bool OldRegularFile(const std::string& target, struct stat& old, bool& replaceable) {
    replaceable = true;
    if (lstat(target.c_str(), &old) != 0) return false;
    if (S_ISREG(old.st_mode)) return true;
    replaceable = S_ISLNK(old.st_mode);
    return false;
}

// A temporary file beside the target, created exclusively and locked; its path in `temp` and a
// second descriptor holding the lock in `lock`. -1 with errno set when none could be made.
int CreateLockedTemporary(const std::string& target, bool replacesOld, std::string& temp, int& lock) {
    // `temp` is set only to a file this save made and holds: on failure nothing names another's.
    temp.clear();
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string name = TemporaryName(target);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, WritingMode(replacesOld));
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
    struct stat old;
    bool replaceable = true;
    const bool hasOld = !target_.empty() && OldRegularFile(target_, old, replaceable);
    if (!target_.empty() && replaceable) {
        RemoveLeftovers(target_);
        const int fd = CreateLockedTemporary(target_, hasOld, temp_, lock_);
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
        struct stat old;
        bool replaceable = true;
        if (OldRegularFile(target_, old, replaceable)) TakeOldFilesAccess(fileno(file_), target_, old);
        written = replaceable && gDiskOrder.syncFile(fileno(file_)) == 0;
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
    struct stat old;
    bool replaceable = true;
    const bool hasOld = OldRegularFile(target, old, replaceable);
    if (!replaceable) return nullptr;
    RemoveLeftovers(target);
    std::string temp;
    int lock = -1;
    int fd = CreateLockedTemporary(target, hasOld, temp, lock);
    if (fd >= 0) {
        if (hasOld) TakeOldFilesAccess(fd, target, old);
        // The new name is made lasting at once: the file's bytes follow at its close.
        if (gDiskOrder.rename(temp.c_str(), target.c_str()) != 0 ||
            gDiskOrder.syncFolder(FolderToOpen(target).c_str()) != 0) {
            // A rename that worked but could not be made lasting leaves the file in place, empty:
            // the old contents are gone either way, and the caller is told it failed.
            unlink(temp.c_str());
            close(fd);
            fd = -1;
        }
        close(lock);
    } else if (hasOld && (errno == EACCES || errno == EPERM)) {
        // A folder that takes no new file, with a file in it that may be written: emptied in
        // place, as opening it for writing always did.
        fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat now;
        if (fd >= 0 && (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || ftruncate(fd, 0) != 0 ||
                        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
}
