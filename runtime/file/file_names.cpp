// Case-insensitive resolution of file names (GetNoCaseName4Input, fopen_case), opening for
// reading without ever blocking, and the write-open rule. Opens through the host's never-waiting
// open (platform/host/regular_file.h) and replaces through its atomic replace, so a FIFO or
// device at a name is seen for what it is instead of waited on; every trace line goes to
// standard output as the engine's console shows it.
#include "runtime/file/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/atomic_replace.h"
#include "platform/host/regular_file.h"

namespace {

// What the look-up may open to see whether it can: a regular file or a folder, neither of which
// makes an open wait. A FIFO, device or socket is never opened.
bool MayOpen(const struct stat& info) { return KindRefused(info, true) == 0; }

// How the search takes a link: as what it leads to, for a read, which opens that; or as itself,
// for a write, which replaces the link whatever it leads to.
enum class Links { kAsTargets, kAsThemselves };

// Whether a directory entry may be what is looked for: a regular file, a folder or a link. FIFOs,
// devices and sockets are passed over; so, for a read, is a link to one, or a dangling link.
bool MayBeFile(const std::string& directory, const dirent& entry, Links links) {
    if (entry.d_type == DT_REG || entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
    struct stat info;
    const std::string path = directory + '/' + entry.d_name;
    if (links == Links::kAsTargets) return stat(path.c_str(), &info) == 0 && MayOpen(info);
    return lstat(path.c_str(), &info) == 0 && (MayOpen(info) || S_ISLNK(info.st_mode));
}

// Looks in the name's directory for an entry equal to its last component ignoring case and
// builds the name to use. Only the last component may differ in case: the directory part is
// opened as it stands. 0 when found; otherwise ENOENT, or why the directory could not be read
// when that leaves the answer open (no descriptor free, no memory).
int FindEntryIgnoringCase(const char* name, std::string& found, Links links) {
    const std::string whole(name);
    const std::size_t slash = whole.rfind('/');
    std::string directory = ".";
    std::string wanted = whole;
    if (slash != std::string::npos) {
        std::puts("internal error: relative pathname and non-matching case sensitivity");
        directory = whole.substr(0, slash);
        wanted = whole.substr(slash + 1);
    }
    // "/name" has an empty directory part: that directory is the root.
    const std::string opened = directory.empty() ? "/" : directory;
    DIR* dir = opendir(opened.c_str());
    if (!dir) {
        const int why = errno;
        std::printf("cannot read directory %s - watch case sensitivity for directory names!\n",
                    directory.c_str());
        return IsMissingOnDisk(why) || why == EACCES ? ENOENT : why;
    }
    int result = ENOENT;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, wanted.c_str()) == 0 && MayBeFile(opened, *entry, links)) {
            found = directory == "." ? std::string(entry->d_name) : directory + '/' + entry->d_name;
            result = 0;
            break;
        }
    }
    closedir(dir);
    return result;
}

FILE* OpenStream(int fd, const char* mode, int& error) {
    FILE* f = fdopen(fd, mode);
    if (!f) {
        error = errno;
        close(fd);
    }
    return f;
}

// fopen for writing, refused for anything at the name but a regular file or a link to one, so
// that it never waits on a FIFO or writes into a device.
FILE* OpenAs(const char* name, const char* mode) {
    if (NamesNoRegularFile(name)) return nullptr;
    return std::fopen(name, mode);
}

// The resolution with its trace; `links` says how the search takes a link.
int Resolve(const char* name, std::string& result, Links links) {
    int error = 0;
    const int fd = OpenRegularOrFolder(name, error);
    if (fd >= 0) {
        close(fd);
        result = name;
        return 0;
    }
    std::printf("fopen(\"%s\", \"rb\") failed.\n", name);
    std::string found;
    const int search = FindEntryIgnoringCase(name, found, links);
    if (search != 0) {
        std::puts("GetNoCaseName4Input - bailing out");
        // Something at the name itself that cannot be read tells more than the search.
        return IsMissingOnDisk(error) ? (search == ENOENT ? ENOENT : search) : error;
    }
    std::printf("can open(\"%s\") luckily\n", found.c_str());
    result = found;
    return 0;
}

}  // namespace

