// The program's standard output and error, and the quit. While no quit was asked, nothing stands
// between the program and descriptors 1 and 2: the C library's streams, iostreams, write(1),
// freopen and fileno behave as on any Unix, and a print (the end's among them) waits for its
// reader as long as plain stdio would.
//
// A quit (a quit signal, the quit keys, the window gone, the watchdog) makes one switch: from then
// on descriptors 1 and 2 are pipes, made when the device starts, whose text a thread of ours
// passes on to what 1 and 2 were, waiting for room until kEndOutputWait after the quit and then
// writing only what fits at once. It passes whole lines of at most PIPE_BUF bytes at a time, which
// a pipe takes whole or not at all: what does not fit is dropped in whole lines, never leaving a
// line spliced from two, and counted; the device log says how much at the end, whenever it comes.
// Where each output stood at the switch is not known (stdio writes in blocks, a print may have
// been cut off by the quit's signal) unless it is a regular file, read back: its first text is
// taken as the rest of a line, which goes out whole or ends what that output gets (said in the
// log). The device log's lines for 1 and 2 go out between the program's lines, written by the
// thread or, while it is idle, in its place under its lock.
// A print that waits for its reader when a quit comes is interrupted by the quit's signal (or, for
// a quit asked on another thread, one sent to the engine thread); the kernel restarts it on
// descriptor 1 or 2, now the pipe, so it goes on in order and never holds the quit. A background
// job stopped on its terminal (stty tostop) writes again: SIGTTOU is ignored from the switch on.
#pragma once

#include <string>

namespace vgp2x {

// What the quit's output has the device log say; handed down by the log's owner.
class QuitOutputLog {
public:
    virtual ~QuitOutputLog() = default;
    // fd's output (1 or 2) took part of a line only: nothing more of the program's went to it.
    virtual void OutputCut(int fd) = 0;
    // fd's output did not take `bytes` of the program's text in time.
    virtual void OutputDropped(int fd, unsigned long long bytes) = 0;
};

// Where the finish's notes go: the first log handed down, until it is taken back before it goes
// (then the next one handed down). None: nowhere.
void SetQuitOutputLog(QuitOutputLog* log);
void UnsetQuitOutputLog(QuitOutputLog* log);

// Once, before the quit signals' handlers go in: fills a closed descriptor 0, 1 or 2 with
// /dev/null (so nothing of ours takes its number), makes the pipes and starts their thread.
void PrepareQuitOutput();

// The switch from waiting to bounded output; signal-safe; once. Nothing before
// PrepareQuitOutput.
void BoundOutputForQuit();

// What descriptor fd (1 or 2) was before the switch. fd itself before the switch. Signal-safe.
int UnswitchedDescriptor(int fd);

// After a switch, while 1 and 2 are the pipes: hands a device log line for fd (1 or 2; whole,
// ending in a line feed) to the thread, which writes it where that output stands at a line's
// start, under the quit's bound. False otherwise: the caller writes it to UnswitchedDescriptor.
bool PassLogLine(int fd, const std::string& line);

// Before a device log line goes to fd's output (1 or 2): what the C library still holds of the
// program's standard output for that same output is written first, so the line follows the
// program's last print instead of landing inside a line whose end stdio holds. Only where that
// never holds the log for long: after a switch (the pipe, which the thread empties), or before
// one on a regular file.
void FlushProgramTextBefore(int fd);

// Whether a device log line about to be written straight to fd's output (1 or 2) must start with
// a line feed: the output's last text ends inside a program line. After a switch the thread knows
// it (signal-safe), and the output stands at a line's start from then on; before, it is known for
// a regular file (read back), not for a pipe or terminal.
bool LogLineStartsMidLine(int fd);

// The process ends or is replaced now (an exit does this itself, as its last step). After a
// switch: what the program printed is passed on within the quit's bound (the C library's buffers
// flushed first; when the end comes after the bound, within a last 0.25 s), the device log says
// what was dropped, and descriptors 1 and 2 become what they were (for an exec) or /dev/null (for
// an exit, so that nothing printed afterwards can wait). Nothing before a switch.
enum class AfterQuitOutput { kOriginals, kDiscard };
void FinishQuitOutput(AfterQuitOutput then);

// The exec that FinishQuitOutput(kOriginals) made way for failed: 1 and 2 are the pipes again, and
// the run goes on as before it, under the same bound.
void ResumeQuitOutput();

}  // namespace vgp2x
