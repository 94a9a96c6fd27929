// Temporary names of the replacing save (temporary_names.h): a 64-bit FNV-1a hash of the
// target's last component, the process id, and 64 bits from the kernel's random numbers.
#include "platform/host/temporary_names.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTempPrefix = ".quorbel-save-";
constexpr std::size_t kHashDigits = 16;

std::string Hex(uint64_t value) {
    char digits[kHashDigits + 1];
    std::snprintf(digits, sizeof digits, "%016" PRIx64, value);
    return digits;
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

bool IsHexDigits(const char* text, std::size_t count) {
    return std::strspn(text, "0123456789abcdef") >= count;
}

// A temporary name's end after the stem: a process number, and (from the token's version on)
// '-' and 16 hex digits.
bool IsTemporaryTail(const char* tail) {
    const std::size_t digits = std::strspn(tail, "0123456789");
    if (digits == 0) return false;
    if (tail[digits] == '\0') return true;
    const char* token = tail + digits;
    return token[0] == '-' && std::strlen(token + 1) == kHashDigits && IsHexDigits(token + 1, kHashDigits);
}

}  // namespace

std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FolderToOpen(const std::string& target) {
    const std::string folder = FolderPart(target);
    return folder.empty() ? "." : folder;
}

uint64_t TargetHash(const std::string& target) {
    uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = FolderPart(target).size(); i < target.size(); ++i) {
        hash ^= static_cast<unsigned char>(target[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string TemporaryStem(const std::string& target) { return std::string(kTempPrefix) + Hex(TargetHash(target)) + "-"; }

std::string TemporaryName(const std::string& target) {
    return FolderPart(target) + TemporaryStem(target) + std::to_string(getpid()) + "-" + Hex(Token());
}

bool IsTemporaryName(const char* name, uint64_t& hash, std::size_t& stemLength) {
    const std::size_t prefix = std::strlen(kTempPrefix);
    if (std::strncmp(name, kTempPrefix, prefix) != 0 || !IsHexDigits(name + prefix, kHashDigits) ||
        name[prefix + kHashDigits] != '-' || !IsTemporaryTail(name + prefix + kHashDigits + 1)) {
        return false;
    }
    hash = std::strtoull(std::string(name + prefix, kHashDigits).c_str(), nullptr, 16);
    stemLength = prefix + kHashDigits + 1;
    return true;
}

bool NamesTheOpenFile(const std::string& path, int fd) {
    struct stat byPath, open;
    return lstat(path.c_str(), &byPath) == 0 && fstat(fd, &open) == 0 && byPath.st_dev == open.st_dev &&
           byPath.st_ino == open.st_ino;
}
