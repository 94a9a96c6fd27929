// ReplacingFile (image_file_save.h): the temporary file is created exclusively (never an
// existing file or link) with the usual permissions, beside the target so that the rename stays
// on one file system.
#include "engine/gfx2d/image_file_save.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "runtime/file/file_names.h"

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Open(const char* name, bool reportPlainOpen) {
    Discard();
    failed_ = false;
    std::string resolved;
    const bool existing = name[0] != '\0' && GetNoCaseName4Input(name, resolved);
    target_ = existing ? resolved : std::string(name);
    // The trace tells when the file is written under the plain name, not one found in another case.
    const bool otherCase = existing && resolved != name;
    if (!target_.empty()) {
        for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
            temp_ = target_ + ".part" + std::to_string(getpid()) + "-" + std::to_string(attempt);
            const int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                break;
            }
            file_ = fdopen(fd, "wb");
            if (!file_) {
                close(fd);
                std::remove(temp_.c_str());
            }
        }
    }
    if (!file_) temp_.clear();
    if (reportPlainOpen && !otherCase) std::printf("ok, write mode - simply fopen now (%d)\n", file_ ? 1 : 0);
    return file_ != nullptr;
}

bool ReplacingFile::Commit() {
    if (!file_) return false;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !flushed || !closed || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        std::remove(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    return true;
}

void ReplacingFile::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
}
