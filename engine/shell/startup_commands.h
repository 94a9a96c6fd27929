// What the start-up does with the graphics and loading commands: clear the back buffer and the
// background, ask the screen and font cell sizes, load a font (the built-in one when the file
// does not load) and draw a text with the current font. Kept beside the start-up so that it
// follows the commands' rules exactly.
#pragma once

#include <cstdint>

void StartupClearBackBuffer();
void StartupLoadFont(const char* name, int32_t slot);
void StartupDrawText(const char* text, double x, double y);
