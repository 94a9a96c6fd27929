// The shell's remaining commands: millisecond sleeps and busy waits, the frame-duration and
// elapsed-time clocks, shell commands, the command line, one-character texts, the movie
// commands (not on this platform) and settings this platform ignores.
#pragma once

#include <cstdint>

#include "runtime/string/basic_string.h"

// Sleeps ms milliseconds (a negative time returns at once).
void SleepMs(int32_t ms);
// Spins on the 2D device's clock for ms milliseconds, without sleeping.
void BusyWaitMs(double ms);
// Milliseconds between the last two frame steps, at least 1.0.
double GetFrameDuration();
// Milliseconds since the end of start-up.
double GetElapsedTime();
// Runs command through the shell; wait 0 runs it in the background (" &" is appended to the
// caller's text). status receives system's result. Returns 1.0.
double ShellCommand(BasicString& command, double wait, double unused, double& status);
BasicString GetCommandLine();
// The one character whose byte is the low 8 bits of code; "" for 0.
BasicString CharacterString(double code);
// Movies play only on Win32: these print so and play nothing.
int ReportMoviesUnsupported();
void PLAYMOVIE(const BasicString& name);
void LOOPMOVIE(const BasicString& name);
int32_t GetPlatformHandle();
// Stored in a byte nothing on this platform reads (1 after start-up).
void StoreOptionFlag(double flag);
extern uint8_t gOptionFlag;
