// Runtime-error record and end of program hand-off.
#include "runtime/lib/runtime_error.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/lib/debug_report.h"
#include "runtime/lib/integer_convert.h"

double gErrorNumber = 0;
double gErrorLine = 0;
double gCurrentLine = 0;
double gCurrentLineExtra = 0;

namespace {

void DefaultEndProgram(double) {
    if (gDebugReport != 0) PrintDebugReport();
    std::fflush(stdout);
    if (gErrorNumber != 0) {
        std::fprintf(stderr, "runtime error %d at line %d\n", ToInt32(gErrorNumber), ToInt32(gErrorLine));
        std::exit(1);
    }
    std::exit(0);
}

EndProgramHandler gEndProgramHandler = DefaultEndProgram;

}  // namespace

void SetRuntimeError(double number) {
    gErrorNumber = number;
    gErrorLine = gCurrentLine;
}

void SetLinePosition(double extraLine, double line) {
    gCurrentLineExtra = extraLine;
    gCurrentLine = line;
}

EndProgramHandler SetEndProgramHandler(EndProgramHandler handler) {
    EndProgramHandler old = gEndProgramHandler;
    gEndProgramHandler = handler ? handler : DefaultEndProgram;
    return old;
}

void EndProgram(double unused) {
    gEndProgramHandler(unused);
    // A handler that returns would let the caller run on with unwritten results.
    std::abort();
}

void RaiseRuntimeError(int number) {
    SetRuntimeError(number);
    EndProgram(number);
}

void EndProgramNormally() {
    SetRuntimeError(0);
    EndProgram(0);
}
