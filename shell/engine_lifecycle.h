// The engine's life cycle: start-up (InitEngine) creating every service in a fixed order, the
// per-frame step (FinishFrame), the shutdown (ShutdownEngine) and the end of program, which
// hands the device back to the GP2X menu or, when no menu can be started, exits. The runtime
// core's EndProgram reaches the end of program through the handler InitEngine installs.
#pragma once

#include <cstdint>

class BasicString;

// Starts the engine. The platform handle is passed on to the screen open; the second, third
// and fourth words are not read. Returns 0, or -1 when the screen could not be opened (then
// nothing further was created and the program cannot go on).
int InitEngine(int32_t handle, int32_t unused2, const char* commandLine, int32_t unused4,
               const char* applicationName);

// Called by the program after drawing each frame; may not return (quit combination).
void FinishFrame();

// Releases the engine services; safe to call again.
void ShutdownEngine();

// Shuts down and replaces the process with the program at path; on failure goes on to the menu.
[[noreturn]] void EndProgramAndExecute(const BasicString& path);

void SetQuitCombo(double on);
// The quit combination: gQuitCombo is set and both volume keys (joystick buttons 7 and 8) are
// held in the button word read last. The frame step and the blocking waits end on it.
bool QuitComboHeld();
// Reads the button word for the quit combination: a look at the volume keys alone (also while
// the combination is off), so the read takes no other button's press.
void PollQuitCombo();
void SetScreenMode(double width, double height, double fullScreen);

// Installs the engine's end of program as the runtime's EndProgram handler and as a process exit
// handler. InitEngine does it first; exposed for the program entry's failure path.
void InstallEndOfProgram();

// Ends the process when the start failed: the exit status says so (1), and the exit handlers
// run once without starting the menu or exiting again.
[[noreturn]] void EndFailedStart(const char* why);
