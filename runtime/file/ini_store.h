// The INI store: sections of key=value entries read from and written to INI text, one global
// store `gIni` for the language's INI commands. Names and keys compare ignoring ASCII letter case
// and keep their spelling; the first match wins. Files come through the general packed archive
// and are saved through ReplacingFile with "\r\n" line ends. Leans on BasicString, GrowArray,
// the file channels, ReplacingFile and the archive.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/array/grow_array.h"
#include "runtime/lib/core_startup.h"
#include "runtime/string/basic_string.h"

struct IniEntry {
    BasicString key;    // as read or as first written
    BasicString value;
};

struct IniSection {
    BasicString name;  // as read or as first written; may be empty
    GrowArray<IniEntry> entries{128, 512};
};

class IniStore {
public:
    IniStore() = default;
    IniStore(const IniStore&) = delete;
    IniStore& operator=(const IniStore&) = delete;
    // Saves first when dirty.
    ~IniStore();

    // The language's INI-open command: saves the store when dirty, then loads the file.
    void Open(const char* fileName);
    void Open(const BasicString& name) { Open(name.CStr()); }
    // Replaces the contents with the file's. A missing file leaves the store empty but named, so
    // a later save creates it. A file that is there but cannot be read (no descriptor free, no
    // permission, a folder at the name, a read error) leaves the store empty after
    // "can't read file: %s\n", and that store is never saved over it. A file found only in the
    // archive is read from its unpacked member and keeps the program's name for saving. The
    // store saves to the file it was loaded from, whatever the working folder is by then.
    void Load(const char* fileName);
    void Load(const BasicString& name) { Load(name.CStr()); }
    // Writes the store to its file when dirty and named; a successful save clears the changed
    // mark. False when a save was due and failed (it has printed "can't write to file: %s\n").
    bool Save();
    // Copy of the first matching section's first matching entry's value, or "NO_DATA".
    BasicString Lookup(const BasicString& section, const BasicString& key) const;
    // The language's INI-write command. An empty key removes the first section of that name
    // (the last section takes its place; not counted as a change). Otherwise sets the first
    // matching entry, removes it when the value is empty (the last entry takes its place), or
    // appends the pair, creating the section when needed, and marks the store changed.
    // Texts that would not read back from the file as they are are refused (false, nothing
    // changed): a line break in any text; a section name with a blank or "=" in it, or empty
    // unless it is the first section; a key with a blank or "=" in it or starting with "[" or
    // ";"; a value starting with a blank or ending with a control byte; a line over 1024 bytes.
    bool Put(const BasicString& section, const BasicString& key, const BasicString& value);
    // Save, then free the file name and every section.
    void Release();

    // Whether Put would accept these texts.
    bool CanStore(const BasicString& section, const BasicString& key, const BasicString& value) const;

    GrowArray<IniSection> sections{128, 512};
    BasicString fileName;  // "" until a load
    uint8_t dirty = 0;     // 1 after a change by Put, until a save
    std::string savePath;  // the loaded file's absolute name: where saves go
    bool unreadable = false;  // the file was there but could not be read: never saved over

private:
    IniSection* FindSection(const BasicString& name);
    const IniSection* FindSection(const BasicString& name) const;
};

extern CoreGlobal<IniStore> gIni;

// The engine's shutdown: writes gIni back when it was changed. False when that failed.
bool FlushIniStore();
// Exit clean-up: gIni.Release().
void ReleaseIniStore();
