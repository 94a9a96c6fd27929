// INI text: parsing it line by line into sections, writing it back, and the store's look-up and
// change operations. The reader skips malformed lines silently; the writer writes only headers
// and key=value lines.
#include "runtime/file/ini_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/archive/shoebox.h"
#include "runtime/file/file_channels.h"
#include "runtime/file/file_names.h"
#include "runtime/file/replacing_file.h"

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

bool HasLineBreak(const BasicString& text) { return std::strpbrk(text.CStr(), "\r\n") != nullptr; }

// The bytes that end a name or a key on reading: blanks and "=".
constexpr const char* kNameEnds = " \t\r\n=";

// A header "[name]" gives the name back when no byte of it ends the name early and the line fits.
bool NameReadsBack(const BasicString& name) {
    return std::strpbrk(name.CStr(), kNameEnds) == nullptr && static_cast<size_t>(name.Length()) + 2 <= kMaxIniLine;
}

// A line key=value gives both back when the key runs up to the "=", the value neither starts with
// a blank (skipped after the "=") nor ends with a control byte (trimmed), and the line fits.
bool EntryReadsBack(const BasicString& key, const BasicString& value) {
    const auto* k = reinterpret_cast<const unsigned char*>(key.CStr());
    if (k[0] == '[' || k[0] == ';' || std::strpbrk(key.CStr(), kNameEnds) != nullptr) return false;
    if (static_cast<size_t>(key.Length()) + 1 + static_cast<size_t>(value.Length()) > kMaxIniLine) return false;
    if (value.Length() == 0) return true;  // written as "key=", which reading drops, as Put's removal would
    const auto* v = reinterpret_cast<const unsigned char*>(value.CStr());
    const unsigned char last = v[value.Length() - 1];
    return !HasLineBreak(value) && !IsBlank(v[0]) && !(last >= 1 && last <= 31);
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
        IniSection& section = sections_.Append(IniSection());
        section.name.AssignExact(current_.c_str());
        for (const IniEntry& entry : pending_) section.entries.Append(MakeEntry(entry.key.CStr(), entry.value.CStr()));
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
    if (dirty == 1) Save();
    Load(name);
}

void IniStore::Load(const char* name) {
    dirty = 0;
    unreadable = false;
    fileName = BasicString();
    savePath.clear();
    sections.Release();

    const char* given = name != nullptr ? name : "";
    std::string readName = given;
    std::string resolved;
    int diskError = 0;
    if (ResolveShoeboxFile(gGeneralShoebox, given, resolved, &diskError) == 1) readName = resolved;

    sections.SetGrowth(16, 8);
    // The program's own name, also when the text came from an archive member's temporary file,
    // so that a save writes the program's file and not the temporary one.
    fileName.AssignExact(given);
    savePath = AbsolutePath(given);

    FileChannel channel;
    int error = 0;
    // An archive member stands in only for a file that is not on the disk at all.
    if (readName != given && !IsMissingOnDisk(diskError)) {
        error = diskError;
    } else if (OpenReadChannel(channel, readName.c_str(), &error) == 1) {
        IniParser parser(sections);
        std::string line;
        while (ReadIniLine(channel.file, line)) parser.Line(line);
        parser.End();
        if (std::ferror(channel.file)) error = EIO;
        std::fclose(channel.file);
        channel.file = nullptr;
    }
    if (error == 0 || error == ENOENT) return;
    // Nothing of the file may be taken for all of it.
    sections.Release();
    unreadable = true;
    std::printf("can't read file: %s\n", given);
}

bool IniStore::Save() {
    if (dirty != 1 || fileName.Length() == 0) return true;
    if (unreadable) {
        std::printf("can't write to file: %s\n", fileName.CStr());
        return false;
    }
    ReplacingFile out;
    if (!out.Open(savePath.c_str())) return false;
    FILE* file = out.file();
    for (const IniSection& section : sections) {
        WriteIniLine(file, std::string("[") + section.name.CStr() + "]");
        for (const IniEntry& entry : section.entries) {
            WriteIniLine(file, std::string(entry.key.CStr()) + "=" + entry.value.CStr());
        }
    }
    // A failed write has set the stream's error, so the commit fails and keeps the old file.
    if (!out.Commit()) return false;
    dirty = 0;
    return true;
}

IniSection* IniStore::FindSection(const BasicString& name) {
    for (IniSection& section : sections) {
        if (EqualIgnoringCase(section.name, name)) return &section;
    }
    return nullptr;
}

const IniSection* IniStore::FindSection(const BasicString& name) const {
    return const_cast<IniStore*>(this)->FindSection(name);
}

BasicString IniStore::Lookup(const BasicString& section, const BasicString& key) const {
    const IniSection* found = FindSection(section);
    if (found != nullptr) {
        for (const IniEntry& entry : found->entries) {
            if (EqualIgnoringCase(entry.key, key)) return BasicString(entry.value);
        }
    }
    return BasicString("NO_DATA");
}

bool IniStore::CanStore(const BasicString& section, const BasicString& key, const BasicString& value) const {
    if (key.Length() == 0) return true;  // removes a section; stores nothing
    if (!NameReadsBack(section) || !EntryReadsBack(key, value)) return false;
    if (section.Length() != 0) return true;
    // The header "[]" keeps the name before it, so the section "" reads back only as the first one,
    // whose keys come before any header.
    const IniSection* found = FindSection(section);
    return found != nullptr ? found == sections.begin() : sections.Count() == 0;
}

bool IniStore::Put(const BasicString& section, const BasicString& key, const BasicString& value) {
    if (!CanStore(section, key, value)) return false;
    if (key.Length() == 0) {
        IniSection* found = FindSection(section);
        if (found != nullptr) RemoveByLast(sections, static_cast<int32_t>(found - sections.begin()));
        return true;
    }
    IniSection* target = FindSection(section);
    if (target == nullptr) {
        target = &sections.Append(IniSection());
        target->name.AssignExact(section.CStr());
    }
    IniEntry* entry = nullptr;
    for (IniEntry& candidate : target->entries) {
        if (EqualIgnoringCase(candidate.key, key)) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        target->entries.Append(MakeEntry(key.CStr(), value.CStr()));
    } else if (value.Length() != 0) {
        entry->value.AssignExact(value.CStr());
    } else {
        RemoveByLast(target->entries, static_cast<int32_t>(entry - target->entries.begin()));
    }
    dirty = 1;
    return true;
}

void IniStore::Release() {
    Save();
    fileName = BasicString();
    savePath.clear();
    sections.Release();
    dirty = 0;
    unreadable = false;
}

bool FlushIniStore() { return gIni->Save(); }

void ReleaseIniStore() { gIni->Release(); }
