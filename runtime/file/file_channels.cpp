// File channel records and operations. Opening leans on the case-insensitive names and the
// write-open rule (file_names.h), whose new file is in its folder for good once open; a written
// file is synced at its close. Errors go through RaiseRuntimeError; number texts through
// BasicString.
#include "runtime/file/file_channels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/atomic_replace.h"
#include "platform/host/integer_convert.h"
#include "runtime/file/file_names.h"
#include "runtime/lib/core_startup.h"
#include "runtime/lib/runtime_error.h"
#include "runtime/string/basic_string.h"

FileChannel gFileChannels[kFileChannelCount];

namespace {

// The name each of gFileChannels was opened with, for the message of a failed close at the end.
// Plain pointers (strdup), so the table needs no destruction at exit, when it is still used.
char* gChannelNames[kFileChannelCount] = {};

// The name slot of one of gFileChannels; null for a record of the caller's own.
char** NameOf(const FileChannel& channel) {
    for (int i = 0; i < kFileChannelCount; ++i) {
        if (&gFileChannels[i] == &channel) return &gChannelNames[i];
    }
    return nullptr;
}

// name: null forgets it.
void SetName(const FileChannel& channel, const char* name) {
    char** slot = NameOf(channel);
    if (!slot) return;
    std::free(*slot);
    *slot = name ? strdup(name) : nullptr;
}

constexpr std::size_t kLineChunk = 64;
constexpr std::size_t kLineChunks = 16;

// The channel for a number: 8 or more, or below 0, is runtime error 7; the rest truncates
// toward zero (so NaN, which is neither, selects channel 0).
FileChannel& CheckedChannel(double channel) {
    if (channel >= kFileChannelCount || channel < 0) RaiseRuntimeError(kErrorBadValue);
    return gFileChannels[ToInt32(channel)];
}

// Closes the file and zeroes the record. False when the close failed: for a written file, the
// bytes did not all reach the disk.
bool Close(FileChannel& channel) {
    // A flush that failed earlier (any fflush of all streams) has set the error mark and dropped
    // its bytes: the close itself may then succeed, but the file is not what was written.
    bool closed = true;
    if (channel.file) {
        closed = !(channel.writing && std::ferror(channel.file));
        // A written file is on the disk before its close reports success.
        if (channel.writing && closed) {
            closed = std::fflush(channel.file) == 0 && DiskOrder().syncFile(fileno(channel.file)) == 0;
        }
        closed = std::fclose(channel.file) == 0 && closed;
    }
    channel = FileChannel{};
    SetName(channel, nullptr);
    return closed;
}

// A channel open for reading. A read is never tried on a written file: it would mark the stream
// as failed, and its close would then report the written bytes lost.
bool ReadsFrom(const FileChannel& channel) { return channel.file && !channel.writing; }

void CloseOrRaise(FileChannel& channel) {
    if (!Close(channel)) RaiseRuntimeError(kErrorFileAccess);
}

// Buffered: a full disk shows at the write that flushes the buffer, or at the close.
void WriteWhole(double channelNumber, const void* bytes, std::size_t count) {
    FileChannel& channel = CheckedChannel(channelNumber);
    if (!channel.file || !channel.writing || std::fwrite(bytes, 1, count, channel.file) != count) {
        RaiseRuntimeError(kErrorFileAccess);
    }
}

void WriteLittleEndian(double channel, double value, int bytes) {
    const uint32_t v = ToUInt32(value);
    uint8_t item[4];
    for (int i = 0; i < bytes; ++i) item[i] = static_cast<uint8_t>(v >> (8 * i));
    WriteWhole(channel, item, static_cast<std::size_t>(bytes));
}

void ReadWhole(double channelNumber, void* into, std::size_t count) {
    FileChannel& channel = CheckedChannel(channelNumber);
    channel.position += static_cast<uint32_t>(count);
    if (!ReadsFrom(channel) || std::fread(into, 1, count, channel.file) != count) RaiseRuntimeError(kErrorFileAccess);
}

double ReadLittleEndian(double channel, int bytes) {
    uint8_t item[4];
    ReadWhole(channel, item, static_cast<std::size_t>(bytes));
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(item[i]) << (8 * i);
    return v;
}

}  // namespace

int OpenReadChannel(FileChannel& channel, const char* name, int* error) {
    Close(channel);
    int why = 0;
    FILE* f = OpenForReading(name, why);
    if (error) *error = why;
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    channel.file = f;
    channel.size = size > 0 ? static_cast<uint32_t>(size) : 0;
    SetName(channel, name);
    return 1;
}

bool CloseEveryChannel() {
    bool closed = true;
    for (int i = kFileChannelCount - 1; i >= 0; --i) {
        const std::string name = gChannelNames[i] ? gChannelNames[i] : "";
        if (Close(gFileChannels[i])) continue;
        closed = false;
        std::fprintf(stderr, "can't close file: %s\n", name.c_str());
        NoteFailedEnd();
    }
    return closed;
}

void CloseAllChannels() { CloseEveryChannel(); }

double OpenChannel(double channelNumber, const BasicString& name, double readFlag) {
    // The core's set-up clears the channel table when it runs: it must not run after this open.
    RuntimeCoreGrowArrayInit();
    RuntimeCoreStaticInit();
    FileChannel& channel = CheckedChannel(channelNumber);
    CloseOrRaise(channel);
    if (readFlag != 0) return OpenReadChannel(channel, name.CStr());
    channel.file = OpenFileForWriting(name.CStr());
    channel.writing = channel.file != nullptr;
    if (channel.file) SetName(channel, name.CStr());
    return channel.file ? 1.0 : 0.0;
}

