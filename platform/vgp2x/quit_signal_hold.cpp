// The hold of the quit signals from the program's first code (see os_calls.h). Its own
// object, linked only into a program whose main calls HoldQuitSignalsFromStart: a test program
// that never starts the device is not left with the signals blocked.
#include "platform/vgp2x/os_calls.h"
#include "platform/vgp2x/quit_signals.h"

namespace {

// 101, the first priority open to programs: before every other constructor of the program,
// the engine's static objects among them (the shared libraries' run before, with the loader).
__attribute__((constructor(101))) void HoldAtStart() { vgp2x::HoldQuitSignals(); }

}  // namespace

namespace vgp2x {

void HoldQuitSignalsFromStart() { HoldQuitSignals(); }

}  // namespace vgp2x
