// Parsing of the VGP2X_* environment variables into Settings.
#include "platform/vgp2x/settings.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace vgp2x {

namespace {

bool ParseNumber(const char* text, double* out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0) return false;
    *out = v;
    return true;
}

bool ParseFlag(const char* text, bool* out) {
    if (!strcasecmp(text, "1") || !strcasecmp(text, "yes") || !strcasecmp(text, "on")) {
        *out = true;
        return true;
    }
    if (!strcasecmp(text, "0") || !strcasecmp(text, "no") || !strcasecmp(text, "off")) {
        *out = false;
        return true;
    }
    return false;
}

}  // namespace

Settings ReadSettings(const EnvironmentLookup& lookup, std::string* warnings) {
    Settings s;
    auto warn = [warnings](const char* name, const char* value) {
        if (warnings) *warnings += std::string("ignored ") + name + "=" + value + "\n";
    };
    auto get = [&lookup](const char* name) -> const char* {
        const char* v = lookup(name);
        return (v && *v) ? v : nullptr;
    };

    const char* display = get("DISPLAY");
    s.frontEnd = display ? FrontEndKind::kWindow : FrontEndKind::kHeadless;
    if (const char* v = get("VGP2X_MODE")) {
        if (!strcasecmp(v, "headless")) s.frontEnd = FrontEndKind::kHeadless;
        else if (!strcasecmp(v, "window")) s.frontEnd = FrontEndKind::kWindow;
        else if (strcasecmp(v, "auto") != 0) warn("VGP2X_MODE", v);
    }
    if (const char* v = get("VGP2X_MODEL")) {
        if (!strcasecmp(v, "F200")) s.touchScreen = true;
        else if (!strcasecmp(v, "F100")) s.touchScreen = false;
        else warn("VGP2X_MODEL", v);
    }
    if (const char* v = get("VGP2X_MMUHACK")) {
        if (!ParseFlag(v, &s.mmuHack)) warn("VGP2X_MMUHACK", v);
    }
    if (const char* v = get("VGP2X_LOG_FRAMES")) {
        if (!ParseFlag(v, &s.logFrames)) warn("VGP2X_LOG_FRAMES", v);
    }
    if (const char* v = get("VGP2X_POINTERCAL")) s.pointercal = v;
    if (const char* v = get("VGP2X_EEPROM_ID")) s.eepromId = std::string(v).substr(0, 24);
    if (const char* v = get("VGP2X_DRIVE_ID")) s.driveId = v;
    if (const char* v = get("VGP2X_LOG")) s.logPath = v;
    if (const char* v = get("VGP2X_SCRIPT")) s.script = v;
    if (const char* v = get("VGP2X_SNAPSHOT_DIR")) s.snapshotDir = v;
    if (const char* v = get("VGP2X_SNAPSHOT_EVERY")) {
        double n = 0;
        if (ParseNumber(v, &n) && n >= 0 && n <= 1e9) s.snapshotEvery = static_cast<uint32_t>(n);
        else warn("VGP2X_SNAPSHOT_EVERY", v);
    }
    if (const char* v = get("VGP2X_REFRESH_HZ")) {
        double hz = 0;
        if (ParseNumber(v, &hz) && hz >= 1 && hz <= 1000) s.refreshHz = hz;
        else warn("VGP2X_REFRESH_HZ", v);
    }
    if (const char* v = get("VGP2X_TIME_LIMIT")) {
        double seconds = 0;
        if (ParseNumber(v, &seconds) && seconds > 0 && seconds <= 1e7) s.timeLimitSeconds = seconds;
        else warn("VGP2X_TIME_LIMIT", v);
    }
    return s;
}

Settings ReadSettingsFromEnvironment(std::string* warnings) {
    return ReadSettings([](const char* name) { return static_cast<const char*>(std::getenv(name)); },
                        warnings);
}

}  // namespace vgp2x
