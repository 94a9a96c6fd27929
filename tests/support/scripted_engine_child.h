// For death-test children that run engine commands: the virtual device headless with an input
// script and a virtual time limit, standard output dropped (the engine's trace), and the engine
// started. A step that fails ends the child with 90 (device), 91 (output) or 92 (engine).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/engine_lifecycle.h"
#include "platform/vgp2x/device.h"
#include "platform/vgp2x/settings.h"

inline void StartScriptedEngine(const std::string& scriptPath, double timeLimitSeconds, const char* name) {
    vgp2x::Settings s;
    s.frontEnd = vgp2x::FrontEndKind::kHeadless;
    s.logPath = "/dev/null";
    s.script = scriptPath;
    s.timeLimitSeconds = timeLimitSeconds;
    if (!vgp2x::Device::Configure(s)) _exit(90);
    if (!std::freopen("/dev/null", "w", stdout)) _exit(91);
    if (InitEngine(0, 0, "", 0, name) != 0) _exit(92);
}
