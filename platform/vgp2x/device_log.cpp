// Writing the device log (see device_log.h); every line is written at once, so a crash or an
// _Exit loses nothing.
#include "platform/vgp2x/device_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/vgp2x/bounded_output.h"
#include "platform/vgp2x/quit_output.h"

namespace vgp2x {

DeviceLog::DeviceLog(const std::string& path) : fd_(STDERR_FILENO), owned_(false) {
    if (path.empty()) return;
    // Opened without waiting, so a FIFO nobody reads is refused at once instead of holding up
    // the start; a reader already there, a device such as /dev/null or a file all take the log.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    // The descriptor is this log's own (no other process shares it), so its flag may stay.
    if (fd >= 0) {
        fd_ = fd;
        owned_ = true;
        return;
    }
    Line("cannot write the log %s (%s); logging to standard error", path.c_str(), std::strerror(errno));
}

DeviceLog::~DeviceLog() {
    if (owned_) close(fd_);
}

// Control bytes from settings, script lines or file names are shown as \xNN, so nothing a line
// quotes can move the terminal's cursor or change its colours.
void DeviceLog::Write(int fd, const char* format, va_list args) {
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
    fd = UnswitchedDescriptor(fd);  // after a quit too, a line goes out at once, bounded on its own
    Dropped dropped;
    WriteBounded(fd, shown.data(), shown.size(), kLogLineWait, &dropped);
    if (dropped.writes == 0) return;
    char note[120];
    const int noteLength = std::snprintf(note, sizeof note,
                                         "vgp2x: %llu log lines were dropped: the output took no text\n",
                                         static_cast<unsigned long long>(dropped.writes));
    if (noteLength > 0) {
        WriteBounded(fd, note, std::min<size_t>(static_cast<size_t>(noteLength), sizeof note - 1), kLogLineWait);
    }
}

void DeviceLog::Line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(fd_, format, args);
    va_end(args);
}

void DeviceLog::Notice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (owned_) {
        va_list copy;
        va_copy(copy, args);
        Write(STDERR_FILENO, format, copy);
        va_end(copy);
    }
    Write(fd_, format, args);
    va_end(args);
}

void DeviceLog::Detail(const char* format, ...) {
    if (!owned_) return;
    va_list args;
    va_start(args, format);
    Write(fd_, format, args);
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

void DeviceLog::NoteDroppedOutput(int fd, unsigned long long bytes) {
    Line("%s did not take the program's output in time after the quit; %llu bytes of it were dropped",
         fd == STDOUT_FILENO ? "standard output" : "standard error", bytes);
}

}  // namespace vgp2x
