// Builds packed archives for tests: member records compressed with liblzo2's LZO1X-1, placed
// where the test wants them, a directory and the "sbX" trailer; damaged forms by hand.
#pragma once

#include <lzo/lzo1x.h>

#include <cstdint>
#include <string>
#include <vector>

// A member record: the unpacked length (uint32 little-endian) and the LZO1X data.
inline std::string LzoMemberRecord(const std::string& content) {
    lzo_init();
    std::vector<unsigned char> packed(content.size() + content.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint packedSize = packed.size();
    const unsigned char none = 0;
    lzo1x_1_compress(content.empty() ? &none : reinterpret_cast<const unsigned char*>(content.data()),
                     content.size(), packed.data(), &packedSize, work.data());
    std::string record;
    const uint32_t n = static_cast<uint32_t>(content.size());
    for (int i = 0; i < 4; ++i) record += static_cast<char>(n >> (8 * i));
    record.append(reinterpret_cast<const char*>(packed.data()), packedSize);
    return record;
}

inline std::string Int32Bytes(int32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

class ArchiveBuilder {
public:
    // Pads the member data up to `offset` (the data area starts at 0).
    ArchiveBuilder& PadTo(std::size_t offset) {
        if (data_.size() < offset) data_.resize(offset, '#');
        return *this;
    }
    // Adds a member record and its directory entry pointing at it.
    ArchiveBuilder& Add(const std::string& name, const std::string& record) {
        entries_.push_back({name, static_cast<int64_t>(data_.size()), static_cast<int32_t>(record.size())});
        data_ += record;
        return *this;
    }
    ArchiveBuilder& AddMember(const std::string& name, const std::string& content) {
        return Add(name, LzoMemberRecord(content));
    }
    // A directory entry with whatever offset and size the test gives.
    ArchiveBuilder& AddEntry(const std::string& name, int32_t offset, int32_t size) {
        entries_.push_back({name, offset, size, true});
        return *this;
    }
    // Directory offset and member offsets counted from the end of the file.
    ArchiveBuilder& FromEnd() {
        fromEnd_ = true;
        return *this;
    }

    std::string Build() const {
        const int64_t origin = Origin();
        std::string archive = data_;
        const int64_t directory = static_cast<int64_t>(archive.size());
        for (const Entry& e : entries_) {
            archive += static_cast<char>(e.name.size());
            archive += e.name;
            archive += Int32Bytes(static_cast<int32_t>(e.verbatim ? e.offset : e.offset - origin));
            archive += Int32Bytes(e.size);
        }
        archive += '\0';
        archive += "sbX" + Int32Bytes(static_cast<int32_t>(directory - origin));
        return archive;
    }

    // The named member's offset as its directory entry stores it.
    int32_t StoredOffsetOf(const std::string& name) const {
        for (const Entry& e : entries_) {
            if (e.name == name) return static_cast<int32_t>(e.verbatim ? e.offset : e.offset - Origin());
        }
        return -1;
    }

private:
    int64_t Origin() const {
        if (!fromEnd_) return 0;
        std::size_t directorySize = 1;
        for (const Entry& e : entries_) directorySize += 1 + e.name.size() + 8;
        return static_cast<int64_t>(data_.size() + directorySize + 7);
    }

    struct Entry {
        std::string name;
        int64_t offset;
        int32_t size;
        bool verbatim = false;
    };
    std::string data_;
    std::vector<Entry> entries_;
    bool fromEnd_ = false;
};
