// SIGTERM, SIGHUP and SIGINT (logging out, closing the terminal, Ctrl-C) end a run as closing the
// window does: the device holds both volume keys, the engine's quit combination, so the program
// ends by its own quit and saves what it has to save. A second signal, or no end within
// kQuitGraceSeconds, ends the process at once by the signal that came first.
#pragma once

namespace vgp2x {

constexpr unsigned kQuitGraceSeconds = 5;

// Installs the handlers (once; a signal the process was started ignoring stays ignored).
void InstallQuitSignals();
// The first quit signal that came, 0 before any. Safe to read from any thread.
int QuitSignalReceived();
// "SIGTERM", "SIGHUP" or "SIGINT" for those numbers, else "a signal".
const char* QuitSignalName(int signal);

}  // namespace vgp2x
