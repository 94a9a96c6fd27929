// Writing the device log (see device_log.h); every line is flushed at once so a crash or an
// _Exit loses nothing.
#include "platform/vgp2x/device_log.h"

#include <cstdarg>

namespace vgp2x {

DeviceLog::DeviceLog(const std::string& path) : file_(stderr), owned_(false) {
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        file_ = f;
        owned_ = true;
    } else {
        std::fprintf(stderr, "vgp2x: cannot write the log %s; logging to standard error\n", path.c_str());
    }
}

DeviceLog::~DeviceLog() {
    if (owned_) std::fclose(file_);
}

void DeviceLog::Line(const char* format, ...) {
    std::fputs("vgp2x: ", file_);
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
    std::fputc('\n', file_);
    std::fflush(file_);
}

}  // namespace vgp2x
