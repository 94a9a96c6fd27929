// Name resolution through a packed-archive record: disk first (case-insensitively), then the
// archive's member, unpacked by PackedStream into a temporary file in the SD card folder
// (vgp2x::SdCardMount). A damaged member or an unwritten temporary file fails the resolution.
#include "runtime/archive/shoebox.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/vgp2x/os_calls.h"
#include "runtime/archive/packed_stream.h"
#include "runtime/archive/shoebox_reader.h"
#include "runtime/file/file_names.h"
#include "runtime/string/basic_string.h"

Shoebox* gGeneralShoebox = nullptr;
Shoebox* gMusicShoebox = nullptr;

void Shoebox::Reset() {
    enabled = 1;
    if (!lastTempFile.empty()) std::remove(lastTempFile.c_str());
    lastTempFile.clear();
    archivePath.clear();
}

std::string ShoeboxTempFileName(int32_t memberOffset, int32_t memberSize, const std::string& memberName) {
    const auto letter = [](int32_t value) {
        return static_cast<char>('A' + static_cast<uint8_t>(static_cast<uint32_t>(value)) % 26);
    };
    return vgp2x::SdCardMount() + "sbx" + letter(memberOffset) + letter(memberSize) + memberName;
}

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens what the look-up found, a regular file or a folder (which reads no bytes), never
// waiting: it may have become a FIFO since.
FilePtr OpenFound(const std::string& name) {
    int error = 0;
    const int fd = OpenRegularOrFolder(name.c_str(), error);
    if (fd < 0) return nullptr;
    FilePtr file(fdopen(fd, "rb"));
    if (!file) close(fd);
    return file;
}

// Everything after the last '/' or '\\'.
std::string LastPathComponent(const char* name) {
    const char* last = name;
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '\\') last = p + 1;
    }
    return last;
}

// Writes the member into a freshly created temporary file; a partial file is removed.
bool WriteTempFile(const std::string& path, const PackedStream& stream) {
    FILE* f = OpenFileForWriting(path.c_str(), WriteOpenMode::kCreateExclusive);
    if (!f) return false;
    const std::size_t length = static_cast<std::size_t>(stream.Length());
    bool written = length == 0 || std::fwrite(stream.Output(), 1, length, f) == length;
    written = std::fclose(f) == 0 && written;
    if (!written) std::remove(path.c_str());
    return written;
}

int CannotOpen(int reason, const char* name) {
    std::printf("can't open(%d): %s\n", reason, name);
    return 0;
}

// The resolution proper; `touched` tells whether `result` was written (emptied or set).
// `diskError` tells why the name did not open on the disk (0 when it did; ENOENT when nothing is there).
int Resolve(Shoebox* box, const char* name, std::string& result, bool& touched, int& diskError) {
    if (box && !box->lastTempFile.empty()) {
        std::remove(box->lastTempFile.c_str());
        box->lastTempFile.clear();
    }
    touched = true;
    result.clear();
    diskError = ENOENT;
    if (!name || !*name) return 0;
    std::string onDisk;
    diskError = ResolveForReading(name, onDisk);
    if (diskError == 0) {
        if (OpenFound(onDisk)) {
            result = name;  // loaders resolve the letter case again when they open it
            return 1;
        }
        diskError = EIO;
    }
    touched = false;
    if (!box || !box->enabled) return CannotOpen(0, name);
    if (box->archivePath.empty()) {
        box->enabled = 0;
        return CannotOpen(2, name);
    }
    std::string archiveName;
    FilePtr archive;
    if (GetNoCaseName4Input(box->archivePath.c_str(), archiveName)) archive = OpenFound(archiveName);
    if (!archive) {
        box->enabled = 0;
        return CannotOpen(1, name);
    }

    ShoeboxMember member;
    const ShoeboxLookup lookup = FindShoeboxMember(archive.get(), LastPathComponent(name), member);
    archive.reset();
    if (lookup == ShoeboxLookup::kNotShoebox) {
        box->enabled = 0;
        return 0;
    }
    touched = true;
    if (lookup != ShoeboxLookup::kFound) return CannotOpen(3, name);

    PackedStream stream;
    stream.mode = PackedStream::kModeLzo1x;
    stream.Unpack(member.packed.data(), member.packed.size());
    if (!stream.Complete() || vgp2x::SdCardMount().empty()) return CannotOpen(3, name);
    const std::string tempName = ShoeboxTempFileName(member.offset, member.size, member.name);
    if (!WriteTempFile(tempName, stream)) return CannotOpen(3, name);
    box->lastTempFile = tempName;
    result = tempName;
    return 1;
}

}  // namespace

int ResolveShoeboxFile(Shoebox* box, const char* name, std::string& result, int* diskError) {
    std::string resolved;
    bool touched = false;
    int why = 0;
    const int found = Resolve(box, name, resolved, touched, why);
    if (diskError) *diskError = why;
    if (touched) result = resolved;
    return found;
}

int ResolveShoeboxFile(Shoebox* box, const char* name, char* result, std::size_t resultSize) {
    const std::string requested = name ? name : "";  // the buffer may be the name's own
    std::string resolved;
    bool touched = false;
    int why = 0;
    int found = Resolve(box, name ? requested.c_str() : nullptr, resolved, touched, why);
    if (found && resolved.size() >= resultSize) {
        found = 0;
        resolved.clear();
    }
    if (touched && resultSize > 0) std::memcpy(result, resolved.c_str(), resolved.size() + 1);
    return found;
}

void ConfigureShoeboxes(const char* generalArchive, const char* musicArchive) {
    const std::pair<Shoebox*, const char*> records[] = {{gGeneralShoebox, generalArchive},
                                                        {gMusicShoebox, musicArchive}};
    for (const auto& [box, archive] : records) {
        if (!box) continue;
        box->Reset();
        box->archivePath = archive ? archive : "";
    }
}

void ConfigureShoeboxes(const BasicString& generalArchive, const BasicString& musicArchive) {
    ConfigureShoeboxes(generalArchive.CStr(), musicArchive.CStr());
}
