// Output that never holds the program for long: the device log, and the program's standard
// output and error once its end has begun, are written through here. A write waits for room
// only until a deadline; what does not fit by then is dropped and counted. An output that took
// nothing within its wait is stalled: later text for it is dropped at once, without waiting,
// until it takes text again; a log line then says how much was dropped.
//
// Nothing here changes the flags of a descriptor, which other processes on the same pipe or
// terminal share: a pipe or terminal gets a private non-blocking open of its own, a socket a
// non-blocking send; where neither can be had, the write waits in poll and then writes no more
// than a pipe takes at once (PIPE_BUF).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vgp2x {

using OutputClock = std::chrono::steady_clock;

// The longest a device log line waits for room while the program runs; a log that does not
// drain costs the frame loop this once, then nothing until it drains.
constexpr std::chrono::milliseconds kLogLineWait{100};
// Everything the end writes (its prints, the log) waits this long in total, counted from the
// start of the end; after that, output is written only where it fits at once.
constexpr std::chrono::milliseconds kEndOutputWait{1000};

// Writes size bytes to fd, waiting for room at most until deadline; the count written (less
// than size when the output had no room in time, or failed).
size_t WriteUntil(int fd, const char* data, size_t size, OutputClock::time_point deadline);

// Writes size bytes to fd, waiting for room as long as it takes, unless wakeFd (when not -1)
// becomes readable first: then *woken is set. The count written; a short count that was not
// woken is a failed write, its errno kept.
size_t WriteUnlessWoken(int fd, const char* data, size_t size, int wakeFd, bool* woken);

// What a stalled output dropped until it took text again: writes and bytes.
struct Dropped {
    uint64_t writes = 0;
    uint64_t bytes = 0;
};

// One write to fd: whole or, where the output does not take it in time, dropped (see above). A
// print that waits for its reader on fd (WriteUnlessWoken) holds fd: a write that cannot start
// before its deadline is dropped and counted as into a stalled output.
// The deadline is the end's when the end has begun, else now plus wait. When fd took text
// again after dropping some, *resumed (if given) receives what was dropped before this write.
// True when the text was written whole.
bool WriteBounded(int fd, const char* data, size_t size, std::chrono::milliseconds wait,
                  Dropped* resumed = nullptr);

// The end has begun: from now on every bounded write waits only until kEndOutputWait after this
// first call. Later calls change nothing.
void StartEndOutputBudget();
// The end's deadline, or now plus wait before the end.
OutputClock::time_point OutputDeadline(std::chrono::milliseconds wait);

// Signal-safe: writes text to fd only when it has room this moment, else drops it.
void WriteIfRoom(int fd, const char* text, size_t size);

}  // namespace vgp2x
