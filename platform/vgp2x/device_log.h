// The device log: one line per event the virtual GP2X wants a person or a test to see (refused
// insmod and menu exec, clock and display settings, refused blits, frames when asked). Lines
// start with "vgp2x: " and go to standard error or to the file of VGP2X_LOG. A line waits for
// room only briefly (bounded_output.h): an output that does not drain drops lines, and once it
// takes text again a line says how many it dropped. Control bytes, C0 and C1 alike, are shown
// escaped as \xNN. A line on standard output or error starts on a line of its own: after a quit
// it goes out between the program's lines (quit_output.h); before, a line feed first ends a
// program line the output was left inside, where that can be known.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/vgp2x/quit_output.h"

namespace vgp2x {

// The most of a value from outside (a setting, a script's word or line, a file name) that a log
// line shows.
constexpr size_t kEchoedValueBytes = 200;

// A value from outside as a log line shows it: whole up to kEchoedValueBytes, else its first
// bytes up to there (never half a UTF-8 character) and "... (N bytes in all)".
std::string Echoed(const std::string& value);

class DeviceLog final : public QuitOutputLog {
public:
    // An empty path logs to standard error; a file that cannot be opened falls back to it.
    explicit DeviceLog(const std::string& path);
    ~DeviceLog() override;
    DeviceLog(const DeviceLog&) = delete;
    DeviceLog& operator=(const DeviceLog&) = delete;

    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A line the person at the terminal must see: on standard error too when the log is a file.
    void Notice(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A line for whoever studies the device (register settings): only in a log file, never on
    // the player's standard error.
    void Detail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Each non-empty line of text as a line of its own, after prefix; notices when notice is set.
    // Only for text of the device's own making: a value from outside in it would start a line.
    void EachLine(const std::string& prefix, const std::string& text, bool notice = false);

    // Says (as a line) that the program's standard output or error (fd 1 or 2) dropped text, or
    // took a line in part and then nothing more, after a quit.
    void OutputDropped(int fd, unsigned long long bytes) override;
    void OutputCut(int fd) override;

private:
    // One line, escaped and prefixed, to fd.
    void Write(int fd, const char* format, va_list args);

    int fd_;
    bool owned_;
};

}  // namespace vgp2x
