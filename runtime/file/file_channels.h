// The language's eight numbered file channels: raw binary values (bytes, 16- and 32-bit
// little-endian words, doubles) and text lines. Misuse ends the program with runtime error 7
// (channel outside 0..7) or 3 (a read, write or close that does not complete: a full disk shows
// at the write that flushes the buffer, or at the close). A written file's close syncs it, so a
// close that succeeds means the bytes are on the disk; the open has made its name lasting.
#pragma once

#include <cstdint>
#include <cstdio>

class BasicString;

struct FileChannel {
    FILE* file = nullptr;   // null while the channel is closed
    uint32_t size = 0;      // bytes in the file when opened for reading; 0 otherwise
    uint32_t position = 0;  // bytes consumed by reads since the channel was opened
    bool writing = false;   // opened for writing: serves only the writes
};

constexpr int kFileChannelCount = 8;
extern FileChannel gFileChannels[kFileChannelCount];

// Closes what the record holds, then opens the name (resolved case-insensitively; only a
// regular file, never waiting on a FIFO) for reading and measures its size. 1 when open, else 0
// with `error` (when given) set as OpenForReading sets it: ENOENT for a missing file.
int OpenReadChannel(FileChannel& channel, const char* name, int* error = nullptr);
// Closes every open channel, from 7 down to 0: the engine's shutdown, while a failure can still
// be reported. A close that fails (the bytes still buffered did not reach the disk) prints
// "can't close file: %s\n" with the file's name on standard error and makes runtime error 3 the
// one the program ends on, unless it ends on one already (NoteFailedEnd). False when any close
// failed.
bool CloseEveryChannel();
// Exit hook: CloseEveryChannel.
void CloseAllChannels();

// Closes what the channel held (error 3 when that close fails), then opens a file on it, for
// reading when readFlag is not 0, else by the write-open rule.
double OpenChannel(double channel, const BasicString& name, double readFlag);
// Error 3 when the close fails.
void CloseChannel(double channel);
// 1.0 when no bytes are left to read (also for a closed or written channel, or a channel
// outside 0..7), else 0.0.
double ChannelAtEnd(double channel);

void WriteChannelByte(double channel, double value);
void WriteChannelWord(double channel, double value);
void WriteChannelLong(double channel, double value);
void WriteChannelDouble(double channel, double value);
void WriteChannelString(double channel, const BasicString& text);
// The text followed by "\r\n".
void WriteChannelLine(double channel, const BasicString& text);
void WriteChannelNumberLine(double channel, double value);

void ReadChannelByte(double channel, double& variable);
void ReadChannelWord(double channel, double& variable);
void ReadChannelLong(double channel, double& variable);
void ReadChannelDouble(double channel, double& variable);
// One line of at most 1024 bytes, without its line feed and a carriage return before it.
void ReadChannelLine(double channel, BasicString& text);
void ReadChannelLineNumber(double channel, double& variable);
// Exactly trunc(count) bytes; the text ends at the first zero byte read.
void ReadChannelBytes(double channel, BasicString& text, double count);
