// The quit signals (see quit_signals.h). The handlers only touch flags, alarm, the signal
// dispositions and descriptors (the quit's output switch), all safe inside a handler; the device
// reads the flag at every button read. The alarm's own handler goes in only once a grace starts
// (a quit signal came or the window went), so a program's own use of alarm before that keeps its
// default meaning.
//
// SIGPIPE and SIGXFSZ are caught by a handler that does nothing rather than ignored: the write
// fails all the same, and a program the engine starts (exec resets caught signals, not ignored
// ones) gets their usual meaning back.
#include "platform/vgp2x/quit_signals.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/vgp2x/bounded_output.h"
#include "platform/vgp2x/exit_statuses.h"
#include "platform/vgp2x/quit_output.h"

namespace vgp2x {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};

std::atomic<int> gQuitSignal{0};
std::atomic<bool> gQuitUnderWay{false};
std::atomic<bool> gGraceRuns{false};
std::atomic<bool> gQuitRequested{false};
// The thread that installed the handlers, the engine's; 0 before.
std::atomic<long> gEngineThread{0};
// Sent to the engine thread when a quit is asked on another: its handler does nothing and
// restarts what it interrupts, so a print the engine thread waits in goes on, on the switched
// descriptor. (A process started with it ignored gets no such wake-up.)
constexpr int kWakeSignal = SIGXFSZ;
static_assert(std::atomic<int>::is_always_lock_free, "read and written inside a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

void SetHandler(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a save under way goes on undisturbed
    sigaction(signal, &action, nullptr);
}

// Ends the process by `signal` as if no handler were there. It is let through on this thread
// first: the grace's alarm may be taken by a thread that holds the quit signals, and inside the
// signal's own handler it would otherwise wait for the handler's return.
void EndBySignal(int signal) {
    SetHandler(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
}

void OnAlarm(int) {
    // A grace started by a signal on another thread just as the end began: the end goes on.
    if (gQuitUnderWay.load()) return;
    const int first = gQuitSignal.load();
    if (first == 0) {
        // The window went and no signal came: there is no signal to end by.
        static const char kLine[] = "vgp2x: the window is gone and the program did not end; ending it (status 1)\n";
        // An output that does not drain never keeps it. The window's going was a quit: standard
        // error is switched, and where it stands is known.
        const int error = UnswitchedDescriptor(STDERR_FILENO);
        if (LogLineStartsMidLine(STDERR_FILENO)) WriteIfRoom(error, "\n", 1);
        WriteIfRoom(error, kLine, sizeof kLine - 1);
        _exit(kExitDisplayLost);
    }
    EndBySignal(first);
}

void StartGrace() {
    gGraceRuns.store(true);
    SetHandler(SIGALRM, OnAlarm);
    alarm(kQuitGraceSeconds);
    // The end may have begun on another thread between the flag and the alarm: its cancel came
    // too early, so cancel here (an alarm would outlive an exec of the program that follows).
    if (gQuitUnderWay.load()) alarm(0);
}

void OnQuitSignal(int signal) {
    int expected = 0;
    const bool first = gQuitSignal.compare_exchange_strong(expected, signal);
    RequestQuit();
    if (!first) {
        // A closing terminal's hang-up comes twice, passed on by the shell and sent by the kernel
        // to the foreground job: the same news, not someone in a hurry.
        if (signal == SIGHUP && expected == SIGHUP) return;
        EndBySignal(signal);  // the second: at once
        return;
    }
    if (gQuitUnderWay.load()) return;  // the end is under way already: no grace
    StartGrace();
}

void OnWriteSignal(int) {}

// Installs handler for signal unless the process was started ignoring it (as nohup asks).
void SetHandlerUnlessIgnored(int signal, void (*handler)(int)) {
    struct sigaction old = {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    SetHandler(signal, handler);
}

// Which quit signals the calling thread blocks, one bit each in kQuitSignals' order.
unsigned BlockedQuitSignals() {
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    unsigned bits = 0;
    for (unsigned i = 0; i < sizeof kQuitSignals / sizeof kQuitSignals[0]; ++i) {
        if (sigismember(&mask, kQuitSignals[i]) == 1) bits |= 1u << i;
    }
    return bits;
}

// Blocks the quit signals on the calling thread; which were blocked before.
unsigned BlockQuitSignals() {
    const unsigned before = BlockedQuitSignals();
    sigset_t quit;
    sigemptyset(&quit);
    AddQuitSignals(&quit);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    return before;
}

// Unblocks the quit signals that were not blocked before (bits as BlockedQuitSignals gives).
void UnblockQuitSignals(unsigned blockedBefore) {
    sigset_t release;
    sigemptyset(&release);
    for (unsigned i = 0; i < sizeof kQuitSignals / sizeof kQuitSignals[0]; ++i) {
        if ((blockedBefore & (1u << i)) == 0) sigaddset(&release, kQuitSignals[i]);
    }
    pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

// Set by HoldQuitSignals, until InstallQuitSignals lets them through. Plain data: the hold runs
// in a constructor before any other of the program's initialisation.
bool gHeld = false;
unsigned gBlockedBeforeHold = 0;
bool gInstalled = false;

}  // namespace

void AddQuitSignals(sigset_t* set) {
    for (int signal : kQuitSignals) sigaddset(set, signal);
}

void HoldQuitSignals() {
    if (gHeld || gInstalled) return;
    gBlockedBeforeHold = BlockQuitSignals();
    gHeld = true;
}

void InstallQuitSignals() {
    if (gInstalled) return;
    gInstalled = true;
    gEngineThread.store(syscall(SYS_gettid));
    PrepareQuitOutput();  // what a quit's handler switches to is made before any can come
    for (int signal : kQuitSignals) SetHandlerUnlessIgnored(signal, OnQuitSignal);
    for (int signal : kWriteSignals) SetHandlerUnlessIgnored(signal, OnWriteSignal);
    if (gHeld) {
        gHeld = false;
        UnblockQuitSignals(gBlockedBeforeHold);  // a signal held till now is taken here
    }
}

QuitSignalsHeld::QuitSignalsHeld() : blockedBefore_(BlockQuitSignals()) {}

QuitSignalsHeld::~QuitSignalsHeld() { UnblockQuitSignals(blockedBefore_); }

int QuitSignalReceived() { return gQuitSignal.load(); }

const char* QuitSignalName(int signal) {
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "a signal";
    }
}

void RequestQuit() {
    if (gQuitRequested.exchange(true)) return;
    BoundOutputForQuit();
    const long engine = gEngineThread.load();
    if (engine != 0 && engine != syscall(SYS_gettid)) {
        const int error = errno;
        syscall(SYS_tgkill, getpid(), engine, kWakeSignal);
        errno = error;
    }
}

void StartWindowGoneGrace() {
    RequestQuit();
    if (gQuitUnderWay.load() || gGraceRuns.load()) return;
    StartGrace();
}

bool QuitIsUnderWay() { return gQuitUnderWay.load(); }

void QuitUnderWay() {
    gQuitUnderWay.store(true);
    if (gGraceRuns.load()) alarm(0);  // the alarm is the grace's only once a grace started
}

}  // namespace vgp2x
