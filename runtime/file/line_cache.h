// The line-file cache: a text file of up to 256 lines held in memory, read and written line by
// line by file name and line number. Naming another file writes a changed one back (through
// ReplacingFile) and loads the new one through the general packed archive. A write-back changes
// only the lines that were stored (written with "\r\n"): every other line, an over-long line
// that reads as two, and whatever lies past the 256th line keep their bytes. Errors here (7: line
// above 255, 3: file not loaded) are only recorded; the reads answer "NO_DATA" or "NO_FILE"
// instead. Leans on BasicString, the runtime-error record, file names and the archive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/lib/core_startup.h"
#include "runtime/string/basic_string.h"

constexpr int kLineFileLines = 256;
// Bytes of text one line may hold, stored or read: the longest line the reader makes, and every
// line up to it reads back as written. One more for the zero byte.
constexpr int kLineFileLineBytes = 1024;

struct LineCache {
    // Writes a changed file back, forgets it and loads the named one (null: none). 0, or 3 when
    // the named file could not be loaded. A missing file stays selected, without lines, and the
    // next write-back creates it. A file that is there but cannot be read (no descriptor free,
    // no permission, a folder at the name, a read error) is not selected at all: it is never
    // written over, and naming it again tries again. Naming the cached file again (exactly,
    // case counts) keeps it as it is. The write-back goes to the file that was loaded, whatever
    // the working folder is by then.
    int SelectFile(const char* name);
    // Stores text (cut to 1024 bytes) as a line of the file; a line above 255 records error 7.
    // A text with a line feed or carriage return would split the line at write-back: it is
    // refused with a message, the slot keeping its text. Nothing is stored into a file that
    // could not be read (error 3).
    void StoreLine(const char* name, uint32_t line, const BasicString& text);
    // The line without trailing control bytes; "NO_DATA" when empty or above 255 (error 7),
    // "NO_FILE" when the file could not be loaded.
    void ReadLine(const char* name, uint32_t line, BasicString& result);
    // Writes a changed file back and forgets it. False when the write-back failed.
    bool Flush();

    std::string fileName;  // as the program gave it; empty when none
    char lines[kLineFileLines][kLineFileLineBytes + 1] = {};  // each zero-terminated
    int32_t maxLine = 0;  // the highest line held; 0 for an empty file
    uint8_t dirty = 0;    // 1 once a line was stored since the file was selected

private:
    enum class Selected { kLoaded, kMissing, kUnreadable };
    Selected Select(const char* name);
    bool WriteBack();
    bool CopyRest(FILE* out) const;
    void Clear();
    bool LoadFrom(FILE* file);

    std::string savePath_;                     // the file's absolute name: where the write-back goes
    std::string original_[kLineFileLines];     // the bytes each loaded line came from, line end included
    bool stored_[kLineFileLines] = {};         // lines changed since the file was loaded
    int32_t loadedLines_ = 0;                  // lines that came from the file
    int rest_ = -1;                            // the file, kept open when it holds more than 256 lines
    int64_t restOffset_ = 0;                   // where that rest starts
};

extern CoreGlobal<LineCache> gLineCache;

void WriteLineFileText(const BasicString& name, double line, const BasicString& text);
// Stores the number's text (0.5 as ".5").
void WriteLineFileNumber(const BasicString& name, double line, double value);
void ReadLineFileText(const BasicString& name, double line, BasicString& result);
// The line's text read as a number ("NO_FILE" and "NO_DATA" read 0).
void ReadLineFileNumber(const BasicString& name, double line, double& result);

// Writes a changed line file back and empties the cache: the exit clean-up (gLineCache->Flush();
// the engine's shutdown calls that too).
void FlushLineCache();
