// The process entry of Boxhop: the command line as one text (every argument, the program's own
// path first, each followed by a blank), then RunProgram, which never returns.
#include "game/program_entry.h"
#include "runtime/lib/command_line.h"

int main(int argc, char** argv) {
    AppendCommandLine(argc, argv);
    RunProgram(0, 0, gCommandLine->CStr(), 0);
}
