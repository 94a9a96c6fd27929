// INI text: parsing it line by line into sections, writing it back, and the store's look-up and
// change operations. The reader skips malformed lines silently; the writer writes only headers
// and key=value lines.
#include "runtime/file/ini_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "runtime/archive/shoebox.h"
#include "runtime/file/file_channels.h"
#include "runtime/file/file_names.h"
#include "runtime/file/replacing_file.h"
#include "runtime/lib/runtime_error.h"

CoreGlobal<IniStore> gIni;

namespace {

constexpr size_t kMaxIniLine = 1024;

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

unsigned char FoldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// strcasecmp in the C locale: only A to Z fold.
bool EqualIgnoringCase(const BasicString& a, const BasicString& b) {
    if (a.Length() != b.Length()) return false;
    const auto* x = reinterpret_cast<const unsigned char*>(a.CStr());
    const auto* y = reinterpret_cast<const unsigned char*>(b.CStr());
    for (int32_t i = 0; i < a.Length(); ++i) {
        if (FoldCase(x[i]) != FoldCase(y[i])) return false;
    }
    return true;
}

// FNV-1a over the bytes with A to Z folded: texts that EqualIgnoringCase matches hash alike.
uint32_t FoldedHash(const BasicString& text) {
    uint32_t hash = 2166136261u;
    const auto* p = reinterpret_cast<const unsigned char*>(text.CStr());
    for (int32_t i = 0; i < text.Length(); ++i) {
        hash ^= FoldCase(p[i]);
        hash *= 16777619u;
    }
    return hash;
}

constexpr uint8_t kEmpty = 0;
constexpr uint8_t kUsed = 1;
constexpr uint8_t kRemoved = 2;

// Room for one more element, doubling the storage when it is full: appending one by one then
// costs linear time in all, where the arrays' own steps of 16 to 128 would copy them over and
// over. Storage that cannot be had takes the array's own failure path.
template <typename T>
void ReserveOneMore(GrowArray<T>& array) {
    const int64_t needed = int64_t{array.Count()} + 1;
    if (needed < array.Capacity()) return;
    if (!array.TryReserve(std::max(needed, int64_t{array.Capacity()} * 2))) array.Reserve(needed);
}

bool HasLineBreak(const BasicString& text) { return std::strpbrk(text.CStr(), "\r\n") != nullptr; }

// The bytes that end a name or a key on reading: blanks and "=".
constexpr const char* kNameEnds = " \t\r\n=";

// A header "[name]" gives the name back when no byte of it ends the name early and the line fits;
// otherwise the reason it would not.
const char* NameRefusal(const BasicString& name) {
    if (std::strpbrk(name.CStr(), kNameEnds) != nullptr) return "the section name holds a blank, \"=\" or a line break";
    if (static_cast<size_t>(name.Length()) + 2 > kMaxIniLine) return "the section line would pass 1024 bytes";
    return nullptr;
}

// A line key=value gives both back when the key runs up to the "=", the value neither starts with
// a blank (skipped after the "=") nor ends with a control byte (trimmed), and the line fits;
// otherwise the reason it would not.
const char* EntryRefusal(const BasicString& key, const BasicString& value) {
    const auto* k = reinterpret_cast<const unsigned char*>(key.CStr());
    if (k[0] == '[' || k[0] == ';') return "the key starts with \"[\" or \";\"";
    if (std::strpbrk(key.CStr(), kNameEnds) != nullptr) return "the key holds a blank, \"=\" or a line break";
    if (static_cast<size_t>(key.Length()) + 1 + static_cast<size_t>(value.Length()) > kMaxIniLine) {
        return "the key=value line would pass 1024 bytes";
    }
    if (value.Length() == 0) return nullptr;  // written as "key=", which reading drops, as Put's removal would
    const auto* v = reinterpret_cast<const unsigned char*>(value.CStr());
    const unsigned char last = v[value.Length() - 1];
    if (HasLineBreak(value)) return "the value holds a line break";
    if (IsBlank(v[0])) return "the value starts with a blank";
    if (last >= 1 && last <= 31) return "the value ends with a control byte";
    return nullptr;
}

// A line of at most 1024 bytes, without its line feed and a carriage return right before it,
// cut at a zero byte. False at the end of the file.
bool ReadIniLine(FILE* file, std::string& line) {
    line.clear();
    for (;;) {
        if (line.size() == kMaxIniLine) break;
        const int c = std::getc(file);
        if (c == EOF) {
            if (line.empty()) return false;
            break;
        }
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    line.resize(std::strlen(line.c_str()));
    return true;
}

IniEntry MakeEntry(const char* key, const char* value) {
    IniEntry entry;
    entry.key.AssignExact(key);
    entry.value.AssignExact(value);
    return entry;
}

// Turns lines into sections: key lines gather in the pending list, which a header or the end
// of the file closes into a section under the current name.
class IniParser {
public:
    explicit IniParser(GrowArray<IniSection>& sections) : sections_(sections) {}

    void Line(const std::string& line) {
        const auto at = [&line](size_t i) { return static_cast<unsigned char>(line[i]); };
        const size_t n = line.size();
        size_t p = 0;
        while (p < n && IsBlank(at(p))) ++p;
        if (p == n || at(p) == ';') return;
        if (at(p) == '[') {
            Header(line, p + 1);
            return;
        }
        const size_t keyStart = p;
        while (p < n && !IsBlank(at(p)) && at(p) != '=') ++p;
        if (p == n) return;
        const std::string key = line.substr(keyStart, p - keyStart);
        while (p < n && IsBlank(at(p))) ++p;
        if (p == n || at(p) != '=') return;
        ++p;
        while (p < n && IsBlank(at(p))) ++p;
        if (p == n) return;
        size_t end = n;
        while (end > p && at(end - 1) >= 1 && at(end - 1) <= 31) --end;
        if (end == p) return;  // only control bytes: an empty value, which is never read
        ReserveOneMore(pending_);
        pending_.Append(MakeEntry(key.c_str(), line.substr(p, end - p).c_str()));
    }

    void End() { ClosePending(); }

private:
    void Header(const std::string& line, size_t p) {
        ClosePending();
        const size_t n = line.size();
        while (p < n && IsBlank(static_cast<unsigned char>(line[p]))) ++p;
        const size_t start = p;
        while (p < n && !IsBlank(static_cast<unsigned char>(line[p])) && line[p] != '=') ++p;
        std::string name = line.substr(start, p - start);
        if (!name.empty() && name.back() == ']') name.pop_back();
        if (!name.empty()) current_ = name;
    }

    void ClosePending() {
        if (pending_.Count() == 0) return;
        ReserveOneMore(sections_);
        IniSection& section = sections_.Append(IniSection());
        section.name.AssignExact(current_.c_str());
        section.entries.Reserve(pending_.Count());
        // The pending entries move over: a copy would hold the same texts in the same storage sizes.
        for (IniEntry& entry : pending_) section.entries.Append(std::move(entry));
        pending_.Clear();
    }

    GrowArray<IniSection>& sections_;
    GrowArray<IniEntry> pending_{32, 32};
    std::string current_;
};

bool WriteIniLine(FILE* file, const std::string& line) {
    return std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fwrite("\r\n", 1, 2, file) == 2;
}

// Removes element i: the last element takes its place; the freed slot holds nothing.
template <typename T>
void RemoveByLast(GrowArray<T>& array, int32_t i) {
    const int32_t last = array.Count() - 1;
    if (i != last) array[i] = std::move(array[last]);
    array[last] = T();
    array.SetCount(last);
}

}  // namespace

IniStore::~IniStore() { Save(); }

void IniStore::Open(const char* name) {
    if (dirty_ == 1) Save();
    Load(name);
}

void IniStore::Load(const char* name) {
    dirty_ = 0;
    unreadable_ = false;
    fileName_ = BasicString();
    savePath_.clear();
    sections_.Release();

    const char* given = name != nullptr ? name : "";
    std::string readName = given;
    std::string resolved;
    int diskError = 0;
    if (ResolveShoeboxFile(gGeneralShoebox, given, resolved, &diskError) == 1) readName = resolved;

    sections_.SetGrowth(16, 8);
    // The program's own name, also when the text came from an archive member's temporary file,
    // so that a save writes the program's file and not the temporary one.
    fileName_.AssignExact(given);
    savePath_ = AbsolutePath(given);

    FileChannel channel;
    int error = 0;
    // An archive member stands in only for a file that is not on the disk at all.
    if (readName != given && !IsMissingOnDisk(diskError)) {
        error = diskError;
    } else if (OpenReadChannel(channel, readName.c_str(), &error) == 1) {
        IniParser parser(sections_);
        std::string line;
        while (ReadIniLine(channel.file, line)) parser.Line(line);
        parser.End();
        if (std::ferror(channel.file)) error = EIO;
        std::fclose(channel.file);
        channel.file = nullptr;
    }
    if (error != 0 && error != ENOENT) {
        // Nothing of the file may be taken for all of it.
        sections_.Release();
        unreadable_ = true;
        std::printf("can't read file: %s\n", given);
    }
    RebuildIndex();
}

bool IniStore::Save() {
    if (dirty_ != 1 || fileName_.Length() == 0) return true;
    if (unreadable_) {
        std::printf("can't write to file: %s\n", fileName_.CStr());
        return false;
    }
    ReplacingFile out;
    if (!out.Open(savePath_.c_str())) return false;
    FILE* file = out.file();
    for (const IniSection& section : sections_) {
        WriteIniLine(file, std::string("[") + section.name.CStr() + "]");
        for (const IniEntry& entry : section.entries) {
            WriteIniLine(file, std::string(entry.key.CStr()) + "=" + entry.value.CStr());
        }
    }
    // A failed write has set the stream's error, so the commit fails and keeps the old file.
    if (!out.Commit()) return false;
    dirty_ = 0;
    return true;
}

void IniStore::PositionIndex::Clear() {
    slots_.clear();
    used_ = 0;
    removed_ = 0;
    others_.clear();
    freeOthers_.clear();
}

void IniStore::PositionIndex::Reserve(int32_t count) {
    if (count <= 0) return;
    size_t wanted = 4;  // a power of two: probing masks the hash
    while (wanted < 2 * static_cast<size_t>(count)) wanted *= 2;
    if (wanted > slots_.size()) Resize(wanted);
}

void IniStore::PositionIndex::Resize(size_t slotCount) {
    std::vector<Slot> old(slotCount);
    old.swap(slots_);
    used_ = 0;
    removed_ = 0;
    for (const Slot& slot : old) {
        if (slot.state == kUsed) Place(slot);
    }
}

void IniStore::PositionIndex::Place(const Slot& slot) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = slot.hash & mask;; i = (i + 1) & mask) {
        if (slots_[i].state == kUsed) continue;
        if (slots_[i].state == kRemoved) --removed_;
        slots_[i] = slot;
        slots_[i].state = kUsed;
        ++used_;
        return;
    }
}

