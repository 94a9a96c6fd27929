// Parsing of the VGP2X_* environment variables into Settings.
#include "platform/vgp2x/settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <unistd.h>

#include "platform/vgp2x/device_log.h"

namespace vgp2x {

namespace {

// The forms named in a flag's warning, the same ones ParseFlag accepts.
constexpr const char* kFlagForms = "1/0, yes/no, on/off, true/false";

// Accepts only text that strtod reads to its end with no range error: "60" gives 60, "60hz" fails
// because end stops at 'h', and "1e999" fails with ERANGE. A failure leaves *out as it was.
bool ParseNumber(const char* text, double* out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0) return false;
    *out = v;
    return true;
}

// Case-insensitive, so "YES" and "Off" count. Any other text returns false and leaves *out alone,
// so the setting keeps its default.
bool ParseFlag(const char* text, bool* out) {
    for (const char* yes : {"1", "yes", "on", "true"}) {
        if (!strcasecmp(text, yes)) {
            *out = true;
            return true;
        }
    }
    for (const char* no : {"0", "no", "off", "false"}) {
        if (!strcasecmp(text, no)) {
            *out = false;
            return true;
        }
    }
    return false;
}

// Empty when getcwd fails, for example when the path is longer than PATH_MAX.
std::string CurrentFolder() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) ? std::string(folder) : std::string();
}

// Taken while the program loads, before main and so before the engine's first change of folder.
[[maybe_unused]] const bool gStartFolderTaken = !StartFolder().empty();

}  // namespace

// The first call fixes the folder for the whole run. gStartFolderTaken makes that first call
// happen during static initialisation.
const std::string& StartFolder() {
    static const std::string folder = CurrentFolder();
    return folder;
}

std::string Settings::SnapshotPath(const std::string& name) const {
    return snapshotDir.empty() ? name : snapshotDir + "/" + name;
}

// warnings may be null, and then notes are dropped. An empty value counts as unset, so
// "VGP2X_LOG=" leaves logPath at its default.
Settings ReadSettings(const EnvironmentLookup& lookup, const std::string& startFolder, SettingsWarnings* warnings) {
    Settings s;
    auto note = [warnings](const std::string& line) {
        if (warnings) warnings->push_back(line);
    };
    auto warn = [&note](const char* name, const char* value, const char* accepted) {
        note(std::string("ignored ") + name + "=" + Echoed(value) + " (accepted: " + accepted + ")");
    };
    auto get = [&lookup](const char* name) -> const char* {
        const char* v = lookup(name);
        return (v && *v) ? v : nullptr;
    };
    // A relative value is joined to the start folder: "logs/a.txt" with "/home/u" gives
    // "/home/u/logs/a.txt". p[0] exists because get never returns empty text.
    auto path = [&startFolder](const char* value) {
        const std::string p = value;
        return p[0] == '/' || startFolder.empty() ? p : startFolder + "/" + p;
    };
    // Cuts a longer value to limit bytes and notes it: a 20-byte value with a limit of 16 keeps
    // its first 16 bytes.
    auto text = [&note](const char* name, const char* value, size_t limit) {
        std::string t = value;
        if (t.size() > limit) {
            note(std::string("shortened ") + name + " to its first " + std::to_string(limit) + " of " +
                 std::to_string(t.size()) + " bytes (accepted: up to " + std::to_string(limit) + " bytes)");
            t.resize(limit);
        }
        return t;
    };

    // DISPLAY picks the default front end. "auto" keeps that choice without a warning.
    const char* display = get("DISPLAY");
    s.frontEnd = display ? FrontEndKind::kWindow : FrontEndKind::kHeadless;
    if (const char* v = get("VGP2X_MODE")) {
        if (!strcasecmp(v, "headless")) s.frontEnd = FrontEndKind::kHeadless;
        else if (!strcasecmp(v, "window")) s.frontEnd = FrontEndKind::kWindow;
        else if (strcasecmp(v, "auto") != 0) warn("VGP2X_MODE", v, "window, headless, auto");
    }
    if (const char* v = get("VGP2X_MODEL")) {
        // Set before the value is checked, then cleared for an unknown model, so touchScreen keeps
        // its default in that case.
        s.modelChosen = true;
        if (!strcasecmp(v, "F200")) s.touchScreen = true;
        else if (!strcasecmp(v, "F100")) s.touchScreen = false;
        else {
            s.modelChosen = false;
            warn("VGP2X_MODEL", v, "F200, F100");
        }
    }
    if (const char* v = get("VGP2X_MMUHACK")) {
        if (!ParseFlag(v, &s.mmuHack)) warn("VGP2X_MMUHACK", v, kFlagForms);
    }
    if (const char* v = get("VGP2X_LOG_FRAMES")) {
        if (!ParseFlag(v, &s.logFrames)) warn("VGP2X_LOG_FRAMES", v, kFlagForms);
    }
    if (const char* v = get("VGP2X_POINTERCAL")) s.pointercal = path(v);
    if (const char* v = get("VGP2X_EEPROM_ID")) s.eepromId = text("VGP2X_EEPROM_ID", v, kEepromIdBytes);
    if (const char* v = get("VGP2X_DRIVE_ID")) s.driveId = text("VGP2X_DRIVE_ID", v, kDriveIdBytes);
    if (const char* v = get("VGP2X_LOG")) s.logPath = path(v);
    if (const char* v = get("VGP2X_SCRIPT")) s.script = path(v);
    // Snapshots default to the start folder, not to whatever folder is current later.
    s.snapshotDir = startFolder;
    if (const char* v = get("VGP2X_SNAPSHOT_DIR")) s.snapshotDir = path(v);
    if (const char* v = get("VGP2X_SNAPSHOT_EVERY")) {
        double n = 0;
        // n == floor(n) rejects "2.5" but accepts "1e3" as 1000. The upper bound keeps the cast
        // inside uint32_t.
        if (ParseNumber(v, &n) && n >= 0 && n <= 1e9 && n == std::floor(n)) s.snapshotEvery = static_cast<uint32_t>(n);
        else warn("VGP2X_SNAPSHOT_EVERY", v, "a whole number of frames from 0 to 1000000000");
    }
    if (const char* v = get("VGP2X_REFRESH_HZ")) {
        double hz = 0;
        // A "nan" value fails both comparisons and is warned about, like an out-of-range one.
        if (ParseNumber(v, &hz) && hz >= 1 && hz <= 1000) s.refreshHz = hz;
        else warn("VGP2X_REFRESH_HZ", v, "a number of hertz from 1 to 1000");
    }
    if (const char* v = get("VGP2X_TIME_LIMIT")) {
        double seconds = 0;
        // Zero is rejected: the limit must be above 0.
        if (ParseNumber(v, &seconds) && seconds > 0 && seconds <= 1e7) s.timeLimitSeconds = seconds;
        else warn("VGP2X_TIME_LIMIT", v, "a number of virtual seconds above 0, at most 10000000");
    }
    return s;
}

Settings ReadSettingsFromEnvironment(SettingsWarnings* warnings) {
    return ReadSettings([](const char* name) { return static_cast<const char*>(std::getenv(name)); },
                        StartFolder(), warnings);
}

}  // namespace vgp2x
