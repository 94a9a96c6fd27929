// The INI store: sections of key=value entries read from and written to INI text, one global
// store `gIni` for the language's INI commands. Names and keys compare ignoring ASCII letter case
// and keep their spelling; the first match wins. Files come through the general packed archive
// and are saved through ReplacingFile with "\r\n" line ends. Leans on BasicString, GrowArray,
// the file channels, ReplacingFile and the archive.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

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
    void Open(const char* name);
    void Open(const BasicString& name) { Open(name.CStr()); }
    // Replaces the contents with the file's. A missing file leaves the store empty but named, so
    // a later save creates it. A file that is there but cannot be read (no descriptor free, no
    // permission, a folder at the name, a read error) leaves the store empty after
    // "can't read file: %s\n", and that store is never saved over it. A file found only in the
    // archive is read from its unpacked member and keeps the program's name for saving. The
    // store saves to the file it was loaded from, whatever the working folder is by then.
    void Load(const char* name);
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
    // changed, and a line on standard output says why): a line break in any text; a section
    // name with a blank or "=" in it, or empty unless it is the first section; a key with a
    // blank or "=" in it or starting with "[" or ";"; a value starting with a blank or ending
    // with a control byte; a line over 1024 bytes.
    bool Put(const BasicString& section, const BasicString& key, const BasicString& value);
    // Save, then free the file name and every section.
    void Release();

    // Whether Put would accept these texts.
    bool CanStore(const BasicString& section, const BasicString& key, const BasicString& value) const {
        return Refusal(section, key, value) == nullptr;
    }

    const GrowArray<IniSection>& Sections() const { return sections_; }
    // The name as the program gave it to the latest load; "" until a load.
    const BasicString& FileName() const { return fileName_; }
    // Whether a change waits for a save. Clearing the mark drops the changes from the file (the
    // store keeps them); setting it makes the next save write the store as it is.
    bool IsDirty() const { return dirty_ == 1; }
    void SetDirty(bool dirty) { dirty_ = dirty ? 1 : 0; }

private:
    // Why Put would refuse these texts, or null when it would store them.
    const char* Refusal(const BasicString& section, const BasicString& key, const BasicString& value) const;

    // Where each name or key is: open addressing on the hash of its bytes with A to Z folded.
    // A slot holds the first position of one name or key (its text is read from the array the
    // positions point into, so the index keeps no copy) and, for a name or key held more than
    // once, which a file can do, a set of its other positions. Kept in step with `sections_` by
    // Load, Put and Release, so look-ups need no scan.
    class PositionIndex {
    public:
        void Clear();
        // Room for count names or keys without growing.
        void Reserve(int32_t count);
        // The first position holding text among items[i].*field, or -1.
        template <typename T>
        int32_t First(const BasicString& text, const GrowArray<T>& items, BasicString T::*field) const;
        // Position `position`, which holds text, joins the index.
        template <typename T>
        void Add(const BasicString& text, int32_t position, const GrowArray<T>& items, BasicString T::*field);
        // Position `position`, which holds text and is in the index, leaves it.
        template <typename T>
        void Remove(const BasicString& text, int32_t position, const GrowArray<T>& items, BasicString T::*field);

    private:
        struct Slot {
            uint32_t hash = 0;
            int32_t first = -1;
            int32_t others = -1;  // index into others_, or -1
            uint8_t state = 0;    // kEmpty, kUsed or kRemoved
        };
        template <typename T>
        size_t Find(const BasicString& text, uint32_t hash, const GrowArray<T>& items, BasicString T::*field) const;
        void Place(const Slot& slot);
        void Resize(size_t slotCount);
        std::set<int32_t>& OthersOf(Slot& slot);
        void DropOthers(Slot& slot);

        std::vector<Slot> slots_;  // a power of two of them, or none
        size_t used_ = 0;
        size_t removed_ = 0;
        std::vector<std::set<int32_t>> others_;
        std::vector<int32_t> freeOthers_;
    };
    // The index changes for removing position `removed` of items, the last one taking its
    // place; made while both still hold their texts.
    template <typename T>
    static void MoveLastInto(PositionIndex& index, const GrowArray<T>& items, BasicString T::*field, int32_t removed);
    void RebuildIndex();
    // Position of the first section of that name, or -1.
    int32_t SectionAt(const BasicString& name) const;
    // Position of the first entry of that key in section s, or -1.
    int32_t EntryAt(int32_t s, const BasicString& key) const;
    void AddSection(const BasicString& name);
    void AddEntry(int32_t s, const BasicString& key, const BasicString& value);
    // Removes section s or entry e of section s; the last one takes its place.
    void RemoveSection(int32_t s);
    void RemoveEntry(int32_t s, int32_t e);

    GrowArray<IniSection> sections_{128, 512};
    BasicString fileName_;  // "" until a load
    uint8_t dirty_ = 0;     // 1 after a change by Put, until a save
    std::string savePath_;  // the loaded file's absolute name: where saves go
    bool unreadable_ = false;  // the file was there but could not be read: never saved over
    PositionIndex sectionIndex_;
    std::vector<PositionIndex> keyIndex_;  // one per section, in section order
};

extern CoreGlobal<IniStore> gIni;

// The engine's shutdown: writes gIni back when it was changed. False when that failed.
bool FlushIniStore();
// Exit clean-up: gIni.Release().
void ReleaseIniStore();
