// An X server for the window tests: the one QUORBEL_TEST_DISPLAY names, else a private Xvfb on
// a display number it picks itself (-displayfd writes the number once the server accepts
// connections), stopped when the object goes. -noreset keeps the server from resetting when SDL
// closes the probe connection it opens before its real one.
//
// Without a server a window test is skipped where it may be (a developer's machine without
// Xvfb) and fails on CI (CI set), where a skip would only hide that scripts/setup.sh did not
// install what the window tests need. REQUIRE_X_TOOL does the same for a program such as xdotool.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// True when the tests run on CI: CI is set to anything but "", "0" or "false".
inline bool RunningOnCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

// The path of an executable program found on PATH (or /usr/bin), "" when there is none.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = std::string(path ? path : "") + ":/usr/bin:/usr/local/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

class XServer {
public:
    // A server that resets when its last client leaves (as a bare Xvfb does) unless told not to.
    explicit XServer(bool resetsWhenIdle = false) {
        const char* given = std::getenv("QUORBEL_TEST_DISPLAY");
        if (given && *given) {
            display_ = given;
            return;
        }
        const std::string binary = FindProgram("Xvfb");
        if (binary.empty()) {
            why_ = "Xvfb is not installed (scripts/setup.sh installs it)";
            return;
        }
        int ready[2];
        if (pipe(ready) != 0) {
            why_ = "no pipe for Xvfb";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            if (!freopen("/dev/null", "w", stderr)) _exit(127);
            const std::string fd = std::to_string(ready[1]);
            execl(binary.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                  resetsWhenIdle ? static_cast<char*>(nullptr) : "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        if (pid_ < 0) {
            close(ready[0]);
            why_ = "Xvfb could not be started";
            return;
        }
        std::string number;
        char c = 0;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(ready[0]);
        if (number.empty()) {
            Stop();
            why_ = "Xvfb did not start";
            return;
        }
        // The number can come a moment before the socket accepts; wait until a connect succeeds.
        const std::string socketPath = "/tmp/.X11-unix/X" + number;
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (Accepts(socketPath)) {
                display_ = ":" + number;
                return;
            }
            usleep(10000);
        }
        Stop();
        why_ = "Xvfb did not accept connections";
    }
    ~XServer() { Stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    // Why there is no server; "" when there is one.
    const std::string& why() const { return why_; }
    // Whether the server is this object's own (not one QUORBEL_TEST_DISPLAY names), which Stop ends.
    bool owned() const { return pid_ > 0; }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    static bool Accepts(const std::string& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
};

// Skips the test (fails it on CI) when the server did not start.
#define REQUIRE_X_SERVER(server)                                                            \
    do {                                                                                     \
        if (!(server).running()) {                                                           \
            if (RunningOnCi()) FAIL() << "on CI the window tests must run: " << (server).why(); \
            GTEST_SKIP() << (server).why();                                                  \
        }                                                                                    \
    } while (0)

// The same for a program the test drives the window with, such as xdotool.
#define REQUIRE_X_TOOL(name)                                                                          \
    do {                                                                                               \
        if (FindProgram(name).empty()) {                                                               \
            const std::string missing = std::string(name) + " is not installed (scripts/setup.sh installs it)"; \
            if (RunningOnCi()) FAIL() << "on CI the window tests must run: " << missing;              \
            GTEST_SKIP() << missing;                                                                   \
        }                                                                                              \
    } while (0)
