// For a child that starts the program: removes every VGP2X_* setting (and SDL_VIDEODRIVER) of the
// caller's, so only the ones the test sets apply.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

inline void ClearDeviceSettings() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.compare(0, 6, "VGP2X_") == 0) names.push_back(text.substr(0, text.find('=')));
    }
    for (const std::string& name : names) unsetenv(name.c_str());
    unsetenv("SDL_VIDEODRIVER");
}
