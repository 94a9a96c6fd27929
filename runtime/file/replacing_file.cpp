// ReplacingFile (replacing_file.h): the temporary file is created exclusively, without following
// links and under a lock, beside the target so that the rename stays on one file system.
#include "runtime/file/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "runtime/file/file_names.h"

namespace {

constexpr const char* kTempPrefix = ".quorbel-save-";
constexpr int kCreateAttempts = 8;
// Leftovers remembered from one look through a folder; any beyond are left for a later run.
constexpr std::size_t kMaxLeftoversKept = 4096;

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

// Where the target's folder ends: everything up to and including its last '/', or "" for a
// name in the working directory.
std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FolderToOpen(const std::string& target) {
    const std::string folder = FolderPart(target);
    return folder.empty() ? "." : folder;
}

std::string Hex(uint64_t value) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016" PRIx64, value);
    return digits;
}

// ".quorbel-save-<16 hex digits>-" for the target's last component (64-bit FNV-1a).
std::string TempStem(const std::string& target) {
    const std::string folder = FolderPart(target);
    uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = folder.size(); i < target.size(); ++i) {
        hash ^= static_cast<unsigned char>(target[i]);
        hash *= 1099511628211ull;
    }
    return std::string(kTempPrefix) + Hex(hash) + "-";
}

// 64 bits that no other process picks: the kernel's random numbers, else the clock and a count.
uint64_t Token() {
    uint64_t token = 0;
    if (getrandom(&token, sizeof token, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof token)) return token;
    static std::atomic<uint64_t> count{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    token = static_cast<uint64_t>(now.tv_sec) * 1000000007ull ^ static_cast<uint64_t>(now.tv_nsec);
    return token * 6364136223846793005ull + (++count);
}

// A leftover's name after the stem: a process number, and (from this version on) '-' and a token.
bool IsLeftoverTail(const char* tail) {
    const std::size_t digits = std::strspn(tail, "0123456789");
    if (digits == 0) return false;
    if (tail[digits] == '\0') return true;
    const char* token = tail + digits;
    return token[0] == '-' && std::strlen(token + 1) == 16 && std::strspn(token + 1, "0123456789abcdef") == 16;
}

// Whether the path still names the file open on fd.
bool NamesTheOpenFile(const std::string& path, int fd) {
    struct stat byPath, open;
    return lstat(path.c_str(), &byPath) == 0 && fstat(fd, &open) == 0 && byPath.st_dev == open.st_dev &&
           byPath.st_ino == open.st_ino;
}

// Temporary names in a folder that may be leftovers of killed saves, by stem (so by target).
using LeftoversByStem = std::unordered_map<std::string, std::vector<std::string>>;

// Leftovers a folder holds, at most kMaxLeftoversKept of them.
LeftoversByStem LookThrough(const std::string& folderToOpen) {
    LeftoversByStem found;
    DIR* dir = opendir(folderToOpen.c_str());
    if (!dir) return found;
    const std::size_t prefix = std::strlen(kTempPrefix);
    std::size_t kept = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, kTempPrefix, prefix) != 0 || std::strspn(name + prefix, "0123456789abcdef") != 16 ||
            name[prefix + 16] != '-' || !IsLeftoverTail(name + prefix + 17)) {
            continue;
        }
        found[std::string(name, prefix + 17)].push_back(name);
        if (++kept == kMaxLeftoversKept) break;
    }
    closedir(dir);
    return found;
}

// Removes the named leftovers, beside the target, whose lock can be taken (a live save holds its
// own); takes off the list those removed or gone, and keeps the others for a later save.
void RemoveUnlocked(const std::string& target, std::vector<std::string>& names) {
    const std::string folder = FolderPart(target);
    for (auto name = names.begin(); name != names.end();) {
        const std::string path = folder + *name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        bool gone = fd < 0 && errno == ENOENT;
        if (fd >= 0) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesTheOpenFile(path, fd)) gone = unlink(path.c_str()) == 0;
            close(fd);
        }
        name = gone ? names.erase(name) : name + 1;
    }
}

// The leftovers of every folder saved into, each folder looked through once a run, at its first
// save: looking through a folder for every save would cost a run that saves many files into one
// folder (a snapshot of every frame) time growing with the square of their number. A leftover
// made after the look, by a save killed while this run goes on, is left for a later run.
class LeftoverIndex {
public:
    // Removes the temporary files of earlier saves of this target that never finished.
    void RemoveFor(const std::string& target) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string stem = TempStem(target);
        FolderKey key;
        if (!KeyOf(target, key)) {
            LeftoversByStem once = LookThrough(FolderToOpen(target));
            RemoveUnlocked(target, once[stem]);
            return;
        }
        auto folder = folders_.find(key);
        if (folder == folders_.end()) {
            if (folders_.size() >= kMaxFoldersKept) folders_.clear();  // looked through again when needed
            folder = folders_.emplace(key, LookThrough(FolderToOpen(target))).first;
        }
        const auto names = folder->second.find(stem);
        if (names == folder->second.end()) return;
        RemoveUnlocked(target, names->second);
        if (names->second.empty()) folder->second.erase(names);
    }

