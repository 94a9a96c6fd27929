// SIGTERM, SIGHUP and SIGINT sent to a running program, headless and in a window of a real X
// server (Xvfb), end it as its quit keys do: the INI change, the stored line and the text
// buffered on an open channel are all saved, and the status is 0. The same holds when standard
// output and error are a pipe whose reader has gone (Ctrl-C on `boxhop | tee log` ends tee too),
// when they or the device log (frames logged) are a full pipe whose reader never reads, when
// every file sync takes long enough that the saves outlast the signal's grace, and when the
// end's "sync" stalls, deaf to signals, and when the signal comes while a print of the program
// waits for room in a full pipe. Under a file-size limit the save past it fails, keeping
// its old file, and the run still ends by itself. The program is the engine started in a child
// process; its files exist beforehand, so the run records no error of its own that could change
// the status.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "boxhop_run.h"
#include "shell/engine_lifecycle.h"
#include "platform/host/atomic_replace.h"
#include "runtime/file/file_channels.h"
#include "runtime/file/ini_store.h"
#include "runtime/file/line_cache.h"
#include "runtime/lib/debug_message.h"
#include "support/child_process.h"
#include "support/clear_device_settings.h"
#include "support/x_server.h"

namespace {

// What else the run meets besides the signal.
enum class Trouble {
    kNone,
    kClosedOutput,    // standard output and error are a pipe nobody reads any more
    kSlowDisk,        // each file sync takes 2 s: the end's three saves outlast the grace
    kFileSizeLimit,   // the INI file's new content is past the process's file-size limit
    kFullOutput,      // standard output and error are a full pipe whose reader never reads
    kFullFrameLog,    // frames are logged to standard error, a full pipe whose reader never reads
    kFullLogFifo,     // frames are logged to the device log, a full FIFO whose reader never reads
    kStalledSync,     // the end's "sync" never finishes and ignores SIGINT and SIGTERM
    kBlockedPrint,    // the program prints into standard output and error, a pipe the test never
                      // reads: the signal comes while a print waits for room
};

struct SignalRun {
    const char* signalName;
    int signal;
    bool window;
    Trouble trouble = Trouble::kNone;
    std::string Name() const {
        static const char* const kTroubles[] = {"",
                                                "IntoAClosedPipe",
                                                "WithASlowDisk",
                                                "UnderAFileSizeLimit",
                                                "IntoAFullPipe",
                                                "WithTheFrameLogOnAFullPipe",
                                                "WithTheFrameLogOnAFullFifo",
                                                "WithAStalledSync",
                                                "WhilePrintingIntoAFullPipe"};
        return std::string(signalName) + (window ? "Window" : "Headless") + kTroubles[static_cast<int>(trouble)];
    }
};

void PrintTo(const SignalRun& run, std::ostream* out) { *out << run.Name(); }

constexpr rlim_t kFileSizeLimit = 64 * 1024;

// Fills the pipe that fd writes to, leaving fd blocking as a program's output is.
bool FillPipe(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == EAGAIN;
    return fcntl(fd, F_SETFL, flags) == 0 && full;
}

// A file sync as a slow SD card or USB stick does it.
int SlowSync(int fd) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return fsync(fd);
}

