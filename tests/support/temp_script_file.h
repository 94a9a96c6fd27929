// A headless input script for one test: written to a fresh file under /tmp when made, removed
// when it goes. path() is empty when the file could not be written; the test then fails.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class TempScriptFile {
public:
    TempScriptFile(const std::string& text, const char* stem) {
        std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0) return;
        const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (written) path_ = pattern;
        else std::remove(pattern.c_str());
    }
    ~TempScriptFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TempScriptFile(const TempScriptFile&) = delete;
    TempScriptFile& operator=(const TempScriptFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
