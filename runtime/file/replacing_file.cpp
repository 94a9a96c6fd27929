// ReplacingFile (replacing_file.h): the temporary file is created exclusively and without
// following links, beside the target so that the rename stays on one file system.
#include "runtime/file/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/file/file_names.h"

namespace {

constexpr const char* kTempPrefix = ".quorbel-save-";

// Where the target's folder ends: everything up to and including its last '/', or "" for a
// name in the working directory.
std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ".quorbel-save-<16 hex digits>-" for the target's last component (64-bit FNV-1a).
std::string TempStem(const std::string& target) {
    const std::string folder = FolderPart(target);
    uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = folder.size(); i < target.size(); ++i) {
        hash ^= static_cast<unsigned char>(target[i]);
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016" PRIx64, hash);
    return std::string(kTempPrefix) + digits + "-";
}

// Removes the temporary files of earlier saves of this target that never finished: the stem
// followed by a process number.
void RemoveLeftovers(const std::string& target) {
    const std::string folder = FolderPart(target);
    const std::string stem = TempStem(target);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, stem.c_str(), stem.size()) != 0) continue;
        const char* pid = name + stem.size();
        if (*pid == '\0' || std::strspn(pid, "0123456789") != std::strlen(pid)) continue;
        unlink((folder + name).c_str());
    }
    closedir(dir);
}

}  // namespace

std::string ReplacingFile::TemporaryName(const std::string& target) {
    return FolderPart(target) + TempStem(target) + std::to_string(getpid());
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
    if (!target_.empty()) {
        RemoveLeftovers(target_);
        temp_ = TemporaryName(target_);
        const int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat old;
            if (stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
            file_ = fdopen(fd, "wb");
            if (!file_) {
                close(fd);
                unlink(temp_.c_str());
            }
        }
    }
    if (!file_) temp_.clear();
    if (hostFile_) return file_ != nullptr;
    if (reportPlainOpen && !otherCase) std::printf("ok, write mode - simply fopen now (%d)\n", file_ ? 1 : 0);
    if (!file_) std::printf("can't write to file: %s\n", name);
    return file_ != nullptr;
}

bool ReplacingFile::Commit() {
    if (!file_) return false;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    const bool replaced = !failed_ && flushed && closed && std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!replaced) {
        unlink(temp_.c_str());
        if (!hostFile_) std::printf("can't write to file: %s\n", name_.c_str());
    }
    temp_.clear();
    return replaced;
}

void ReplacingFile::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}