void CloseChannel(double channel) { CloseOrRaise(CheckedChannel(channel)); }

double ChannelAtEnd(double channelNumber) {
    // Truncated without the channel check; a number that truncates outside the table answers 1.0.
    const int32_t index = ToInt32(channelNumber);
    if (index < 0 || index >= kFileChannelCount) return 1.0;
    const FileChannel& channel = gFileChannels[index];
    return channel.size <= channel.position ? 1.0 : 0.0;
}

void WriteChannelByte(double channel, double value) { WriteLittleEndian(channel, value, 1); }
void WriteChannelWord(double channel, double value) { WriteLittleEndian(channel, value, 2); }
void WriteChannelLong(double channel, double value) { WriteLittleEndian(channel, value, 4); }

// The most significant 32-bit word first, each word little-endian: 1.0 is 00 00 F0 3F 00 00 00 00.
void WriteChannelDouble(double channel, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t item[8];
    for (int i = 0; i < 4; ++i) {
        item[i] = static_cast<uint8_t>(bits >> (32 + 8 * i));
        item[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    WriteWhole(channel, item, sizeof item);
}

void WriteChannelString(double channelNumber, const BasicString& text) {
    FileChannel& channel = CheckedChannel(channelNumber);
    if (!channel.file) RaiseRuntimeError(kErrorFileAccess);
    if (text.Length() > 0) WriteWhole(channelNumber, text.CStr(), static_cast<std::size_t>(text.Length()));
}

void WriteChannelLine(double channel, const BasicString& text) {
    std::string line(text.CStr(), static_cast<std::size_t>(text.Length()));
    line += "\r\n";
    WriteWhole(channel, line.data(), line.size());
}

void WriteChannelNumberLine(double channel, double value) { WriteChannelLine(channel, BasicString(value)); }

void ReadChannelByte(double channel, double& variable) { variable = ReadLittleEndian(channel, 1); }
void ReadChannelWord(double channel, double& variable) { variable = ReadLittleEndian(channel, 2); }
void ReadChannelLong(double channel, double& variable) { variable = ReadLittleEndian(channel, 4); }

void ReadChannelDouble(double channel, double& variable) {
    uint8_t item[8];
    ReadWhole(channel, item, sizeof item);
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= static_cast<uint64_t>(item[i]) << (32 + 8 * i);
        bits |= static_cast<uint64_t>(item[4 + i]) << (8 * i);
    }
    std::memcpy(&variable, &bits, sizeof variable);
}

// Reads in chunks of 64 bytes and gives back what follows the line feed, so that `position`
// always counts the bytes of the lines read with their line ends.
void ReadChannelLine(double channelNumber, BasicString& text) {
    FileChannel& channel = CheckedChannel(channelNumber);
    char line[kLineChunk * kLineChunks + 1] = {};
    if (!ReadsFrom(channel)) RaiseRuntimeError(kErrorFileAccess);
    std::size_t end = 0;
    bool atLineEnd = false;
    for (std::size_t chunk = 0; chunk < kLineChunks; ++chunk) {
        char* bytes = line + chunk * kLineChunk;
        const std::size_t read = std::fread(bytes, 1, kLineChunk, channel.file);
        channel.position += static_cast<uint32_t>(read);
        if (read == 0) {
            if (chunk == 0) RaiseRuntimeError(kErrorFileAccess);
            atLineEnd = true;
            break;
        }
        if (const void* lf = std::memchr(bytes, '\n', read)) {
            const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes);
            const std::size_t giveBack = read - k - 1;
            std::fseek(channel.file, -static_cast<long>(giveBack), SEEK_CUR);
            channel.position -= static_cast<uint32_t>(giveBack);
            std::memset(bytes + k, 0, read - k);
            end = chunk * kLineChunk + k;
            atLineEnd = true;
            break;
        }
        end = chunk * kLineChunk + read;
        if (read < kLineChunk) {
            atLineEnd = true;
            break;
        }
    }
    if (atLineEnd && end > 0 && line[end - 1] == '\r') line[end - 1] = '\0';
    text.Assign(line);
}

void ReadChannelLineNumber(double channel, double& variable) {
    BasicString line;
    ReadChannelLine(channel, line);
    variable = line.ToNumber();
}

void ReadChannelBytes(double channelNumber, BasicString& text, double count) {
    if (count <= 0) {
        text.Assign("");
        return;
    }
    FileChannel& channel = CheckedChannel(channelNumber);
    if (!channel.file) RaiseRuntimeError(kErrorFileAccess);
    // A count that truncates to 0 reads nothing, so it fails on no channel that holds a file.
    const uint32_t wanted = ToUInt32(count);
    if (wanted == 0) {
        text.Assign("");
        return;
    }
    if (!ReadsFrom(channel)) RaiseRuntimeError(kErrorFileAccess);
    channel.position += wanted;
    // Read in pieces so that a count far beyond the file costs no more memory than the file.
    std::vector<char> bytes;
    while (bytes.size() < wanted) {
        const std::size_t piece = std::min<std::size_t>(wanted - bytes.size(), 1 << 16);
        const std::size_t had = bytes.size();
        bytes.resize(had + piece);
        if (std::fread(bytes.data() + had, 1, piece, channel.file) != piece) RaiseRuntimeError(kErrorFileAccess);
    }
    bytes.push_back('\0');
    text.Assign(bytes.data());
}
