// The runtime-error record, the source-line position values, and the one way a runtime
// error ends the program. The engine's shell supplies the real end of program by installing
// its handler; tests install one of their own to observe errors without the process ending.
#pragma once

extern double gErrorNumber;
extern double gErrorLine;
extern double gCurrentLine;
extern double gCurrentLineExtra;

// gErrorNumber := n; gErrorLine := gCurrentLine. The caller calls EndProgram next.
void SetRuntimeError(double number);
void SetLinePosition(double extraLine, double line);

// Ends the program: shutdown, platform menu, or exit. Never returns to its caller.
[[noreturn]] void EndProgram(double unused);

// SetRuntimeError(n) followed by EndProgram: what every detector of the core does.
[[noreturn]] void RaiseRuntimeError(int number);

// The language's end command: error number 0, then EndProgram.
[[noreturn]] void EndProgramNormally();

// Who carries out EndProgram. Without an installed handler the debug report is printed when
// gDebugReport is set, then the process exits with status 0 for a normal end and, for a
// runtime error, prints the number and line to stderr and exits 1.
using EndProgramHandler = void (*)(double);
EndProgramHandler SetEndProgramHandler(EndProgramHandler handler);