private:
    // A folder by its absolute path and its identity, so that a folder made anew at a path is
    // looked through again.
    struct FolderKey {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        bool operator<(const FolderKey& other) const {
            return std::tie(device, inode, path) < std::tie(other.device, other.inode, other.path);
        }
    };
    static constexpr std::size_t kMaxFoldersKept = 256;

    static bool KeyOf(const std::string& target, FolderKey& key) {
        struct stat folder;
        if (stat(FolderToOpen(target).c_str(), &folder) != 0) return false;
        key.device = folder.st_dev;
        key.inode = folder.st_ino;
        key.path = FolderPart(target);
        if (key.path.empty() || key.path[0] != '/') {
            char cwd[PATH_MAX];
            if (!getcwd(cwd, sizeof cwd)) return false;
            key.path = std::string(cwd) + "/" + key.path;
        }
        return true;
    }

    std::mutex mutex_;
    std::map<FolderKey, LeftoversByStem> folders_;
};

void RemoveLeftovers(const std::string& target) {
    static LeftoverIndex* index = new LeftoverIndex;  // never destroyed: saves may run during exit
    index->RemoveFor(target);
}

// The permission bits a new file starts with: no wider than the old file's read and write bits,
// and always the owner's, so that a later save can open a leftover to test its lock.
mode_t CreationMode(const struct stat* old) { return old ? ((old->st_mode & 0666) | 0600) : 0666; }

// Gives the new file the old one's owner, group and permission bits; where owner or group
// cannot be kept, the setuid and setgid bits go (cp's rule), so no one gains a set-id file.
void TakeOwnerAndMode(int fd, const struct stat& old) {
    struct stat now;
    if (fstat(fd, &now) != 0) return;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (fstat(fd, &now) != 0) return;
    }
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    (void)fchmod(fd, mode);
}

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
int CreateLockedTemporary(const std::string& target, const struct stat* old, std::string& temp, int& lock) {
    // `temp` is set only to a file this save made and holds: on failure nothing names another's.
    temp.clear();
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string name = ReplacingFile::TemporaryName(target);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, CreationMode(old));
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

std::string ReplacingFile::TemporaryName(const std::string& target) {
    return FolderPart(target) + TempStem(target) + std::to_string(getpid()) + "-" + Hex(Token());
}

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Open(const char* name, bool reportPlainOpen) {
    Discard();
    failed_ = false;
    name_ = name;
    std::string resolved;
    const bool existing = !hostFile_ && name[0] != '\0' && GetNoCaseName4Input(name, resolved);
    target_ = existing ? resolved : name_;
    // The trace tells when the file is written under the plain name, not one found in another case.
    const bool otherCase = existing && resolved != name_;
    struct stat old;
    bool replaceable = true;
    const bool hasOld = !target_.empty() && OldRegularFile(target_, old, replaceable);
    if (!target_.empty() && replaceable) {
        RemoveLeftovers(target_);
        const int fd = CreateLockedTemporary(target_, hasOld ? &old : nullptr, temp_, lock_);
        if (fd >= 0) {
            file_ = fdopen(fd, "wb");
            if (!file_) close(fd);
        }
    }
    if (!file_) Discard();
    if (hostFile_) return file_ != nullptr;
    if (reportPlainOpen && !otherCase) std::printf("ok, write mode - simply fopen now (%d)\n", file_ ? 1 : 0);
    if (!file_) std::printf("can't write to file: %s\n", name);
    return file_ != nullptr;
}

bool ReplacingFile::Commit() {
    if (!file_) return false;
    bool written = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    if (written) {
        // The old file's owner and mode, taken again now: they may have changed while writing.
        struct stat old;
        bool replaceable = true;
        if (OldRegularFile(target_, old, replaceable)) TakeOwnerAndMode(fileno(file_), old);
        written = replaceable && gDiskOrder.syncFile(fileno(file_)) == 0;
    }
    written = std::fclose(file_) == 0 && written;
    file_ = nullptr;
    // The lock is held until the temporary name is gone: no other save takes it for a leftover.
    const bool replaced = written && gDiskOrder.rename(temp_.c_str(), target_.c_str()) == 0;
    if (replaced) temp_.clear();
    const bool synced = replaced && gDiskOrder.syncFolder(FolderToOpen(target_).c_str()) == 0;
    Discard();
    if (!synced && !hostFile_) std::printf("can't write to file: %s\n", name_.c_str());
    return synced;
}

void ReplacingFile::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
}

FILE* ReplacingFile::CreateInPlace(const std::string& target) {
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
    int fd = CreateLockedTemporary(target, hasOld ? &old : nullptr, temp, lock);
    if (fd >= 0) {
        if (hasOld) TakeOwnerAndMode(fd, old);
        if (gDiskOrder.rename(temp.c_str(), target.c_str()) != 0) {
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