std::set<int32_t>& IniStore::PositionIndex::OthersOf(Slot& slot) {
    if (slot.others < 0) {
        if (freeOthers_.empty()) {
            others_.emplace_back();
            slot.others = static_cast<int32_t>(others_.size()) - 1;
        } else {
            slot.others = freeOthers_.back();
            freeOthers_.pop_back();
        }
    }
    return others_[static_cast<size_t>(slot.others)];
}

void IniStore::PositionIndex::DropOthers(Slot& slot) {
    if (slot.others < 0 || !others_[static_cast<size_t>(slot.others)].empty()) return;
    freeOthers_.push_back(slot.others);
    slot.others = -1;
}

template <typename T>
size_t IniStore::PositionIndex::Find(const BasicString& text, uint32_t hash, const GrowArray<T>& items,
                                     BasicString T::*field) const {
    if (slots_.empty()) return SIZE_MAX;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.state == kEmpty) return SIZE_MAX;
        if (slot.state == kUsed && slot.hash == hash && EqualIgnoringCase(items[slot.first].*field, text)) return i;
    }
}

template <typename T>
int32_t IniStore::PositionIndex::First(const BasicString& text, const GrowArray<T>& items,
                                       BasicString T::*field) const {
    const size_t i = Find(text, FoldedHash(text), items, field);
    return i == SIZE_MAX ? -1 : slots_[i].first;
}