// No such file: also when a directory part of the name is a file.
bool IsMissingOnDisk(int error) { return error == ENOENT || error == ENOTDIR; }

int ResolveForReading(const char* name, std::string& result) { return Resolve(name, result, Links::kAsTargets); }

int FindNameToReplace(const char* name, std::string& result) {
    return Resolve(name, result, Links::kAsThemselves) == 0 ? 1 : 0;
}

int GetNoCaseName4Input(const char* name, std::string& result) { return ResolveForReading(name, result) == 0 ? 1 : 0; }

int GetNoCaseName4Input(const char* name, char* result, std::size_t resultSize) {
    std::string resolved;
    if (!GetNoCaseName4Input(name, resolved)) return 0;
    if (resolved.size() >= resultSize) return 0;
    std::memcpy(result, resolved.c_str(), resolved.size() + 1);
    return 1;
}

FILE* OpenForReading(const char* name, int& error) {
    std::string resolved;
    if ((error = ResolveForReading(name, resolved)) != 0) return nullptr;
    const int fd = OpenRegular(resolved.c_str(), error);
    if (fd < 0) return nullptr;
    return OpenStream(fd, "rb", error);
}

std::string AbsolutePath(const char* name) {
    if (name[0] == '/' || name[0] == '\0') return name;
    std::vector<char> folder(1024);
    while (!getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE) return name;
        folder.resize(folder.size() * 2);
    }
    std::string path = folder.data();
    if (path.back() != '/') path += '/';
    return path + name;
}

FILE* fopen_case(const char* name, const char* mode) {
    const bool readsOnly = !std::strchr(mode, 'w') && !std::strchr(mode, 'a') && !std::strchr(mode, '+');
    // Opens a name the look-up found: reading only a regular file, writing only over one.
    const auto openFound = [mode, readsOnly](const char* found) -> FILE* {
        if (!readsOnly) return OpenAs(found, mode);
        int error = 0;
        const int fd = OpenRegular(found, error);
        return fd >= 0 ? OpenStream(fd, mode, error) : nullptr;
    };
    int error = 0;
    const int probe = OpenRegular(name, error);
    if (probe >= 0) {
        close(probe);
        if (FILE* f = openFound(name)) return f;
    }
    std::printf("fopen(\"%s\", \"rb\") failed. Mode is %s\n", name, mode);
    std::string found;
    if (FindEntryIgnoringCase(name, found, readsOnly ? Links::kAsTargets : Links::kAsThemselves) == 0) {
        FILE* f = openFound(found.c_str());
        std::printf("can open(\"%s\", \"%s\") luckily\n", found.c_str(), mode);
        return f;
    }
    std::puts("fopen_case - bailing out");
    if (!std::strchr(mode, 'w') && !std::strchr(mode, 'a')) return nullptr;
    FILE* f = OpenAs(name, mode);
    std::printf("ok, write mode - simply fopen now (%d)\n", f ? 1 : 0);
    return f;
}

FILE* OpenFileForWriting(const char* name, WriteOpenMode mode) {
    std::string resolved;
    const bool found = FindNameToReplace(name, resolved) == 1;
    // An archive member is always made under its own name, never over a file in another case.
    FILE* f = found && mode == WriteOpenMode::kReplace && resolved != name ? AtomicReplace::CreateInPlace(resolved) : nullptr;
    if (!f) {
        f = AtomicReplace::CreateInPlace(name);
        std::printf("ok, write mode - simply fopen now (%d)\n", f ? 1 : 0);
    }
    if (!f) f = AtomicReplace::CreateInPlace(name);
    if (!f) std::printf("can't write to file: %s\n", name);
    return f;
}
