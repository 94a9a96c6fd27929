// The program's entry: the project settings the engine reads while it starts, and RunProgram,
// which starts the engine as "Boxhop", runs the game's main routine and ends the program.
#pragma once

#include <cstdint>

// Stores the seven project settings (screen 320 x 240, 60 frames a second, pointer shown, full
// screen, video option 0, no debug report).
void ApplyProjectSettings();

// The game's main routine; its result goes to EndProgram.
double GameMain();

// Never returns. The three words are passed on to InitEngine (0 on this platform).
[[noreturn]] void RunProgram(int32_t handle, int32_t word2, const char* commandLine, int32_t word4);
