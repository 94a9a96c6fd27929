// The command-line string and its query.
#include "runtime/lib/command_line.h"

CoreGlobal<BasicString> gCommandLine;

// Appends after whatever the line already holds, so a second call adds its arguments behind the
// first; a null argument adds only its blank.
void AppendCommandLine(int argc, const char* const* argv) {
    BasicString& line = *gCommandLine;
    for (int i = 0; i < argc; ++i) {
        line.Append(argv[i] != nullptr ? argv[i] : "");
        line.Append(" ");
    }
}

BasicString GetCommandLineText() { return *gCommandLine; }

void ReleaseCommandLine() { gCommandLine.Rebuild(); }