template <typename T>
void IniStore::PositionIndex::Add(const BasicString& text, int32_t position, const GrowArray<T>& items,
                                  BasicString T::*field) {
    const uint32_t hash = FoldedHash(text);
    const size_t i = Find(text, hash, items, field);
    if (i != SIZE_MAX) {
        Slot& slot = slots_[i];
        if (position < slot.first) {
            OthersOf(slot).insert(slot.first);
            slot.first = position;
        } else {
            OthersOf(slot).insert(position);
        }
        return;
    }
    // At most three quarters of the slots in use or removed, so every probe meets an empty one;
    // growing also clears the removed ones.
    if (4 * (used_ + removed_ + 1) > 3 * slots_.size()) {
        size_t slotCount = 4;
        while (slotCount < 2 * (used_ + 1)) slotCount *= 2;
        Resize(slotCount);
    }
    Slot slot;
    slot.hash = hash;
    slot.first = position;
    Place(slot);
}

template <typename T>
void IniStore::PositionIndex::Remove(const BasicString& text, int32_t position, const GrowArray<T>& items,
                                     BasicString T::*field) {
    const size_t i = Find(text, FoldedHash(text), items, field);
    if (i == SIZE_MAX) return;
    Slot& slot = slots_[i];
    if (position != slot.first) {
        if (slot.others >= 0) others_[static_cast<size_t>(slot.others)].erase(position);
        DropOthers(slot);
    } else if (slot.others >= 0) {
        std::set<int32_t>& others = others_[static_cast<size_t>(slot.others)];
        slot.first = *others.begin();
        others.erase(others.begin());
        DropOthers(slot);
    } else {
        slot.state = kRemoved;
        --used_;
        ++removed_;
    }
}

