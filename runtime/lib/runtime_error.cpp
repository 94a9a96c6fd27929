// Runtime-error record and end of program hand-off.
#include "runtime/lib/runtime_error.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host/integer_convert.h"
#include "runtime/lib/core_startup.h"
#include "runtime/lib/debug_report.h"

double gErrorNumber = kNoError;
double gErrorLine = 0;
double gCurrentLine = 0;
double gCurrentLineExtra = 0;
double gEndingErrorNumber = kNoError;
double gEndingErrorLine = 0;

namespace {

// The files are done with before the status is chosen, while a failure can still show in it;
// the exit clean-ups then find nothing left to write.
void DefaultEndProgram(double) {
    if (!FlushCoreFiles()) NoteFailedEnd();
    if (gDebugReport != 0) PrintDebugReport();
    std::fflush(stdout);
    std::exit(EndingStatus());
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

void NoteFailedEnd() {
    if (gEndingErrorNumber != 0) return;
    SetRuntimeError(kErrorFileAccess);
    gEndingErrorNumber = gErrorNumber;
    gEndingErrorLine = gErrorLine;
}

int EndingStatus() {
    if (gEndingErrorNumber == 0) return 0;
    std::fprintf(stderr, "runtime error %d at line %d\n", ToInt32(gEndingErrorNumber), ToInt32(gEndingErrorLine));
    return 1;
}

void RaiseRuntimeError(int number) {
    SetRuntimeError(number);
    gEndingErrorNumber = gErrorNumber;
    gEndingErrorLine = gErrorLine;
    EndProgram(number);
}

void EndProgramNormally() {
    SetRuntimeError(kNoError);
    gEndingErrorNumber = kNoError;
    EndProgram(0);
}
