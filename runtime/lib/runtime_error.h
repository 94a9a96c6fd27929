// The runtime-error record, the source-line position values, and the one way a runtime
// error ends the program. The engine's shell supplies the real end of program by installing
// its handler; tests install one of their own to observe errors without the process ending.
#pragma once

// The runtime error numbers, every one the engine records or ends a program on.
constexpr int kNoError = 0;  // a normal end
// A file not read or written whole, a channel without a file or open the other way, a line file
// that could not be read, a save or close at the end that failed.
constexpr int kErrorFileAccess = 3;
// A channel number outside 0 to 7, a line number above 255, an array size out of range, storage
// that could not be obtained.
constexpr int kErrorBadValue = 7;
// An index outside an array, or an array with no elements.
constexpr int kErrorIndexRange = 9;
// DATA read past its last item, or before any RestoreData.
constexpr int kErrorNoMoreData = 20;

extern double gErrorNumber;
extern double gErrorLine;
extern double gCurrentLine;
extern double gCurrentLineExtra;

// gErrorNumber := n; gErrorLine := gCurrentLine. The caller calls EndProgram next, or, for an
// error the program goes on after (a missing line file, a line number past 255), nothing.
void SetRuntimeError(double number);
void SetLinePosition(double extraLine, double line);

// Ends the program: shutdown, platform menu, or exit. Never returns to its caller.
[[noreturn]] void EndProgram(double unused);

// SetRuntimeError(n) followed by EndProgram: what every detector of the core does. The error
// becomes the one the program ends on.
[[noreturn]] void RaiseRuntimeError(int number);

// The language's end command: error number 0, then EndProgram.
[[noreturn]] void EndProgramNormally();

// The error the program ends on, and its line: set by RaiseRuntimeError and by a failure of the
// end itself (NoteFailedEnd); 0 for a normal end. Unlike gErrorNumber, which also keeps an error
// the program went on after, only it decides the exit status, so such an error never turns a
// clean end (the quit combination, closing the window) into a failed one.
extern double gEndingErrorNumber;
extern double gEndingErrorLine;
// A save or close at the end failed: runtime error 3 becomes the error the program ends on
// (and the recorded one), unless it ends on an error already.
void NoteFailedEnd();
// The exit status of the end: 0 for a normal end; for an error it ends on, 1 after the line
// "runtime error N at line L" on standard error.
int EndingStatus();

// Who carries out EndProgram. Without an installed handler (the runtime without the engine), a
// changed INI store and line file are saved and the file channels closed (a close that fails is
// named on standard error), the debug report is printed when gDebugReport is set, and the process
// exits with EndingStatus.
using EndProgramHandler = void (*)(double);
EndProgramHandler SetEndProgramHandler(EndProgramHandler handler);
