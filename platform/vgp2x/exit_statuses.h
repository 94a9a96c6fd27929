// The exit statuses the device ends a run with, apart from the program's own (0 after a normal
// end or quit, 1 after a runtime error or a failed save), as README.md ("Headless runs and
// scripts") and docs/device.md promise them.
#pragma once

namespace vgp2x {

constexpr int kExitScriptError = 2;      // the input script cannot be used
constexpr int kExitExpectFailed = 3;     // a script's `expect` saw another colour
constexpr int kExitSnapshotFailed = 4;   // a script's `snapshot` could not be written
constexpr int kExitTimeLimit = 124;      // the headless run passed VGP2X_TIME_LIMIT
// The X display was lost, or the window is gone and the program does not end.
constexpr int kExitDisplayLost = 1;

}  // namespace vgp2x
