// Trailer, directory and member reads of the packed archive, with 64-bit position arithmetic
// so that no stored offset can wrap past the checks.
#include "runtime/archive/shoebox_reader.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

namespace {

int32_t Int32LE(const uint8_t* p) {
    const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(u);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Sequential reads inside a regular file of known size; every read must be whole.
class ArchiveReader {
public:
    explicit ArchiveReader(FILE* file) : file_(file) {
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) size_ = info.st_size;
    }
    int64_t Size() const { return size_; }
    bool SeekTo(int64_t position) {
        if (position < 0 || position > size_) return false;
        return fseeko(file_, position, SEEK_SET) == 0;
    }
    bool Read(void* into, std::size_t count) {
        return count == 0 || std::fread(into, 1, count, file_) == count;
    }

private:
    FILE* file_;
    int64_t size_ = -1;  // not a regular file
};

}  // namespace

ShoeboxLookup FindShoeboxMember(FILE* archive, const std::string& name, ShoeboxMember& member) {
    ArchiveReader reader(archive);
    uint8_t trailer[kShoeboxTrailerSize];
    if (reader.Size() < kShoeboxTrailerSize || !reader.SeekTo(reader.Size() - kShoeboxTrailerSize) ||
        !reader.Read(trailer, sizeof trailer)) {
        return ShoeboxLookup::kUnreadable;
    }
    if (std::memcmp(trailer, kShoeboxMagic, sizeof kShoeboxMagic) != 0) return ShoeboxLookup::kNotShoebox;

    // A negative directory offset counts from the end, and so do the members' offsets.
    const int32_t directoryOffset = Int32LE(trailer + 3);
    const int64_t origin = directoryOffset < 0 ? reader.Size() : 0;
    if (!reader.SeekTo(origin + directoryOffset)) return ShoeboxLookup::kUnreadable;

    // Entries follow one another up to a length byte of 0; an empty name (one that ended
    // with a separator) never matches.
    for (;;) {
        uint8_t nameLength = 0;
        if (!reader.Read(&nameLength, 1)) return ShoeboxLookup::kUnreadable;
        if (nameLength == 0) return ShoeboxLookup::kNoSuchMember;
        std::string entryName(nameLength, '\0');
        uint8_t location[8];
        if (!reader.Read(&entryName[0], nameLength) || !reader.Read(location, sizeof location)) {
            return ShoeboxLookup::kUnreadable;
        }
        if (!name.empty() && EqualIgnoringCase(entryName, name)) {
            member.name = entryName;
            member.offset = Int32LE(location);
            member.size = Int32LE(location + 4);
            break;
        }
    }

    const int64_t start = origin + member.offset;
    if (member.size < kShoeboxMemberHeaderSize || start < 0 || start + member.size > reader.Size()) {
        return ShoeboxLookup::kDamagedMember;
    }
    member.packed.resize(static_cast<std::size_t>(member.size));
    if (!reader.SeekTo(start) || !reader.Read(member.packed.data(), member.packed.size())) {
        return ShoeboxLookup::kDamagedMember;
    }
    return ShoeboxLookup::kFound;
}
