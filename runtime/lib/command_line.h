// gCommandLine: the program's command line as one string, every argument from the program's own
// path on, each followed by a blank. The core's set-up creates it empty; the program's entry fills it.
#pragma once

#include "runtime/lib/core_startup.h"
#include "runtime/string/basic_string.h"

extern CoreGlobal<BasicString> gCommandLine;

// Appends argv[0] to argv[argc - 1], each followed by a blank.
void AppendCommandLine(int argc, const char* const* argv);

// The language's command-line query: a copy of the line.
BasicString GetCommandLineText();

// Exit clean-up: destroys the string (an empty, unowned one takes its place).
void ReleaseCommandLine();
