// The line-file cache: selecting a file (write back, clear, load), storing and reading lines,
// and the language's line-file commands on numbers and texts.
#include "runtime/file/line_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/archive/shoebox.h"
#include "runtime/file/file_names.h"
#include "runtime/file/replacing_file.h"
#include "runtime/lib/integer_convert.h"
#include "runtime/lib/runtime_error.h"

CoreGlobal<LineCache> gLineCache;

namespace {

constexpr uint32_t kLastLine = kLineFileLines - 1;

// Line numbers arrive as numbers: truncated toward zero, then taken as unsigned, so a negative
// line counts as above 255.
uint32_t LineIndex(double line) { return static_cast<uint32_t>(ToInt32(line)); }

// Bytes of a file with a look-ahead of two, so that a line end right after a full slot is seen.
class LineReader {
public:
    explicit LineReader(FILE* file) : file_(file) {}

    // One line into text (at most kLineFileLineBytes bytes, then a zero byte): a line feed ends
    // it, and so does a carriage return right before a line feed or the end of the file (both
    // dropped). A longer line fills the slot and its rest is the next line; a line of exactly the
    // slot's size keeps its line end, so every stored line reads back as it was written. False
    // when nothing is left.
    bool Read(char* text) {
        if (Peek(0) == EOF) return false;
        size_t length = 0;
        for (;;) {
            const int c = Peek(0);
            if (c == EOF) break;
            if (c == '\n') {
                Skip(1);
                break;
            }
            if (c == '\r' && (Peek(1) == '\n' || Peek(1) == EOF)) {
                Skip(Peek(1) == '\n' ? 2 : 1);
                break;
            }
            if (length == static_cast<size_t>(kLineFileLineBytes)) break;
            text[length++] = static_cast<char>(c);
            Skip(1);
        }
        text[length] = '\0';
        return true;
    }

private:
    int Peek(size_t i) {
        while (ahead_.size() <= i) {
            const int c = std::getc(file_);
            if (c == EOF) return EOF;
            ahead_.push_back(static_cast<char>(c));
        }
        return static_cast<unsigned char>(ahead_[i]);
    }
    void Skip(size_t count) { ahead_.erase(0, count); }

    FILE* file_;
    std::string ahead_;
};

}  // namespace

int LineCache::SelectFile(const char* name) {
    if (name != nullptr && fileName == name) return 0;
    WriteBack();
    Clear();
    if (name == nullptr) return 0;

    fileName = name;
    std::string resolved;
    std::string onDisk;
    FILE* file = nullptr;
    if (ResolveShoeboxFile(gGeneralShoebox, name, resolved) == 1 && GetNoCaseName4Input(resolved.c_str(), onDisk) == 1) {
        file = std::fopen(onDisk.c_str(), "rb");
    }
    if (file == nullptr) {
        SetRuntimeError(3);
        return 3;
    }
    LoadFrom(file);
    std::fclose(file);
    return 0;
}

void LineCache::WriteBack() {
    if (fileName.empty() || dirty != 1) return;
    // A file that cannot be written has been reported and keeps its old contents; the lines are lost.
    ReplacingFile out;
    if (!out.Open(fileName.c_str())) return;
    FILE* file = out.file();
    for (int32_t i = 0; i <= maxLine; ++i) {
        std::fwrite(lines[i], 1, std::strlen(lines[i]), file);
        std::fwrite("\r\n", 1, 2, file);
    }
    out.Commit();  // a failed write has set the stream's error, so this fails too
}

void LineCache::Clear() {
    std::memset(lines, 0, sizeof lines);
    maxLine = 0;
    dirty = 0;
    fileName.clear();
}

void LineCache::LoadFrom(FILE* file) {
    LineReader reader(file);
    for (int32_t slot = 0; slot < kLineFileLines && reader.Read(lines[slot]); ++slot) maxLine = slot;
}

void LineCache::StoreLine(const char* name, uint32_t line, const BasicString& text) {
    if (line > kLastLine) {
        SetRuntimeError(7);
        return;
    }
    // A line feed or carriage return would split the line at write-back and move every later one.
    if (std::strpbrk(text.CStr(), "\r\n") != nullptr) {
        std::printf("line %u of %s not stored: the text holds a line break\n", line, name != nullptr ? name : "");
        return;
    }
    SelectFile(name != nullptr ? name : "");
    const size_t length = std::min<size_t>(static_cast<size_t>(text.Length()), kLineFileLineBytes);
    std::memcpy(lines[line], text.CStr(), length);
    lines[line][length] = '\0';
    maxLine = std::max(maxLine, static_cast<int32_t>(line));
    dirty = 1;
}

void LineCache::ReadLine(const char* name, uint32_t line, BasicString& result) {
    if (line > kLastLine) {
        result = "NO_DATA";
        SetRuntimeError(7);
        return;
    }
    if (SelectFile(name != nullptr ? name : "") != 0) {
        result = "NO_FILE";
        return;
    }
    const char* text = lines[line];
    size_t length = std::strlen(text);
    while (length > 0 && static_cast<unsigned char>(text[length - 1]) < 32) --length;
    if (length == 0) {
        result = "NO_DATA";
        return;
    }
    result = std::string(text, length).c_str();
}

void WriteLineFileText(const BasicString& name, double line, const BasicString& text) {
    gLineCache->StoreLine(name.CStr(), LineIndex(line), text);
}

void WriteLineFileNumber(const BasicString& name, double line, double value) {
    gLineCache->StoreLine(name.CStr(), LineIndex(line), BasicString(value));
}

void ReadLineFileText(const BasicString& name, double line, BasicString& result) {
    gLineCache->ReadLine(name.CStr(), LineIndex(line), result);
}

void ReadLineFileNumber(const BasicString& name, double line, double& result) {
    BasicString text;
    gLineCache->ReadLine(name.CStr(), LineIndex(line), text);
    result = text.ToNumber();
}

void FlushLineCache() { gLineCache->SelectFile(nullptr); }
