// The engine's settings and clocks: the project settings that the program's entry stores before
// start-up, the application name, the frame clocks (milliseconds of the 2D device's clock), the
// current font and the quit-combination switch. The debug-report setting and the command line
// belong to the runtime core (runtime/lib/debug_report.h, runtime/lib/command_line.h).
#pragma once

#include <cstdint>

#include "runtime/string/basic_string.h"

extern int32_t gScreenWidth;   // 320
extern int32_t gScreenHeight;  // 240
extern int32_t gFrameRate;     // frames per second of the pacing
extern int32_t gFullScreen;    // chooses the 2D device's full-screen flag
extern int32_t gInputOption;   // pointer setting: the input object's pointer-hidden flag is its negation
extern int32_t gVideoOption;   // handed to the screen open, which only stores it

extern BasicString gApplicationName;

extern double gFrameTimeNow;       // clock at the latest frame step
extern double gFrameTimePrevious;  // clock at the frame step before
extern double gStartClock;         // clock at the end of start-up

extern int32_t gCurrentFont;  // 0..31
extern uint8_t gQuitCombo;    // 1: holding both volume keys ends the program
