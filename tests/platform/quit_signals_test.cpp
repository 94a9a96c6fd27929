// SIGTERM, SIGHUP and SIGINT in child processes (death tests): the first holds both volume keys,
// the quit combination, from the next button read on and is said once; a second signal, or no
// end within the grace, ends the process by the signal, a hang-up told twice excepted; a signal
// the process was started ignoring (nohup) stays ignored; a quit asked on another thread wakes a
// print the engine thread waits in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/quit_output.h"
#include "platform/vgp2x/quit_signals.h"

namespace vgp2x {
namespace {

struct QuitSignal {
    int number;
    const char* name;
};

void PrintTo(const QuitSignal& s, std::ostream* out) { *out << s.name; }

class QuitSignalsTest : public ::testing::TestWithParam<QuitSignal> {
protected:
    static Settings Headless() {
        Settings s;
        s.frontEnd = FrontEndKind::kHeadless;
        s.logPath.clear();  // standard error, which the death test reads
        return s;
    }
};

constexpr uint32_t kQuitKeys = kButtonVolUp | kButtonVolDown;

TEST_P(QuitSignalsTest, FirstSignalHoldsTheQuitKeysAndIsSaidOnce) {
    const QuitSignal s = GetParam();
    EXPECT_EXIT(
        {
            Device device(Headless(), true);
            InstallQuitSignals();
            device.SetButtons(kButtonA);
            if (device.ReadButtonWord() != kButtonA) _exit(10);
            raise(s.number);
            if (QuitSignalReceived() != s.number) _exit(11);
            if (device.ReadButtonWord() != (kButtonA | kQuitKeys)) _exit(12);
            device.SetButtons(0);  // what the front end holds does not let go of the quit keys
            if (device.ReadButtonWord() != kQuitKeys) _exit(13);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        std::string("vgp2x: ") + s.name +
            ": quitting as the quit keys do \\(a second signal ends the program at once\\)\n$");
}

TEST_P(QuitSignalsTest, SecondSignalEndsTheProcessAtOnce) {
    const QuitSignal s = GetParam();
    EXPECT_EXIT(
        {
            Device device(Headless(), true);
            InstallQuitSignals();
            raise(SIGTERM);
            raise(s.number);
            _exit(0);
        },
        ::testing::KilledBySignal(s.number), "");
}

// A program that does not end by its quit (it switched the combination off, or hangs) is ended
// after the grace by the signal that came.
TEST_P(QuitSignalsTest, NoEndWithinTheGraceEndsTheProcessByTheSignal) {
    const QuitSignal s = GetParam();
    EXPECT_EXIT(
        {
            Device device(Headless(), true);
            InstallQuitSignals();
            raise(s.number);
            for (int second = 0; second < 4 * static_cast<int>(kQuitGraceSeconds); ++second) sleep(1);
            _exit(0);
        },
        ::testing::KilledBySignal(s.number), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsTest,
                         ::testing::Values(QuitSignal{SIGTERM, "SIGTERM"}, QuitSignal{SIGHUP, "SIGHUP"},
                                           QuitSignal{SIGINT, "SIGINT"}),
                         [](const ::testing::TestParamInfo<QuitSignal>& row) { return std::string(row.param.name); });

// Closing a terminal hangs up its foreground job twice (the shell passes the hang-up on, the
// kernel sends its own): the run still ends by its quit.
TEST(QuitSignalsHangUpTest, ARepeatedHangUpIsNotASecondSignal) {
    EXPECT_EXIT(
        {
            InstallQuitSignals();
            raise(SIGHUP);
            raise(SIGHUP);
            _exit(QuitSignalReceived() == SIGHUP ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A program that keeps running once its window is gone (it switched the quit combination off) is
// ended after the grace; one whose end has begun is left to finish.
TEST(WindowGoneGraceTest, NoEndWithinTheGraceEndsTheProcess) {
    EXPECT_EXIT(
        {
            InstallQuitSignals();
            StartWindowGoneGrace();
            for (int second = 0; second < 4 * static_cast<int>(kQuitGraceSeconds); ++second) sleep(1);
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "the window is gone and the program did not end");
    EXPECT_EXIT(
        {
            InstallQuitSignals();
            StartWindowGoneGrace();
            QuitUnderWay();
            for (unsigned second = 0; second < kQuitGraceSeconds + 2; ++second) sleep(1);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A quit asked on another thread (a front end's) wakes a print the engine thread waits in: it goes
// on into the quit's bounded output instead of waiting for a reader that never reads.
TEST(QuitOutputTest, AQuitAskedOnAnotherThreadWakesAPrintOfTheEngineThread) {
    EXPECT_EXIT(
        {
            alarm(20);  // not woken: ended by the alarm, and the test fails
            int ends[2];
            if (pipe(ends) != 0 || fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) _exit(10);
            const std::string block(4096, 'x');
            while (write(ends[1], block.data(), block.size()) > 0) {
            }
            if (fcntl(ends[1], F_SETFL, 0) != 0 || dup2(ends[1], STDOUT_FILENO) != STDOUT_FILENO) _exit(11);
            InstallQuitSignals();
            const std::string wchan = "/proc/self/task/" + std::to_string(gettid()) + "/wchan";
            std::thread asker([&wchan] {
                for (;;) {
                    std::ifstream in(wchan);
                    std::string state;
                    if (std::getline(in, state) && state.find("pipe_write") != std::string::npos) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                RequestQuit();
            });
            const bool written = write(STDOUT_FILENO, block.data(), block.size()) == static_cast<ssize_t>(block.size());
            asker.join();
            FinishQuitOutput(AfterQuitOutput::kDiscard);
            _exit(written ? 0 : 12);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(QuitSignalsIgnoredTest, ASignalIgnoredAtStartStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            InstallQuitSignals();
            raise(SIGHUP);
            _exit(QuitSignalReceived() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vgp2x
