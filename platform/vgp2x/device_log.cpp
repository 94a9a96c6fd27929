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
    Line("cannot write the log %s (%s); logging to standard error", Echoed(path).c_str(), std::strerror(errno));
}

DeviceLog::~DeviceLog() {
    if (owned_) close(fd_);
}

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at text[at] (2 to 4 bytes), 0 when none starts
// there (an ASCII byte, a stray or overlong byte, a character cut short).
size_t CharacterLength(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
    return length;
}

void AppendEscaped(std::string& shown, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
}

}  // namespace

std::string Echoed(const std::string& value) {
    if (value.size() <= kEchoedValueBytes) return value;
    size_t cut = kEchoedValueBytes;
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(value[cut]))) --cut;
    return value.substr(0, cut) + "... (" + std::to_string(value.size()) + " bytes in all)";
}

// Control bytes from settings, script lines or file names are shown as \xNN, so nothing a line
// quotes can move the terminal's cursor or change its colours: C0 bytes and DEL, a stray byte
// 0x80 to 0x9F (C1 to a terminal that reads bytes) and the UTF-8 of U+0080 to U+009F (C1 to one
// that reads UTF-8). Other UTF-8 passes.
void DeviceLog::Write(int fd, const char* format, va_list args) {
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size(), format, args);
    text.pop_back();
    std::string shown = "vgp2x: ";
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const size_t character = CharacterLength(text, at);
        if (character > 0) {
            const bool c1 = byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
            for (size_t i = 0; i < character; ++i) {
                if (c1) AppendEscaped(shown, static_cast<unsigned char>(text[at + i]));
                else shown += text[at + i];
            }
            at += character;
            continue;
        }
        if ((byte < 0x20 && byte != '\t') || (byte >= 0x7F && byte <= 0x9F)) AppendEscaped(shown, byte);
        else shown += text[at];
        ++at;
    }
    shown += '\n';
    if (!owned_ || fd != fd_) {
        // Standard output or error, which the program writes too: its line is never entered.
        FlushProgramTextBefore(fd);
        if (PassLogLine(fd, shown)) return;
        if (LogLineStartsMidLine(fd)) shown.insert(0, "\n");
        fd = UnswitchedDescriptor(fd);
    }
    Dropped dropped;
    WriteBounded(fd, shown.data(), shown.size(), kLogLineWait, &dropped);
    if (dropped.writes == 0) return;
    const std::string note = DroppedLogLinesNote(dropped.writes);
    WriteBounded(fd, note.data(), note.size(), kLogLineWait);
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

namespace {

const char* OutputName(int fd) { return fd == STDOUT_FILENO ? "standard output" : "standard error"; }

}  // namespace

void DeviceLog::OutputDropped(int fd, unsigned long long bytes) {
    Line("%s did not take the program's output in time after the quit; %llu bytes of it were dropped",
         OutputName(fd), bytes);
}

void DeviceLog::OutputCut(int fd) {
    Line("%s took a line of the program's only in part after the quit; nothing more of the program's went "
         "to it",
         OutputName(fd));
}

}  // namespace vgp2x
