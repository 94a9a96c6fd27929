// The quit signals (see quit_signals.h). The handlers only touch a flag, alarm and the signal
// dispositions, all safe inside a handler; the device reads the flag at every button read. The
// alarm's own handler goes in only once a quit signal came, so a program's own use of alarm
// before that keeps its default meaning.
#include "platform/vgp2x/quit_signals.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace vgp2x {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> gQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written inside a signal handler");

void SetHandler(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a save under way goes on undisturbed
    sigaction(signal, &action, nullptr);
}

// Ends the process by `signal` as if no handler were there. Raised inside that signal's own
// handler, it is held until the handler returns, then delivered.
void EndBySignal(int signal) {
    SetHandler(signal, SIG_DFL);
    raise(signal);
}

void OnAlarm(int) {
    const int first = gQuitSignal.load();
    EndBySignal(first != 0 ? first : SIGALRM);
}

void OnQuitSignal(int signal) {
    int expected = 0;
    if (!gQuitSignal.compare_exchange_strong(expected, signal)) {
        EndBySignal(signal);  // the second: at once
        return;
    }
    SetHandler(SIGALRM, OnAlarm);
    alarm(kQuitGraceSeconds);
}

}  // namespace

void InstallQuitSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : kQuitSignals) {
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // as nohup asked
        SetHandler(signal, OnQuitSignal);
    }
}

int QuitSignalReceived() { return gQuitSignal.load(); }

const char* QuitSignalName(int signal) {
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "a signal";
    }
}

}  // namespace vgp2x
