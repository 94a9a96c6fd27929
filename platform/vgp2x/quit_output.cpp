// Standard output and error at a quit (see quit_output.h).
#include "platform/vgp2x/quit_output.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/vgp2x/bounded_output.h"
#include "platform/vgp2x/device.h"

namespace vgp2x {

namespace {

constexpr int kStandard[2] = {STDOUT_FILENO, STDERR_FILENO};
// Past the quit's bound the thread writes only what fits at once: this is ample for it to empty
// the pipes, unless a program the run started still holds one.
constexpr std::chrono::milliseconds kLastDrain{250};
constexpr size_t kChunk = 64 * 1024;

// Where one standard descriptor's text goes after the switch: into the pipe, and from it to the
// descriptor it was (a slot of ours, refreshed at the switch: a freopen before it counts).
struct Route {
    int pipeRead = -1;
    int pipeWrite = -1;
    int original = -1;
    uint64_t dropped = 0;  // the thread's until it is done
};

Route gRoutes[2];
int gNull = -1;
std::atomic<bool> gPrepared{false};
std::atomic<bool> gSwitched{false};
std::atomic<bool> gRouted{false};  // the originals are set and 1 and 2 are the pipes
struct sigaction gTtouBefore = {};
// Never destroyed: the finish runs after the static clean-ups.
std::mutex gDoneMutex;
std::condition_variable& DoneChanged() {
    static auto* changed = new std::condition_variable();
    return *changed;
}
bool gDone = false;
static_assert(std::atomic<bool>::is_always_lock_free, "read and written inside a signal handler");

// Passes each pipe's text on until every writer of both has closed it.
void PassOn() {
    std::vector<char> buffer(kChunk);
    pollfd p[2] = {{gRoutes[0].pipeRead, POLLIN, 0}, {gRoutes[1].pipeRead, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || p[i].revents == 0) continue;
            const ssize_t got = read(p[i].fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                close(p[i].fd);
                p[i].fd = -1;
                --open;
                continue;
            }
            const size_t size = static_cast<size_t>(got);
            const size_t put = WriteUntil(gRoutes[i].original, buffer.data(), size, OutputDeadline(kEndOutputWait));
            gRoutes[i].dropped += size - put;
        }
    }
    std::lock_guard<std::mutex> lock(gDoneMutex);
    gDone = true;
    DoneChanged().notify_all();
}

// A child made by fork has no thread to pass the pipes on: it keeps plain output.
void ForgetInChild() { gPrepared.store(false); }

void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The last step of an exit, after the exit handlers and the static clean-ups (the end's lines and
// theirs go out too), just before the C library flushes its streams.
__attribute__((destructor)) void FinishAtExit() { FinishQuitOutput(AfterQuitOutput::kDiscard); }

}  // namespace

void PrepareQuitOutput() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // the lowest free: fd
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    bool made = (gNull = open("/dev/null", O_WRONLY | O_CLOEXEC)) >= 0;
    for (int i = 0; made && i < 2; ++i) {
        int ends[2];
        made = pipe2(ends, O_CLOEXEC) == 0;
        if (!made) break;
        gRoutes[i].pipeRead = ends[0];
        gRoutes[i].pipeWrite = ends[1];
        made = (gRoutes[i].original = fcntl(kStandard[i], F_DUPFD_CLOEXEC, 3)) >= 0;
    }
    if (made) {
        // The thread takes no signal: they are the engine thread's.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            std::thread(PassOn).detach();
        } catch (const std::system_error&) {
            made = false;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (!made) {
        // No switch then: a quit's prints wait for their reader as the run's do.
        CloseIfOpen(gNull);
        for (Route& route : gRoutes) {
            CloseIfOpen(route.pipeRead);
            CloseIfOpen(route.pipeWrite);
            CloseIfOpen(route.original);
        }
        return;
    }
    pthread_atfork(nullptr, nullptr, ForgetInChild);
    gPrepared.store(true);
}

void BoundOutputForQuit() {
    if (!gPrepared.load() || gSwitched.exchange(true)) return;
    const int error = errno;
    StartEndOutputBudget();
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &gTtouBefore);
    // Standard output and error on one file (2>&1, one terminal) share one pipe, so their order
    // stays as the program wrote it.
    struct stat out, err;
    const bool same = fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
                      out.st_dev == err.st_dev && out.st_ino == err.st_ino;
    for (int i = 0; i < 2; ++i) dup3(kStandard[i], gRoutes[i].original, O_CLOEXEC);
    dup2(gRoutes[0].pipeWrite, STDOUT_FILENO);
    dup2(gRoutes[same ? 0 : 1].pipeWrite, STDERR_FILENO);
    gRouted.store(true);
    errno = error;
}

int UnswitchedDescriptor(int fd) {
    if (!gRouted.load()) return fd;
    if (fd == STDOUT_FILENO) return gRoutes[0].original;
    if (fd == STDERR_FILENO) return gRoutes[1].original;
    return fd;
}

void FinishQuitOutput(AfterQuitOutput then) {
    if (!gRouted.load()) return;
    static bool finished = false;
    if (!finished) {
        finished = true;
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) {
            dup2(gRoutes[i].original, kStandard[i]);
            CloseIfOpen(gRoutes[i].pipeWrite);
        }
        {
            std::unique_lock<std::mutex> lock(gDoneMutex);
            DoneChanged().wait_until(lock, OutputDeadline(kEndOutputWait) + kLastDrain, [] { return gDone; });
        }
        if (gDone && Device::Exists()) {
            for (int i = 0; i < 2; ++i) {
                if (gRoutes[i].dropped != 0) Device::Get().log().NoteDroppedOutput(kStandard[i], gRoutes[i].dropped);
            }
        }
        if (then == AfterQuitOutput::kOriginals) sigaction(SIGTTOU, &gTtouBefore, nullptr);
    }
    if (then == AfterQuitOutput::kDiscard) {
        dup2(gNull, STDOUT_FILENO);
        dup2(gNull, STDERR_FILENO);
    }
}

}  // namespace vgp2x
