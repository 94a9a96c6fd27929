// Case-insensitive file names and the one rule by which the engine opens a file for writing.
// Game programs name files in whatever case their authors typed; only the last path component
// is matched ignoring case, directory parts must match exactly. A look-up never opens a FIFO,
// device or socket, so it never blocks: such a name, or a link to one, does not resolve. Only a regular file is
// opened for reading. Leans on the C library and POSIX files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/host/regular_file.h"  // OpenRegular: a regular file as it is named, no look-up

// Resolves a name for reading: 1 and the name to open in `result` (a regular file or a folder,
// or a link to one), or 0 with `result` unchanged. Prints the trace lines of the search on standard output.
int GetNoCaseName4Input(const char* name, std::string& result);
// The same into a caller's buffer; a name that does not fit counts as not found (0, untouched).
int GetNoCaseName4Input(const char* name, char* result, std::size_t resultSize);
template <std::size_t N>
int GetNoCaseName4Input(const char* name, char (&result)[N]) {
    return GetNoCaseName4Input(name, result, N);
}

// The resolution with the reason it failed: 0 and the name in `result`; ENOENT when nothing of
// that name exists (in any case of its last component); any other errno value when something
// is there that cannot be read: EINVAL for a FIFO, device or socket, EMFILE, EACCES and the like
// for a file that could not be looked at.
int ResolveForReading(const char* name, std::string& result);
// The name a write replaces: as GetNoCaseName4Input, with the same trace, but a link found in
// another case is taken as itself whatever it leads to (a dangling one too), since the write
// replaces the link; 1 and the name, or 0.
int FindNameToReplace(const char* name, std::string& result);
// Whether a look-up's error means nothing is at the name (as against something unreadable).
bool IsMissingOnDisk(int error);

// Opens a name for reading as the loaders do (resolution above, then "rb"); never blocks and
// opens nothing but a regular file. Null with `error` set as ResolveForReading sets it, EISDIR
// for a folder, or the errno of the open.
FILE* OpenForReading(const char* name, int& error);

// The absolute form of a name, so that it keeps meaning the same file when the working folder
// changes: the working folder and '/' before a relative name. The name as given when the working
// folder cannot be read.
std::string AbsolutePath(const char* name);

// fopen that finds the file when only the case of its last component differs; write and
// append modes fall back to the name as passed. Null when nothing could be opened. Reading opens
// only a regular file.
FILE* fopen_case(const char* name, const char* mode);

// How the write-open rule creates a file: `kReplace` overwrites a file that differs from the
// name only in case; `kCreateExclusive` always makes the file under the name as given, for files
// in a shared folder (archive members unpacked to the SD card).
enum class WriteOpenMode { kReplace, kCreateExclusive };

// The write-open rule: the new file is created beside the old one and takes its place once it is
// open, so nothing is removed before then; a link at the name is replaced, never written through,
// by a file with the access of the file it led to. Only a regular file or a link is replaced: a
// folder, device, FIFO or socket at the name fails. Trace: the resolution's lines, "ok, write mode
// - simply fopen now (%d)\n" unless a file in another case was found, one retry, and "can't write
// to file: %s\n" when all failed. For writers that keep a file open (channels, archive members);
// whole-file saves use ReplacingFile.
FILE* OpenFileForWriting(const char* name, WriteOpenMode mode = WriteOpenMode::kReplace);