class QuitSignalsRunTest : public ::testing::TestWithParam<SignalRun> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorbel-signals-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        iniBefore_ = "[player]\r\nlevel=1\r\n";
        if (GetParam().trouble == Trouble::kFileSizeLimit) {
            // An old file already past the limit; the new one, a byte longer, cannot be written.
            for (int key = 0; iniBefore_.size() <= kFileSizeLimit; ++key) {
                iniBefore_ += "note" + std::to_string(key) + "=" + std::string(1000, 'n') + "\r\n";
            }
        }
        std::ofstream(folder_ + "/settings.ini", std::ios::binary) << iniBefore_;
        std::ofstream(folder_ + "/lines.txt") << "first\r\nold second\r\n";
        std::ofstream(folder_ + "/channel.txt") << "old channel text\r\n";
    }
    void TearDown() override {
        // The stalled "sync" the run left behind.
        const std::string pid = FileText(folder_ + "/bin/sync.pid");
        if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
        for (const int fd : printPipe_) {
            if (fd >= 0) close(fd);
        }
        std::filesystem::remove_all(folder_);
    }

    // Whether the device log is a file the test can read, and standard output one.
    bool LogInFile() const {
        const Trouble trouble = GetParam().trouble;
        return trouble != Trouble::kFullFrameLog && trouble != Trouble::kFullLogFifo;
    }
    bool OutputInFile() const {
        const Trouble trouble = GetParam().trouble;
        return trouble != Trouble::kClosedOutput && trouble != Trouble::kFullOutput &&
               trouble != Trouble::kBlockedPrint;
    }

    // The program in the child: starts the engine, leaves an INI change, a stored line and a
    // channel's buffered text unsaved, says it is ready, then presents frames until it ends.
    int Program(const std::string& display, int ready) const {
        const Trouble trouble = GetParam().trouble;
        ClearDeviceSettings();
        if (display.empty()) {
            setenv("VGP2X_MODE", "headless", 1);
        } else {
            setenv("VGP2X_MODE", "window", 1);
            setenv("DISPLAY", display.c_str(), 1);
        }
        if (LogInFile()) setenv("VGP2X_LOG", (folder_ + "/device.log").c_str(), 1);
        setenv("VGP2X_TIME_LIMIT", "10000000", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (trouble == Trouble::kFullFrameLog || trouble == Trouble::kFullLogFifo) setenv("VGP2X_LOG_FRAMES", "1", 1);
        if (trouble == Trouble::kBlockedPrint) {
            if (dup2(printPipe_[1], 1) != 1 || dup2(printPipe_[1], 2) != 2) return 90;
            close(printPipe_[0]);
            close(printPipe_[1]);
        } else if (!OutputInFile()) {
            // The reader end of a full pipe stays open, never read.
            int output[2];
            if (pipe(output) != 0 || (trouble == Trouble::kClosedOutput ? close(output[0]) != 0 : !FillPipe(output[1])) ||
                dup2(output[1], 1) != 1 || dup2(output[1], 2) != 2) {
                return 90;
            }
            close(output[1]);
        } else if (!std::freopen((folder_ + "/out.txt").c_str(), "w", stdout) ||
                   !std::freopen((folder_ + "/err.txt").c_str(), "w", stderr)) {
            return 90;
        }
        if (trouble == Trouble::kFullFrameLog) {
            int log[2];
            if (pipe(log) != 0 || !FillPipe(log[1]) || dup2(log[1], 2) != 2) return 90;
            close(log[1]);
        }
        if (trouble == Trouble::kFullLogFifo) {
            const std::string fifo = folder_ + "/device.fifo";
            if (mkfifo(fifo.c_str(), 0600) != 0 || open(fifo.c_str(), O_RDONLY | O_NONBLOCK) < 0) return 90;
            const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (filler < 0 || !FillPipe(filler)) return 90;
            close(filler);
            setenv("VGP2X_LOG", fifo.c_str(), 1);
        }
        if (trouble == Trouble::kStalledSync) {
            // A "sync" first on the PATH that stalls, deaf to SIGINT and SIGTERM, as one on a dead disk does.
            const std::string bin = folder_ + "/bin";
            std::filesystem::create_directory(bin);
            std::ofstream(bin + "/sync") << "#!/bin/sh\ntrap '' INT TERM HUP\necho $$ > \"$0.pid\"\nexec sleep 600\n";
            std::filesystem::permissions(bin + "/sync", std::filesystem::perms::owner_all);
            setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
        }
        if (InitEngine(0, 0, "", 0, "QuitSignals") != 0) return 91;
        gIni->Open((folder_ + "/settings.ini").c_str());
        if (!gIni->Put("player", "level", "7")) return 92;
        WriteLineFileText((folder_ + "/lines.txt").c_str(), 1, "new second");
        if (OpenChannel(3, (folder_ + "/channel.txt").c_str(), 0) != 1) return 93;
        WriteChannelLine(3, "new channel text");
        if (trouble == Trouble::kSlowDisk) SetDiskOrderCalls({SlowSync, DiskOrder().rename, DiskOrder().syncFolder});
        if (trouble == Trouble::kFileSizeLimit) {
            // The limit alone, its signal left as the program found it.
            const rlimit limit{kFileSizeLimit, kFileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 95;
        }
        if (write(ready, "r", 1) != 1) return 94;
        // A frame prints twice what the pipe holds: once it is full, the program waits in a
        // print and reaches its next frame (where it would see the quit keys) only by the quit.
        const std::string line(100, 'p');
        const long perFrame = trouble == Trouble::kBlockedPrint ? 2L * fcntl(1, F_GETPIPE_SZ) : 0;
        for (;;) {
            for (long printed = 0; printed < perFrame; printed += static_cast<long>(line.size()) + 1) {
                DebugMessage(line.c_str());
            }
            FinishFrame();
        }
    }

    std::string folder_;
    int printPipe_[2] = {-1, -1};  // the pipe the program prints into; the test keeps both ends
    std::string iniBefore_;
};

// Waits up to `seconds` for a byte on fd.
bool ReadyWithin(int fd, int seconds) {
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    return poll(&p, 1, seconds * 1000) == 1 && read(fd, &byte, 1) == 1;
}

// Waits up to `seconds` until the pipe that fd writes to has no room.
bool PipeFullWithin(int fd, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 0) == 0) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_P(QuitSignalsRunTest, EndsAsTheQuitKeysDoAndSavesEverything) {
    const SignalRun run = GetParam();
    XServer server;  // only a window run starts one
    std::string display;
    if (run.window) {
        REQUIRE_X_SERVER(server);
        display = server.display();
    }
    if (run.trouble == Trouble::kBlockedPrint) {
        ASSERT_EQ(pipe(printPipe_), 0);
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ChildProcess program;
    ASSERT_TRUE(program.Start([&] {
        close(ready[0]);
        return Program(display, ready[1]);
    }));
    close(ready[1]);
    const bool started = ReadyWithin(ready[0], 60);
    close(ready[0]);
    ASSERT_TRUE(started) << "the program did not start\n" << FileText(folder_ + "/err.txt");
    if (run.trouble == Trouble::kBlockedPrint) {
        // Readiness: the pipe has no room, so the program's print waits in it.
        ASSERT_TRUE(PipeFullWithin(printPipe_[1], 60)) << "the program's prints did not fill the pipe";
    }

    ASSERT_TRUE(program.Signal(run.signal));
    ASSERT_TRUE(program.Wait(60.0)) << "the program did not end";
    const std::string err = FileText(folder_ + "/err.txt");
    EXPECT_TRUE(program.exited()) << "ended by signal " << program.endSignal() << "\n" << err;
    const bool iniSaved = run.trouble != Trouble::kFileSizeLimit;
    EXPECT_EQ(program.status(), iniSaved ? 0 : 1) << err;
    const std::string log = FileText(folder_ + "/device.log");
    if (LogInFile()) {
        EXPECT_NE(log.find(std::string(run.signalName) + ": quitting as the quit keys do"), std::string::npos) << log;
    }
    if (OutputInFile()) {
        EXPECT_NE(FileText(folder_ + "/out.txt").find("shutdown\n"), std::string::npos) << "not the program's own end";
    }
    if (run.trouble == Trouble::kFullOutput || run.trouble == Trouble::kBlockedPrint) {
        EXPECT_NE(log.find("standard output did not take the program's output in time after the quit"), std::string::npos)
            << log;
    }
    if (run.trouble == Trouble::kStalledSync) {
        EXPECT_NE(log.find("\"sync\" did not finish within 2 s"), std::string::npos) << log;
    }

    EXPECT_EQ(FileText(folder_ + "/settings.ini"), iniSaved ? "[player]\r\nlevel=7\r\n" : iniBefore_);
    EXPECT_NE(FileText(folder_ + "/lines.txt").find("new second\r\n"), std::string::npos) << FileText(folder_ + "/lines.txt");
    EXPECT_EQ(FileText(folder_ + "/channel.txt"), "new channel text\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, QuitSignalsRunTest,
    ::testing::Values(SignalRun{"SIGTERM", SIGTERM, false}, SignalRun{"SIGHUP", SIGHUP, false},
                      SignalRun{"SIGINT", SIGINT, false}, SignalRun{"SIGTERM", SIGTERM, true},
                      SignalRun{"SIGHUP", SIGHUP, true}, SignalRun{"SIGINT", SIGINT, true},
                      SignalRun{"SIGINT", SIGINT, false, Trouble::kClosedOutput},
                      SignalRun{"SIGTERM", SIGTERM, false, Trouble::kSlowDisk},
                      SignalRun{"SIGTERM", SIGTERM, false, Trouble::kFileSizeLimit},
                      SignalRun{"SIGTERM", SIGTERM, false, Trouble::kFullOutput},
                      SignalRun{"SIGHUP", SIGHUP, true, Trouble::kFullOutput},
                      SignalRun{"SIGTERM", SIGTERM, false, Trouble::kFullFrameLog},
                      SignalRun{"SIGTERM", SIGTERM, false, Trouble::kFullLogFifo},
                      SignalRun{"SIGINT", SIGINT, false, Trouble::kStalledSync},
                      SignalRun{"SIGTERM", SIGTERM, false, Trouble::kBlockedPrint},
                      SignalRun{"SIGHUP", SIGHUP, true, Trouble::kBlockedPrint}),
    [](const ::testing::TestParamInfo<SignalRun>& row) { return row.param.Name(); });

}  // namespace
