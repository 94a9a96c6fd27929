// Case-insensitive file names and the one rule by which the engine opens a file for writing.
// Game programs name files in whatever case their authors typed; only the last path component
// is matched ignoring case, directory parts must match exactly. Leans on the C library only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Resolves a name for reading: 1 and the name to open in `result`, or 0 with `result` unchanged.
// Prints the trace lines of the search on standard output.
int GetNoCaseName4Input(const char* name, std::string& result);
// The same into a caller's buffer; a name that does not fit counts as not found (0, untouched).
int GetNoCaseName4Input(const char* name, char* result, std::size_t resultSize);
template <std::size_t N>
int GetNoCaseName4Input(const char* name, char (&result)[N]) {
    return GetNoCaseName4Input(name, result, N);
}

// fopen that finds the file when only the case of its last component differs; write and
// append modes fall back to the name as passed. Null when nothing could be opened.
FILE* fopen_case(const char* name, const char* mode);

// How the write-open rule creates a file: `kReplace` overwrites a file that differs from the
// name only in case, and replaces a link there by a new file instead of writing through it;
// `kCreateExclusive` makes a fresh file and never reuses an existing one, for files in a shared
// folder (archive members unpacked to the SD card).
enum class WriteOpenMode { kReplace, kCreateExclusive };

// The write-open rule: remove the old file, open "wb" through the case-insensitive name, else
// under the plain name (twice). Null, after "can't write to file: ...", when all of it failed.
// For writers that keep a file open (channels, downloads); whole-file saves use ReplacingFile.
FILE* OpenFileForWriting(const char* name, WriteOpenMode mode = WriteOpenMode::kReplace);
