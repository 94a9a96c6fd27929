// Case-insensitive resolution of file names (GetNoCaseName4Input, fopen_case) and the
// write-open rule. Uses opendir/readdir for the directory search and open(2) so that writing never
// follows a link; every trace line goes to standard output as the engine's console shows it.
#include "runtime/file/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool OpensForReading(const char* name) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Looks in the name's directory for an entry equal to its last component ignoring case and
// builds the name to use. Only the last component may differ in case: the directory part is
// opened as it stands.
bool FindEntryIgnoringCase(const char* name, std::string& found) {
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
    DIR* dir = opendir(directory.empty() ? "/" : directory.c_str());
    if (!dir) {
        std::printf("cannot read directory %s - watch case sensitivity for directory names!\n",
                    directory.c_str());
        return false;
    }
    bool matched = false;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, wanted.c_str()) == 0) {
            found = directory == "." ? std::string(entry->d_name) : directory + '/' + entry->d_name;
            matched = true;
            break;
        }
    }
    closedir(dir);
    return matched;
}

// A new file that did not exist before; an existing file or link at the name makes it fail.
FILE* CreateExclusive(const char* name) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
}

// Opens the file "wb" (created or emptied) without following a link: a link at the name is
// removed and a new file takes its name, so nothing outside the folder is ever written.
FILE* OpenReplacingLinks(const char* name) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP && unlink(name) == 0) {
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
}

FILE* OpenWith(WriteOpenMode mode, const char* name) {
    return mode == WriteOpenMode::kCreateExclusive ? CreateExclusive(name) : OpenReplacingLinks(name);
}

}  // namespace

int GetNoCaseName4Input(const char* name, std::string& result) {
    if (OpensForReading(name)) {
        result = name;
        return 1;
    }
    std::printf("fopen(\"%s\", \"rb\") failed.\n", name);
    std::string found;
    if (!FindEntryIgnoringCase(name, found)) {
        std::puts("GetNoCaseName4Input - bailing out");
        return 0;
    }
    std::printf("can open(\"%s\") luckily\n", found.c_str());
    result = found;
    return 1;
}

int GetNoCaseName4Input(const char* name, char* result, std::size_t resultSize) {
    std::string resolved;
    if (!GetNoCaseName4Input(name, resolved)) return 0;
    if (resolved.size() >= resultSize) return 0;
    std::memcpy(result, resolved.c_str(), resolved.size() + 1);
    return 1;
}

FILE* fopen_case(const char* name, const char* mode) {
    if (OpensForReading(name)) {
        if (FILE* f = std::fopen(name, mode)) return f;
    }
    std::printf("fopen(\"%s\", \"rb\") failed. Mode is %s\n", name, mode);
    std::string found;
    if (FindEntryIgnoringCase(name, found)) {
        FILE* f = std::fopen(found.c_str(), mode);
        std::printf("can open(\"%s\", \"%s\") luckily\n", found.c_str(), mode);
        return f;
    }
    std::puts("fopen_case - bailing out");
    if (!std::strchr(mode, 'w') && !std::strchr(mode, 'a')) return nullptr;
    FILE* f = std::fopen(name, mode);
    std::printf("ok, write mode - simply fopen now (%d)\n", f ? 1 : 0);
    return f;
}

FILE* OpenFileForWriting(const char* name, WriteOpenMode mode) {
    std::remove(name);
    FILE* f = nullptr;
    std::string resolved;
    if (GetNoCaseName4Input(name, resolved)) f = OpenWith(mode, resolved.c_str());
    if (!f) {
        f = OpenWith(mode, name);
        std::printf("ok, write mode - simply fopen now (%d)\n", f ? 1 : 0);
    }
    if (!f) f = OpenWith(mode, name);
    if (!f) std::printf("can't write to file: %s\n", name);
    return f;
}
