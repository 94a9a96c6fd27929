// Output that never holds the program for long: the device log, and the program's standard
// output and error after a quit (quit_output.h), are written through here. A write waits for
// room only until a deadline; what does not fit by then is dropped and counted. An output that
// took nothing within its wait is stalled: later text for it is dropped at once, without
// waiting, until it takes text again; a log line then says how much was dropped.
//
// Nothing here changes the flags of a descriptor, which other processes on the same pipe or
// terminal share: a pipe or terminal gets a private non-blocking open of its own, a socket a
// non-blocking send; where neither can be had, the write waits in poll and then writes no more
// than a pipe takes at once (PIPE_BUF).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vgp2x {

using OutputClock = std::chrono::steady_clock;

// The longest a device log line waits for room while the program runs; a log that does not
// drain costs the frame loop this once, then nothing until it drains.
constexpr std::chrono::milliseconds kLogLineWait{100};
// Everything written after a quit (the program's prints, the log) waits this long in total,
// counted from the quit; after that, output is written only where it fits at once.
constexpr std::chrono::milliseconds kEndOutputWait{1000};

// Writes size bytes to fd, waiting for room at most until deadline; the count written (less
// than size when the output had no room in time, or failed).
size_t WriteUntil(int fd, const char* data, size_t size, OutputClock::time_point deadline);

// What a stalled output dropped until it took text again: writes and bytes.
struct Dropped {
    uint64_t writes = 0;
    uint64_t bytes = 0;
};

// One write to fd: whole or, where the output does not take it in time, dropped (see above). A
// write that cannot start before its deadline (another holds fd) is dropped and counted as into
// a stalled output. The deadline is the quit's once a quit came, else now plus wait. When fd
// took text again after dropping some, *resumed (if given) receives what was dropped before this
// write. True when the text was written whole.
bool WriteBounded(int fd, const char* data, size_t size, std::chrono::milliseconds wait,
                  Dropped* resumed = nullptr);

// A quit came: from now on every bounded write waits only until kEndOutputWait after this first
// call. Later calls change nothing. Signal-safe.
void StartEndOutputBudget();
// The quit's deadline, or now plus wait before a quit.
OutputClock::time_point OutputDeadline(std::chrono::milliseconds wait);

// The device log's line (with its line feed) saying that `lines` of its lines were dropped.
std::string DroppedLogLinesNote(uint64_t lines);

// Signal-safe: writes text to fd only when it has room this moment, else drops it.
void WriteIfRoom(int fd, const char* text, size_t size);

}  // namespace vgp2x
