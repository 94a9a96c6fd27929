// The line-file cache: selecting a file (write back, clear, load), storing and reading lines,
// and the language's line-file commands on numbers and texts.
#include "runtime/file/line_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/integer_convert.h"
#include "runtime/archive/shoebox.h"
#include "runtime/file/file_names.h"
#include "runtime/file/replacing_file.h"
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
    // slot's size keeps its line end, so every stored line reads back as it was written. `raw`
    // receives the bytes the line took from the file, line end included. False when nothing is
    // left.
    bool Read(char* text, std::string& raw) {
        raw.clear();
        if (Peek(0) == EOF) return false;
        size_t length = 0;
        for (;;) {
            const int c = Peek(0);
            if (c == EOF) break;
            if (c == '\n') {
                Take(1, raw);
                break;
            }
            if (c == '\r' && (Peek(1) == '\n' || Peek(1) == EOF)) {
                Take(Peek(1) == '\n' ? 2 : 1, raw);
                break;
            }
            if (length == static_cast<size_t>(kLineFileLineBytes)) break;
            text[length++] = static_cast<char>(c);
            Take(1, raw);
        }
        text[length] = '\0';
        return true;
    }
    bool AtEnd() { return Peek(0) == EOF; }
    // Bytes taken from the file so far.
    int64_t consumed() const { return consumed_; }

private:
    int Peek(size_t i) {
        while (ahead_.size() <= i) {
            const int c = std::getc(file_);
            if (c == EOF) return EOF;
            ahead_.push_back(static_cast<char>(c));
        }
        return static_cast<unsigned char>(ahead_[i]);
    }
    void Take(size_t count, std::string& raw) {
        raw.append(ahead_, 0, count);
        ahead_.erase(0, count);
        consumed_ += static_cast<int64_t>(count);
    }

    FILE* file_;
    std::string ahead_;
    int64_t consumed_ = 0;
};

bool WriteAll(FILE* out, const char* bytes, size_t count) { return std::fwrite(bytes, 1, count, out) == count; }

}  // namespace

int LineCache::SelectFile(const char* name) { return Select(name) == Selected::kLoaded ? 0 : 3; }

LineCache::Selected LineCache::Select(const char* name) {
    if (name != nullptr && fileName == name) return Selected::kLoaded;
    WriteBack();
    Clear();
    if (name == nullptr) return Selected::kLoaded;

    fileName = name;
    savePath_ = AbsolutePath(name);
    std::string resolved;
    int error = ENOENT;
    FILE* file = nullptr;
    const bool found = ResolveShoeboxFile(gGeneralShoebox, name, resolved, &error) == 1;
    // An archive member stands in only for a file that is not on the disk at all.
    if (found && (resolved == name || IsMissingOnDisk(error))) file = OpenForReading(resolved.c_str(), error);
    if (file != nullptr) {
        const bool loaded = LoadFrom(file);
        std::fclose(file);
        if (loaded) return Selected::kLoaded;
        error = EIO;
    }
    SetRuntimeError(kErrorFileAccess);
    if (IsMissingOnDisk(error)) return Selected::kMissing;
    std::printf("can't read file: %s\n", name);
    Clear();
    return Selected::kUnreadable;
}

bool LineCache::Flush() {
    const bool written = WriteBack();
    Clear();
    return written;
}

bool LineCache::WriteBack() {
    if (fileName.empty() || dirty != 1) return true;
    // A file that cannot be written has been reported and keeps its old contents; the lines are lost.
    ReplacingFile out;
    if (!out.Open(savePath_.c_str())) return false;
    FILE* file = out.file();
    bool written = true;
    // The line end owed when the bytes written so far end inside a line: a changed or new line
    // starts a line of its own.
    const char* openLine = nullptr;
    for (int32_t i = 0; i <= maxLine && written; ++i) {
        if (i < loadedLines_ && !stored_[i]) {
            const std::string& bytes = original_[i];
            written = WriteAll(file, bytes.data(), bytes.size());
            openLine = bytes.empty() || bytes.back() == '\n' ? nullptr : bytes.back() == '\r' ? "\n" : "\r\n";
            continue;
        }
        if (openLine != nullptr) written = WriteAll(file, openLine, std::strlen(openLine));
        openLine = nullptr;
        written = written && WriteAll(file, lines[i], std::strlen(lines[i])) && WriteAll(file, "\r\n", 2);
    }
    if (!written || !CopyRest(file)) out.MarkFailed();
    return out.Commit();  // a failed write has set the stream's error, so this fails too
}

// Copies what lies past the 256th line from the loaded file, byte for byte.
bool LineCache::CopyRest(FILE* out) const {
    if (rest_ < 0) return true;
    char block[1 << 16];
    for (int64_t at = restOffset_;;) {
        const ssize_t got = pread(rest_, block, sizeof block, at);
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(out, block, static_cast<size_t>(got))) return false;
        at += got;
    }
}

void LineCache::Clear() {
    std::memset(lines, 0, sizeof lines);
    maxLine = 0;
    dirty = 0;
    fileName.clear();
    savePath_.clear();
    for (std::string& bytes : original_) std::string().swap(bytes);
    std::memset(stored_, 0, sizeof stored_);
    loadedLines_ = 0;
    if (rest_ >= 0) close(rest_);
    rest_ = -1;
    restOffset_ = 0;
}

// False when the file could not be read whole, or its rest past the 256th line not kept.
bool LineCache::LoadFrom(FILE* file) {
    LineReader reader(file);
    for (int32_t slot = 0; slot < kLineFileLines && reader.Read(lines[slot], original_[slot]); ++slot) {
        maxLine = slot;
        loadedLines_ = slot + 1;
    }
    if (std::ferror(file)) return false;
    if (loadedLines_ == kLineFileLines && !reader.AtEnd()) {
        // The rest is not read, only kept open, so that a write-back can copy it unchanged.
        restOffset_ = reader.consumed();
        rest_ = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
        if (rest_ < 0) return false;
    }
    return true;
}

void LineCache::StoreLine(const char* name, uint32_t line, const BasicString& text) {
    if (line > kLastLine) {
        SetRuntimeError(kErrorBadValue);
        return;
    }
    // A line feed or carriage return would split the line at write-back and move every later one.
    if (std::strpbrk(text.CStr(), "\r\n") != nullptr) {
        std::printf("line %u of %s not stored: the text holds a line break\n", line, name != nullptr ? name : "");
        return;
    }
    if (Select(name != nullptr ? name : "") == Selected::kUnreadable) return;
    const size_t length = std::min<size_t>(static_cast<size_t>(text.Length()), kLineFileLineBytes);
    std::memcpy(lines[line], text.CStr(), length);
    lines[line][length] = '\0';
    maxLine = std::max(maxLine, static_cast<int32_t>(line));
    stored_[line] = true;
    dirty = 1;
}

void LineCache::ReadLine(const char* name, uint32_t line, BasicString& result) {
    if (line > kLastLine) {
        result = "NO_DATA";
        SetRuntimeError(kErrorBadValue);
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

void FlushLineCache() { gLineCache->Flush(); }
