// Settings of the virtual GP2X, read once from VGP2X_* environment variables. Every setting has a
// default that lets the game run with none set (documented in README.md, "Settings"). Paths mean
// the folder the program was started in, whatever folder the engine changes into later.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vgp2x/hardware.h"

namespace vgp2x {

enum class FrontEndKind { kWindow, kHeadless };

struct Settings {
    FrontEndKind frontEnd = FrontEndKind::kHeadless;  // VGP2X_MODE: window when a display exists
    bool touchScreen = true;       // VGP2X_MODEL: F200 (touch screen) or F100 (none)
    bool modelChosen = false;      // VGP2X_MODEL was given (an input script may not name another)
    bool mmuHack = true;           // VGP2X_MMUHACK: 0 makes /dev/mmuhack absent
    std::string pointercal;        // VGP2X_POINTERCAL: fixture standing in for /etc/pointercal
    std::string eepromId;          // VGP2X_EEPROM_ID: identity EEPROM contents (absent when empty)
    std::string driveId;           // VGP2X_DRIVE_ID: /dev/hda identity text (absent when empty)
    std::string logPath;           // VGP2X_LOG: device log file (standard error when empty)
    bool logFrames = false;        // VGP2X_LOG_FRAMES: log each presented frame with its CRC
    std::string script;            // VGP2X_SCRIPT: headless input script
    std::string snapshotDir;       // VGP2X_SNAPSHOT_DIR: PNG snapshots and screenshots
    uint32_t snapshotEvery = 0;    // VGP2X_SNAPSHOT_EVERY: save every Nth frame (0: none)
    double refreshHz = 60.0;       // VGP2X_REFRESH_HZ: display refresh rate
    double timeLimitSeconds = 600; // VGP2X_TIME_LIMIT: headless watchdog, virtual seconds

    // Where a snapshot or screenshot of this plain name goes.
    std::string SnapshotPath(const std::string& name) const;
};

// What the identity EEPROM (kEepromIdBytes, hardware.h) and the /dev/hda identity text can hold;
// longer values are cut.
constexpr size_t kDriveIdBytes = 101;

using EnvironmentLookup = std::function<const char*(const char* name)>;

// Reads the settings through lookup; relative paths are resolved against startFolder (unless it
// is empty), the snapshot folder defaulting to it. Values that cannot be used keep the default,
// values too long are cut; each such value adds a warning to *warnings (when given), one line of
// the log, naming what the setting accepts, the value echoed as every outside value is.
using SettingsWarnings = std::vector<std::string>;
Settings ReadSettings(const EnvironmentLookup& lookup, const std::string& startFolder,
                      SettingsWarnings* warnings = nullptr);
// The same from the process's environment and start folder.
Settings ReadSettingsFromEnvironment(SettingsWarnings* warnings = nullptr);

// The folder the program was started in, taken as the program loads, before anything can change
// folder; empty when it cannot be known (then paths stay relative to the working folder).
const std::string& StartFolder();

}  // namespace vgp2x
