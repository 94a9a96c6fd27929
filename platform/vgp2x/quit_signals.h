// SIGTERM, SIGHUP and SIGINT (logging out, closing the terminal, Ctrl-C) end a run as closing the
// window does: the device holds both volume keys, the engine's quit combination, so the program
// ends by its own quit and saves what it has to save. A second signal, or no end begun within
// kQuitGraceSeconds, ends the process at once by the signal that came first; once the program's
// own end has begun (QuitUnderWay), the grace no longer runs, so slow saves finish. A SIGHUP
// after a SIGHUP is not a second signal: a closing terminal sends its hang-up twice.
//
// From the program's first code (main's first line, and before it a constructor that runs before
// every other of the program's) the quit signals are held: blocked, so one that comes is kept
// until the handlers are in, then ends the run by its own quit.
//
// A write to a closed pipe or terminal (SIGPIPE) and one past the file-size limit (SIGXFSZ) end
// no run either: the write fails (EPIPE, EFBIG) and what made it goes on, its saves among them.
#pragma once

#include <csignal>

namespace vgp2x {

constexpr unsigned kQuitGraceSeconds = 5;

// Installs the handlers (once; a signal the process was started ignoring stays ignored), then
// lets held quit signals through on the calling thread. Cheap: the device does it before
// anything slow, on the thread that starts the engine.
void InstallQuitSignals();
// Blocks the quit signals on the calling thread until InstallQuitSignals (once; a signal blocked
// already when the process started stays blocked afterwards). Threads started meanwhile keep
// them blocked, so the thread that installs the handlers takes them.
void HoldQuitSignals();
// Holds the quit signals on this thread for a scope, for library code that swaps their handlers
// for a moment (SDL's video start and stop): one that comes meanwhile waits for our handler.
class QuitSignalsHeld {
public:
    QuitSignalsHeld();
    ~QuitSignalsHeld();
    QuitSignalsHeld(const QuitSignalsHeld&) = delete;
    QuitSignalsHeld& operator=(const QuitSignalsHeld&) = delete;

private:
    unsigned blockedBefore_;  // one bit per quit signal
};
// The quit signals as a set: a program the engine starts gets none of them blocked.
void AddQuitSignals(sigset_t* set);
// The first quit signal that came, 0 before any. Safe to read from any thread.
int QuitSignalReceived();
// "SIGTERM", "SIGHUP" or "SIGINT" for those numbers, else "a signal".
const char* QuitSignalName(int signal);
// The window is gone (destroyed by another client): the quit keys are held as for a closed
// window, and a program that does not begin its end within kQuitGraceSeconds (it switched the
// quit combination off) is ended with status 1 and a line on standard error, rather than run on
// with nothing to show. Nothing when a quit signal's grace runs or the end has begun.
void StartWindowGoneGrace();
// The program's own end has begun: a grace running is cancelled and a signal from now on starts
// none. A second signal still ends the process at once. Its output is not bounded by this: a
// normal end waits for its reader.
void QuitUnderWay();
// A quit is asked (a quit signal, the quit keys, the window gone, the watchdog): the one way to
// the switch to bounded output (quit_output.h). Asked on another thread than the one that
// installed the handlers, it interrupts that thread, so a print it waits in goes on switched.
// Signal-safe; later calls do nothing.
void RequestQuit();
// Whether QuitUnderWay was called.
bool QuitIsUnderWay();

}  // namespace vgp2x
