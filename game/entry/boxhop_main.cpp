// The process entry of Boxhop: the command line as one text (every argument, the program's own
// path first, each followed by a blank), then RunProgram, which never returns.
#include "game/program_entry.h"
#include "platform/vgp2x/os_calls.h"
#include "runtime/lib/command_line.h"

int main(int argc, char** argv) {
    vgp2x::HoldQuitSignalsFromStart();  // a quit signal before the device's handlers waits for them
    AppendCommandLine(argc, argv);
    RunProgram(0, 0, gCommandLine->CStr(), 0);
}
