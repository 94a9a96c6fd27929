// The end of program: shutdown, debug report, back to the program folder, "sync", then the
// GP2X menu. When no menu can be started it prints "exit" and exits: status 0 after a normal
// end, the quit combination and a closed window among them, also when the program went on after
// a recorded error (a missing line file); after a runtime error that ended the program, or a
// save or close that failed at the end, one line on standard error and status 1, so a failure
// never looks like success. Being an exit handler too, it runs once more during exit; that run repeats the
// steps but "sync" (a sync that hangs is waited for once) and returns, never calling exit inside
// exit handling. A normal end waits for its reader; after a quit its output is bounded
// (quit_output.h), passed on as the process exits.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "shell/engine_lifecycle.h"
#include "shell/program_folder.h"
#include "platform/vgp2x/os_calls.h"
#include "runtime/lib/debug_report.h"
#include "runtime/lib/runtime_error.h"

namespace {

// Set just before exit: the run from the exit handlers finds it and returns.
bool gExitStarted = false;
bool gInstalled = false;
bool gSynced = false;

void StartMenu() {
    // execl only returns when it failed; each failure falls through to the next attempt.
    vgp2x::Execl("gp2xmenu.pge", "gp2xmenu.gpe");
    vgp2x::Execl("gp2xmenu.pgu", "gp2xmenu.gpu");
    vgp2x::Execl("gp2xmenu", "gp2xmenu");
    ChangeToFolder("/usr/gp2x");
    vgp2x::Execl("gp2xmenu", "gp2xmenu");
}

// Steps up to the menu attempts, then "exit".
void RunEndSteps() {
    ShutdownEngine();
    if (gDebugReport != 0) PrintDebugReport();
    const std::string folder = FindProgramFolder();
    ChangeToFolder(folder);
    if (!gSynced) {
        gSynced = true;
        vgp2x::System("sync");
    }
    StartMenu();
    std::puts("exit");
    std::fflush(stdout);
}

[[noreturn]] void ExitWithStatus() {
    const int status = EndingStatus();
    if (gExitStarted) {
        // Asked to end again while the exit handlers run (a clean-up ended the program): exit
        // must not be entered twice.
        std::fflush(nullptr);
        vgp2x::EndingNow();
        std::_Exit(status);
    }
    gExitStarted = true;
    std::exit(status);
}

// The runtime's EndProgram: never returns.
void EngineEndProgram(double) {
    RunEndSteps();
    ExitWithStatus();
}

// The run as a process exit handler: repeats the steps and returns to the exit machinery.
void EndProgramAtExit() {
    if (!gExitStarted) gExitStarted = true;  // the process is exiting by another way: never exit again
    RunEndSteps();
}

}  // namespace

void InstallEndOfProgram() {
    SetEndProgramHandler(EngineEndProgram);
    if (!gInstalled) {
        gInstalled = true;
        std::atexit(EndProgramAtExit);
    }
}

void EndFailedStart(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::fflush(nullptr);
    gExitStarted = true;
    std::exit(1);
}
