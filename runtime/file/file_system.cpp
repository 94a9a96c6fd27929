// File-system commands over the C library and POSIX directories; names from file_names.h, the
// copy's destination through replacing_file.h, the listing's pattern from wildcard.h.
#include "runtime/file/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/array/string_array.h"
#include "runtime/file/file_names.h"
#include "runtime/file/replacing_file.h"
#include "runtime/file/wildcard.h"
#include "runtime/string/basic_string.h"

namespace {

// Deleter for FilePtr, so each stream closes when its pointer leaves scope; it only holds streams
// that OpenRegularFile opened "rb".
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The name resolved case-insensitively and opened "rb" when it is a regular file; null otherwise.
FilePtr OpenRegularFile(const BasicString& name) {
    int error = 0;
    return FilePtr(::OpenForReading(name.CStr(), error));
}

// Seeks to the end, reads the position, then rewinds so the caller's reads start at byte 0; any
// failed seek gives -1.
int64_t MeasureSize(FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    const int64_t size = ftello(f);
    if (fseeko(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace

int DirectoryExists(const char* path) {
    struct stat info;
    // stat follows links, so a link to a directory also counts as one.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

double ChangeDirectory(const BasicString& path) {
    const int changed = chdir(path.CStr()) == 0 ? 1 : 0;
    std::printf("chdir(\"%s\") = %d\n", path.CStr(), changed);
    return changed;
}

// Unlike FileExists, no case-insensitive look-up: std::remove gets the name as typed.
int DeleteFile(const BasicString& name) { return std::remove(name.CStr()) == 0 ? 0 : -1; }

// Exists only when the look-up finds a regular file it can open; a folder or FIFO gives 0.0.
double FileExists(const BasicString& name) { return OpenRegularFile(name) ? 1.0 : 0.0; }

double FileSize(const BasicString& name) {
    FilePtr f = OpenRegularFile(name);
    if (!f) return 0;
    const int64_t size = MeasureSize(f.get());
    // An empty file and a failed measure both give 0; a 5 GiB file is clamped to 4294967295.
    if (size <= 0) return 0;
    return static_cast<double>(std::min<int64_t>(size, 4294967295LL));
}

void CopyFile(const BasicString& source, const BasicString& destination) {
    FilePtr in = OpenRegularFile(source);
    if (!in) return;
    ReplacingFile out;
    // When the destination cannot be opened, nothing is read and the old destination stays.
    if (!out.Open(destination.CStr())) return;
    int64_t left = MeasureSize(in.get());
    // An unmeasurable source skips the loop, and the mark makes Commit keep the old destination.
    if (left < 0) out.MarkFailed();
    char block[4096];
    while (left > 0) {
        // Block sizes for 10000 bytes: 4096, 4096, then 1808.
        const std::size_t count = left < static_cast<int64_t>(sizeof block) ? static_cast<std::size_t>(left) : sizeof block;
        // A short read (the source shrank) or a short write stops the copy as failed.
        if (std::fread(block, 1, count, in.get()) != count || std::fwrite(block, 1, count, out.file()) != count) {
            out.MarkFailed();
            break;
        }
        left -= static_cast<int64_t>(count);
    }
    out.Commit();
}

BasicString GetCurrentDirectory() {
    std::string path;
    // Starts at 260 bytes and doubles on ERANGE; any other failure leaves the path empty, which
    // ends up as "/".
    std::vector<char> buffer(260);
    while (true) {
        if (getcwd(buffer.data(), buffer.size())) {
            path = buffer.data();
            break;
        }
        if (errno != ERANGE) break;
        buffer.resize(buffer.size() * 2);
    }
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (path.empty() || path.back() != '/') path += '/';
    return BasicString(path.c_str());
}

double ListDirectory(const BasicString& pattern, StringArray& result) {
    DIR* dir = opendir(".");
    if (!dir) {
        result.Dimension(0);
        return 0;
    }
    std::vector<std::string> directories;
    std::vector<std::string> files;
    while (const dirent* entry = readdir(dir)) {
        struct stat info;
        // Folders pass without the pattern; an entry stat cannot follow (a dangling link) is
        // tested as a file.
        if (stat(entry->d_name, &info) == 0 && S_ISDIR(info.st_mode)) {
            directories.emplace_back(entry->d_name);
        } else if (WildcardMatch(pattern.CStr(), entry->d_name)) {
            files.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    result.Dimension(static_cast<double>(directories.size() + files.size()));
    int32_t i = 0;
    for (const std::string& name : directories) result.At(i++) = name.c_str();
    for (const std::string& name : files) result.At(i++) = name.c_str();
    // For 3 folders and 5 files: 5 + 65536 * 3 = 196613.
    return static_cast<double>(files.size()) + 65536.0 * static_cast<double>(directories.size());
}
