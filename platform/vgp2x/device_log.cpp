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

namespace {

void Write(FILE* file, const char* format, va_list args) {
    std::fputs("vgp2x: ", file);
    std::vfprintf(file, format, args);
    std::fputc('\n', file);
    std::fflush(file);
}

}  // namespace

void DeviceLog::Line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(file_, format, args);
    va_end(args);
}

void DeviceLog::Notice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (file_ != stderr) {
        va_list copy;
        va_copy(copy, args);
        Write(stderr, format, copy);
        va_end(copy);
    }
    Write(file_, format, args);
    va_end(args);
}

void DeviceLog::Detail(const char* format, ...) {
    if (!owned_) return;
    va_list args;
    va_start(args, format);
    Write(file_, format, args);
    va_end(args);
}

void DeviceLog::EachLine(const std::string& prefix, const std::string& text, bool notice) {
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end == start) continue;
        const std::string line = prefix + text.substr(start, end - start);
        if (notice) Notice("%s", line.c_str());
        else Line("%s", line.c_str());
    }
}

}  // namespace vgp2x
