// The packed-archive records through which every loader finds its files: the file itself when
// it exists on disk, else the archive member with the same last path component, unpacked into
// a temporary file in the SD card folder. Each record owns at most one temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class BasicString;

struct Shoebox {
    // 1 = a missing file is looked up in the archive; cleared when the archive is unusable.
    uint8_t enabled = 1;
    std::string archivePath;
    // The temporary file of the member unpacked last through this record; empty when none.
    std::string lastTempFile;

    Shoebox() = default;
    Shoebox(const Shoebox&) = delete;
    Shoebox& operator=(const Shoebox&) = delete;
    ~Shoebox() { Reset(); }

    // Enabled again, the last temporary file removed, no archive path.
    void Reset();
};

// Created by the engine's start-up (music first) and freed at shutdown.
extern Shoebox* gGeneralShoebox;
extern Shoebox* gMusicShoebox;

// 1 and a name that opens in `result` (the requested name when it is on disk, else the
// temporary file of its archive member), or 0. Removes the record's previous temporary file
// first, whatever the outcome. A null record behaves as a disabled one. `diskError`, when given,
// tells why the name itself did not open on the disk: 0 when it did, ENOENT or ENOTDIR when
// nothing is there, another errno when something there cannot be read.
int ResolveShoeboxFile(Shoebox* box, const char* name, std::string& result, int* diskError = nullptr);
// The same into a caller's buffer, which may be the name's own; an answer that does not fit
// counts as a failure (0, buffer emptied).
int ResolveShoeboxFile(Shoebox* box, const char* name, char* result, std::size_t resultSize);
template <std::size_t N>
int ResolveShoeboxFile(Shoebox* box, const char* name, char (&result)[N]) {
    return ResolveShoeboxFile(box, name, result, N);
}

// Resets both records and points them at their archives (first the general one).
void ConfigureShoeboxes(const char* generalArchive, const char* musicArchive);
void ConfigureShoeboxes(const BasicString& generalArchive, const BasicString& musicArchive);

// The temporary file a member is unpacked to: the SD card folder, "sbx", two capital letters
// from the low bytes of the member's stored offset and size, and the member's name.
std::string ShoeboxTempFileName(int32_t memberOffset, int32_t memberSize, const std::string& memberName);
