// A small engine program for the standard-output end tests: print_probe FOLDER END COUNT WAY.
// It starts the engine, leaves an INI change, a stored line and a channel's buffered text for the
// end to save (files in FOLDER), prints "out 0" to "out COUNT-1" and "last", then ends by END:
// "normal" (its own end), "error" (runtime error 9) or "quit" (it presents frames until a quit
// signal or the quit keys end it). WAY is "puts", "cout" (every other line through std::cout)
// "freopen" (standard output first sent to FOLDER/out.txt by freopen) or "tostop" (its terminal
// set to stop a background job's prints: the first of its lines stops it, its saves left to do),
// "late" (the COUNT lines are printed only as the process exits, 1.5 s after the end began, past
// a quit's bound) or "execute" (with the quit combination off, it presents frames until the
// volume keys show a quit, then ends by starting FOLDER/no-such-program, which fails) or
// "stall-N" (its lines "L" and a number of 8 digits, N bytes in all with x after; as the process
// exits, 1.5 s after the end began, past a quit's bound, it makes FOLDER/stalled, waits for
// FOLDER/resumed and prints 100 such lines that begin with "A").
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "platform/vgp2x/os_calls.h"
#include "runtime/file/file_channels.h"
#include "runtime/file/ini_store.h"
#include "runtime/file/line_cache.h"
#include "runtime/lib/debug_message.h"
#include "runtime/lib/runtime_error.h"
#include "runtime/string/basic_string.h"
#include "shell/engine_lifecycle.h"
#include "shell/input_commands.h"

namespace {

long gLateLines = 0;
std::string gFolder;
size_t gLineBytes = 0;

std::string NumberedLine(char mark, long number) {
    char head[32];
    std::snprintf(head, sizeof head, "%c%08ld", mark, number);
    std::string line = head;
    line.resize(std::max(gLineBytes, line.size()), 'x');
    return line;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The end of a "stall" run: the reader comes back while the exit handlers still print.
void PrintOnceResumed() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (FILE* made = std::fopen((gFolder + "/stalled").c_str(), "w")) std::fclose(made);
    for (int wait = 0; wait < 6000 && !Exists(gFolder + "/resumed"); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (long line = 0; line < 100; ++line) std::puts(NumberedLine('A', line).c_str());
}

void PrintLateLines() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (long line = 0; line < gLateLines; ++line) std::puts(("out " + std::to_string(line)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    vgp2x::HoldQuitSignalsFromStart();
    if (argc != 5) return 2;
    const std::string folder = argv[1];
    const std::string end = argv[2];
    const long count = std::atol(argv[3]);
    const std::string way = argv[4];
    gFolder = folder;
    const bool stall = way.rfind("stall-", 0) == 0;
    if (stall) gLineBytes = static_cast<size_t>(std::atol(way.c_str() + 6));
    if (InitEngine(0, 0, "", 0, "PrintProbe") != 0) return 3;
    gIni->Open((folder + "/settings.ini").c_str());
    if (!gIni->Put("player", "level", "7")) return 4;
    WriteLineFileText((folder + "/lines.txt").c_str(), 1, "new second");
    if (OpenChannel(3, (folder + "/channel.txt").c_str(), 0) != 1) return 5;
    WriteChannelLine(3, "new channel text");
    if (way == "freopen" && !std::freopen((folder + "/out.txt").c_str(), "w", stdout)) return 6;
    if (way == "tostop") {
        // Set from the background: its own SIGTTOU held meanwhile, as stty does in a job.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTTOU);
        sigprocmask(SIG_BLOCK, &stop, nullptr);
        termios modes{};
        std::fflush(stdout);
        if (tcgetattr(STDOUT_FILENO, &modes) != 0) return 7;
        modes.c_lflag |= TOSTOP;
        if (tcsetattr(STDOUT_FILENO, TCSANOW, &modes) != 0) return 7;
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    }
    if (way == "late") {
        gLateLines = count;
        std::atexit(PrintLateLines);  // after the engine's own: it runs first, before the second end
    }
    if (stall) std::atexit(PrintOnceResumed);
    for (long line = 0; way != "late" && line < count; ++line) {
        const std::string text = stall ? NumberedLine('L', line) : "out " + std::to_string(line);
        if (way == "cout" && line % 2 == 1) std::cout << text << '\n';
        else DebugMessage(text.c_str());
    }
    DebugMessage("last");
    if (way == "execute") {
        std::fflush(stdout);  // its lines out: the test's sign that it presents frames
        SetQuitCombo(0);
        while (GetJoystickButton(0, 7) == 0 || GetJoystickButton(0, 8) == 0) FinishFrame();
        EndProgramAndExecute(BasicString((folder + "/no-such-program").c_str()));
    }
    if (end == "quit") {
        for (;;) FinishFrame();
    }
    if (end == "error") RaiseRuntimeError(9);
    EndProgram(0);
}
