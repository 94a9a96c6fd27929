// RunProgram and the project settings (see program_entry.h).
#include "game/program_entry.h"

#include "engine/settings/engine_settings.h"
#include "shell/engine_lifecycle.h"
#include "runtime/lib/command_line.h"
#include "runtime/lib/debug_report.h"
#include "runtime/lib/runtime_error.h"

// These globals are read by the engine while it starts, so they are set before InitEngine.
void ApplyProjectSettings() {
    gScreenWidth = 320;
    gScreenHeight = 240;
    gFrameRate = 60;
    gInputOption = 1;
    gFullScreen = 1;
    gVideoOption = 0;
    gDebugReport = 0;
}

void RunProgram(int32_t handle, int32_t word2, const char* commandLine, int32_t word4) {
    gCommandLine->Assign(commandLine);
    ApplyProjectSettings();
    // When InitEngine returns nonzero, EndFailedStart ends the start with a message and the game
    // routine never runs.
    if (InitEngine(handle, word2, gCommandLine->GetBuffer(256), word4, "Boxhop") != 0) {
        EndFailedStart("the screen could not be opened");
    }
    // The line and error state are reset before GameMain, and its result goes to EndProgram.
    gCurrentLine = 0;
    gErrorLine = 0;
    gErrorNumber = kNoError;
    const double result = GameMain();
    EndProgram(result);
}
