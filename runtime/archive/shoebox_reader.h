// Reading the packed archive's format: the 7-byte trailer ("sbX" and a 32-bit directory
// offset), the directory of named members and a member's packed bytes. The archive is
// outside input: every offset, size and read is checked against the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr char kShoeboxMagic[3] = {'s', 'b', 'X'};
constexpr long kShoeboxTrailerSize = 7;
// A member record starts with its 4-byte unpacked length.
constexpr int32_t kShoeboxMemberHeaderSize = 4;

struct ShoeboxMember {
    std::string name;        // as stored in the directory
    int32_t offset = 0;      // as stored: from the start, or from the end when the directory is
    int32_t size = 0;        // bytes of the member record
    std::vector<uint8_t> packed;  // the member record: length header and LZO1X data
};

enum class ShoeboxLookup {
    kFound,
    kNotShoebox,     // the trailer's magic is not "sbX"
    kUnreadable,     // trailer or directory cannot be read (short, out of the file, not a file)
    kNoSuchMember,   // the directory holds no entry of that name
    kDamagedMember,  // the entry points outside the file or at a record too short to be one
};

// Looks up `name` (a last path component) in the archive's directory ignoring ASCII letter
// case; the first matching entry wins. On kFound the member's record has been read.
ShoeboxLookup FindShoeboxMember(FILE* archive, const std::string& name, ShoeboxMember& member);
