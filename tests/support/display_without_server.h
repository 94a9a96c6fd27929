// A DISPLAY value that no X server on this machine answers, for runs that must find no window.
#pragma once

#include <filesystem>
#include <string>

inline std::string DisplayWithoutServer() {
    for (int n = 99; n < 400; ++n) {
        const std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock")) {
            return ":" + number;
        }
    }
    return ":399";
}
