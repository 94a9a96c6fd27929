// The engine's settings and clocks (see engine_settings.h).
#include "engine/settings/engine_settings.h"

// Defaults that the program's entry overwrites before start-up; InitEngine passes width, height,
// frame rate, video option and full-screen to the screen open.
int32_t gScreenWidth = 320;
int32_t gScreenHeight = 240;
int32_t gFrameRate = 60;
int32_t gFullScreen = 1;
int32_t gInputOption = 1;
int32_t gVideoOption = 0;

BasicString gApplicationName;

double gFrameTimeNow = 0.0;
double gFrameTimePrevious = 0.0;
double gStartClock = 0.0;

int32_t gCurrentFont = 0;
uint8_t gQuitCombo = 1;