void IniStore::RebuildIndex() {
    try {
        sectionIndex_.Clear();
        keyIndex_.clear();
        keyIndex_.resize(static_cast<size_t>(sections_.Count()));
        sectionIndex_.Reserve(sections_.Count());
        for (int32_t s = 0; s < sections_.Count(); ++s) {
            sectionIndex_.Add(sections_[s].name, s, sections_, &IniSection::name);
            const GrowArray<IniEntry>& entries = sections_[s].entries;
            PositionIndex& keys = keyIndex_[static_cast<size_t>(s)];
            keys.Reserve(entries.Count());
            for (int32_t e = 0; e < entries.Count(); ++e) keys.Add(entries[e].key, e, entries, &IniEntry::key);
        }
    } catch (const std::bad_alloc&) {
        RaiseRuntimeError(kErrorBadValue);
    }
}

int32_t IniStore::SectionAt(const BasicString& name) const {
    return sectionIndex_.First(name, sections_, &IniSection::name);
}

int32_t IniStore::EntryAt(int32_t s, const BasicString& key) const {
    return keyIndex_[static_cast<size_t>(s)].First(key, sections_[s].entries, &IniEntry::key);
}

void IniStore::AddSection(const BasicString& name) {
    ReserveOneMore(sections_);
    IniSection& added = sections_.Append(IniSection());
    added.name.AssignExact(name.CStr());
    try {
        // Under the name as stored: a zero byte ends it.
        keyIndex_.emplace_back();
        sectionIndex_.Add(added.name, sections_.Count() - 1, sections_, &IniSection::name);
    } catch (const std::bad_alloc&) {
        RaiseRuntimeError(kErrorBadValue);
    }
}

