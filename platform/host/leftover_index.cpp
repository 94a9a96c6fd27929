// The per-folder memory of leftovers (leftover_index.h). A leftover is removed only when its lock
// can be taken and its name still names the file locked, so a save still running, in this process
// or another, keeps its temporary file.
#include "platform/host/leftover_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/host/temporary_names.h"

namespace {

constexpr std::size_t kMaxNamesKept = 4096;
constexpr std::size_t kMaxFoldersKept = 256;

// What a look through one folder found.
struct FolderLeftovers {
    std::unordered_map<uint64_t, std::vector<std::string>> names;  // by target hash
    std::size_t kept = 0;                                          // names held, in all
    std::vector<uint64_t> waiting;  // sorted: targets with leftovers there was no room for
};

// Looks through the folder for leftovers, of the targets in `only` when it is given: all of those
// of target `own`, the others while there is room; the targets of those left out become the
// waiting ones. False when the folder cannot be listed (one the saver may write but not read):
// it found nothing.
bool LookThrough(const std::string& folder, FolderLeftovers& into, uint64_t own, const std::vector<uint64_t>* only) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    std::vector<uint64_t> waiting;
    while (const dirent* entry = readdir(dir)) {
        uint64_t hash = 0;
        std::size_t stemLength = 0;
        if (!IsTemporaryName(entry->d_name, hash, stemLength)) continue;
        if (only && !std::binary_search(only->begin(), only->end(), hash)) continue;
        if (hash != own && into.kept >= kMaxNamesKept) {
            waiting.push_back(hash);
            continue;
        }
        into.names[hash].emplace_back(entry->d_name);
        ++into.kept;
    }
    closedir(dir);
    std::sort(waiting.begin(), waiting.end());
    waiting.erase(std::unique(waiting.begin(), waiting.end()), waiting.end());
    into.waiting = std::move(waiting);
    return true;
}

// Looks through the folder again for the waiting targets, `own` first. A waiting target's names
// held already are dropped first: the new look finds them again.
void TakeWaiting(const std::string& folder, FolderLeftovers& leftovers, uint64_t own) {
    const std::vector<uint64_t> pending = std::move(leftovers.waiting);
    leftovers.waiting.clear();
    for (const uint64_t hash : pending) {
        const auto names = leftovers.names.find(hash);
        if (names == leftovers.names.end()) continue;
        leftovers.kept -= names->second.size();
        leftovers.names.erase(names);
    }
    LookThrough(folder, leftovers, own, &pending);
}

// Removes the named leftovers, beside the target, whose lock can be taken; takes off the list
// those removed or gone, and keeps the others for a later save.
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

class LeftoverIndex {
public:
    void RemoveFor(const std::string& target) {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint64_t own = TargetHash(target);
        const std::string toOpen = FolderToOpen(target);
        FolderKey key;
        if (!KeyOf(target, key)) {
            // A folder that cannot be told apart from others is looked through for this save alone.
            FolderLeftovers once;
            const std::vector<uint64_t> onlyOwn = {own};
            LookThrough(toOpen, once, own, &onlyOwn);
            RemoveUnlocked(target, once.names[own]);
            return;
        }
        auto folder = folders_.find(key);
        if (folder == folders_.end()) {
            if (folders_.size() >= kMaxFoldersKept) folders_.clear();  // looked through again when needed
            folder = folders_.emplace(key, FolderLeftovers{}).first;
            if (!LookThrough(toOpen, folder->second, own, nullptr)) {
                // Not remembered as looked through: a later save, once it may list it, looks again.
                folders_.erase(folder);
                return;
            }
        } else if (std::binary_search(folder->second.waiting.begin(), folder->second.waiting.end(), own)) {
            TakeWaiting(toOpen, folder->second, own);
        }
        FolderLeftovers& leftovers = folder->second;
        const auto names = leftovers.names.find(own);
        if (names == leftovers.names.end()) return;
        const std::size_t before = names->second.size();
        RemoveUnlocked(target, names->second);
        leftovers.kept -= before - names->second.size();
        if (names->second.empty()) leftovers.names.erase(names);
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
    std::map<FolderKey, FolderLeftovers> folders_;
};

}  // namespace

void RemoveLeftovers(const std::string& target) {
    static LeftoverIndex* index = new LeftoverIndex;  // never destroyed: saves may run during exit
    index->RemoveFor(target);
}
