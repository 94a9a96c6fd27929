// Writing the device log (see device_log.h); every line is flushed at once so a crash or an
// _Exit loses nothing.
#include "platform/vgp2x/device_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace vgp2x {

DeviceLog::DeviceLog(const std::string& path) : file_(stderr), owned_(false) {
    if (path.empty()) return;
    // Opened without waiting, so a FIFO nobody reads is refused at once instead of holding up
    // the start; a reader already there, a device such as /dev/null or a file all take the log.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    const int error = errno;
    FILE* f = nullptr;
    if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) f = fdopen(fd, "w");
    if (f != nullptr) {
        file_ = f;
        owned_ = true;
        return;
    }
    if (fd >= 0) close(fd);
    Line("cannot write the log %s (%s); logging to standard error", path.c_str(), std::strerror(fd >= 0 ? errno : error));
}

DeviceLog::~DeviceLog() {
    if (owned_) std::fclose(file_);
}

namespace {

// Control bytes from settings, script lines or file names are shown as \xNN, so nothing a line
// quotes can move the terminal's cursor or change its colours.
void Write(FILE* file, const char* format, va_list args) {
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size(), format, args);
    text.pop_back();
    std::string shown = "vgp2x: ";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    shown += '\n';
    std::fputs(shown.c_str(), file);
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