void IniStore::AddEntry(int32_t s, const BasicString& key, const BasicString& value) {
    GrowArray<IniEntry>& entries = sections_[s].entries;
    ReserveOneMore(entries);
    const IniEntry& added = entries.Append(MakeEntry(key.CStr(), value.CStr()));
    try {
        keyIndex_[static_cast<size_t>(s)].Add(added.key, entries.Count() - 1, entries, &IniEntry::key);
    } catch (const std::bad_alloc&) {
        RaiseRuntimeError(kErrorBadValue);
    }
}

template <typename T>
void IniStore::MoveLastInto(PositionIndex& index, const GrowArray<T>& items, BasicString T::*field, int32_t removed) {
    const int32_t last = items.Count() - 1;
    index.Remove(items[removed].*field, removed, items, field);
    if (removed == last) return;
    index.Remove(items[last].*field, last, items, field);
    index.Add(items[last].*field, removed, items, field);
}

void IniStore::RemoveSection(int32_t s) {
    const int32_t last = sections_.Count() - 1;
    try {
        MoveLastInto(sectionIndex_, sections_, &IniSection::name, s);
    } catch (const std::bad_alloc&) {
        RaiseRuntimeError(kErrorBadValue);
    }
    if (s != last) keyIndex_[static_cast<size_t>(s)] = std::move(keyIndex_[static_cast<size_t>(last)]);
    keyIndex_.pop_back();
    RemoveByLast(sections_, s);
}

void IniStore::RemoveEntry(int32_t s, int32_t e) {
    GrowArray<IniEntry>& entries = sections_[s].entries;
    try {
        MoveLastInto(keyIndex_[static_cast<size_t>(s)], entries, &IniEntry::key, e);
    } catch (const std::bad_alloc&) {
        RaiseRuntimeError(kErrorBadValue);
    }
    RemoveByLast(entries, e);
}

BasicString IniStore::Lookup(const BasicString& section, const BasicString& key) const {
    const int32_t s = SectionAt(section);
    if (s >= 0) {
        const int32_t e = EntryAt(s, key);
        if (e >= 0) return BasicString(sections_[s].entries[e].value);
    }
    return BasicString("NO_DATA");
}

const char* IniStore::Refusal(const BasicString& section, const BasicString& key, const BasicString& value) const {
    if (key.Length() == 0) return nullptr;  // removes a section; stores nothing
    if (const char* why = NameRefusal(section)) return why;
    if (const char* why = EntryRefusal(key, value)) return why;
    if (section.Length() != 0) return nullptr;
    // The header "[]" keeps the name before it, so the section "" reads back only as the first one,
    // whose keys come before any header.
    const int32_t found = SectionAt(section);
    if (found > 0 || (found < 0 && sections_.Count() != 0)) return "a section without a name can only be the first";
    return nullptr;
}

bool IniStore::Put(const BasicString& section, const BasicString& key, const BasicString& value) {
    if (const char* why = Refusal(section, key, value)) {
        std::printf("INI entry of %s not stored: %s\n", fileName_.CStr(), why);
        return false;
    }
    if (key.Length() == 0) {
        const int32_t found = SectionAt(section);
        if (found >= 0) RemoveSection(found);
        return true;
    }
    int32_t target = SectionAt(section);
    if (target < 0) {
        AddSection(section);
        target = sections_.Count() - 1;
    }
    const int32_t entry = EntryAt(target, key);
    if (entry < 0) {
        AddEntry(target, key, value);
    } else if (value.Length() != 0) {
        sections_[target].entries[entry].value.AssignExact(value.CStr());
    } else {
        RemoveEntry(target, entry);
    }
    dirty_ = 1;
    return true;
}

void IniStore::Release() {
    Save();
    fileName_ = BasicString();
    savePath_.clear();
    sections_.Release();
    RebuildIndex();
    dirty_ = 0;
    unreadable_ = false;
}

bool FlushIniStore() { return gIni->Save(); }

void ReleaseIniStore() { gIni->Release(); }
