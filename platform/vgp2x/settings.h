// Settings of the virtual GP2X, read once from VGP2X_* environment variables. Every setting has a
// default that lets the game run with none set (documented in README.md, "Settings").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vgp2x {

enum class FrontEndKind { kWindow, kHeadless };

struct Settings {
    FrontEndKind frontEnd = FrontEndKind::kHeadless;  // VGP2X_MODE: window when a display exists
    bool touchScreen = true;       // VGP2X_MODEL: F200 (touch screen) or F100 (none)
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
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

// Reads the settings through lookup (getenv by default). Unknown or malformed values keep the
// default and are reported in *warnings (one line each) when warnings is given.
Settings ReadSettings(const EnvironmentLookup& lookup, std::string* warnings = nullptr);
Settings ReadSettingsFromEnvironment(std::string* warnings = nullptr);

}  // namespace vgp2x
