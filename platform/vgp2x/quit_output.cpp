// Standard output and error at a quit (see quit_output.h).
#include "platform/vgp2x/quit_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/vgp2x/bounded_output.h"

namespace vgp2x {

namespace {

constexpr int kStandard[2] = {STDOUT_FILENO, STDERR_FILENO};
// Past the quit's bound the thread writes only what fits at once: this is ample for it to empty
// the pipes.
constexpr std::chrono::milliseconds kLastDrain{250};
constexpr size_t kChunk = 64 * 1024;
// Device log lines waiting for their output's line start: at most this many bytes, later lines
// are dropped and counted.
constexpr size_t kLogLinesHeld = 64 * 1024;

// Where one standard descriptor's text goes after the switch: into the pipe, and from it to the
// descriptor it was (a slot of ours, refreshed at the switch: a freopen before it counts). The
// text goes on in pieces of whole lines of at most PIPE_BUF bytes, which a pipe takes whole or
// not at all, so what is dropped is whole lines and no line is ever spliced from two.
struct Route {
    int pipeRead = -1;
    int pipeWrite = -1;
    int original = -1;
    std::vector<char> held;  // read, not yet passed on: at most an unfinished line of a chunk
    // The output's last byte ends no line: only the line's rest may follow. So it is taken at the
    // switch, where nobody knows where a block of stdio's or a print the signal cut off ended,
    // unless the output is a regular file, read back when first passed to (`placed`).
    std::atomic<bool> midLine{true};
    bool placed = false;
    bool skipLine = false;   // the current line's start was dropped: its rest is dropped too
    std::atomic<bool> cut{false};  // a line went out cut short: nothing more goes to this output
    bool cutSaid = false;    // the device log said so
    std::atomic<uint64_t> dropped{0};  // since the device log last said it
    // Under gLogMutex: device log lines for this output, and how many were dropped since one last
    // went out.
    std::deque<std::string> logLines;
    size_t logBytes = 0;
    uint64_t logDropped = 0;
};

// Never destroyed: the thread and the finish run on through the static clean-ups.
Route* const gRoutes = new Route[2];
int gNull = -1;
int gWake = -1;  // an eventfd: the finish asks the thread to empty the pipes
int gLogWake = -1;  // an eventfd: a device log line waits
std::mutex gLogMutex;
std::atomic<QuitOutputLog*> gLog{nullptr};
bool gShared = false;  // standard output and error are one file: both go into the first pipe
std::atomic<bool> gPrepared{false};
std::atomic<bool> gSwitched{false};
std::atomic<bool> gRouted{false};  // the originals are set and 1 and 2 were made the pipes
// Where 1 and 2 point after the switch: the pipes, or what a finish made them.
enum class Now { kPipes, kOriginals, kDiscard };
std::atomic<Now> gNow{Now::kPipes};
struct sigaction gTtouBefore = {};
// Held by the thread while it reads and passes text on; never destroyed, as the finish runs
// after the static clean-ups.
std::timed_mutex& Passing() {
    static auto* passing = new std::timed_mutex();
    return *passing;
}
std::mutex gDrainMutex;
std::condition_variable& Drained() {
    static auto* drained = new std::condition_variable();
    return *drained;
}
uint64_t gDrainsAsked = 0;
uint64_t gDrainsDone = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "read and written inside a signal handler");
static_assert(std::atomic<Now>::is_always_lock_free, "written inside a signal handler");

Route& RouteOf(int fd) { return gRoutes[fd == STDERR_FILENO && !gShared ? 1 : 0]; }

// Whether the regular file open at fd ends inside a line (its last byte read back); false for
// anything else, of which it cannot be known.
bool RegularFileEndsMidLine(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int flags = fcntl(fd, F_GETFL);
    const off_t end = flags >= 0 && (flags & O_APPEND) ? info.st_size : lseek(fd, 0, SEEK_CUR);
    if (end <= 0) return false;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int back = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (back < 0) return false;
    char last = '\n';
    const bool mid = pread(back, &last, 1, end - 1) == 1 && last != '\n';
    close(back);
    return mid;
}

// Under Passing(), before the first text goes to the route's output.
void Place(Route& route) {
    if (route.placed) return;
    route.placed = true;
    struct stat info;
    if (fstat(route.original, &info) == 0 && S_ISREG(info.st_mode)) route.midLine = RegularFileEndsMidLine(route.original);
}

// Under Passing(): nothing of the program's waits to go to this output, in the thread or the pipe.
bool NothingPending(const Route& route) {
    int inPipe = 0;
    return route.held.empty() && ioctl(route.pipeRead, FIONREAD, &inPipe) == 0 && inPipe == 0;
}

// Under Passing() and gLogMutex: writes a device log line to the route's output where it stands
// at a line's start (after a line feed when it does not), with the note of the lines dropped
// before it. False when the output took none of it.
bool WriteLogLine(Route& route, std::string line) {
    if (route.logDropped != 0) line.insert(0, DroppedLogLinesNote(route.logDropped));
    if (route.midLine) line.insert(0, "\n");
    const size_t put = WriteUntil(route.original, line.data(), line.size(), OutputDeadline(kEndOutputWait));
    if (put == 0) {
        ++route.logDropped;  // the note, if any, waits for the next line that goes
        return false;
    }
    route.logDropped = 0;
    route.midLine = line[put - 1] != '\n';
    if (route.midLine) route.cut = true;  // a log line in part: nothing may follow it on that line
    return true;
}

// Under Passing() and gLogMutex: whether a log line may go now, between the program's lines: at a
// line's start, or where the program's line cannot be finished (cut), or has nothing more coming
// now (`all`, or nothing pending).
bool LogLineMayGo(const Route& route, bool all) { return !route.midLine || route.cut || all || NothingPending(route); }

void Drop(Route& route, const char* data, size_t size) {
    if (size == 0) return;
    route.dropped += size;
    if (route.midLine) route.cut = true;  // the line that went out in part can never be finished
    else route.skipLine = data[size - 1] != '\n';
}

// Passes on the device log lines waiting for this output, where it stands at a line's start: at
// once, or once the program's line under way is out, or (`all`: nothing more comes now, or the
// output was cut) after a line feed that ends what went out of it.
void PassLogLines(Route& route, bool all) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (route.logLines.empty() || !LogLineMayGo(route, all)) return;
    for (const std::string& line : route.logLines) WriteLogLine(route, line);
    route.logLines.clear();
    route.logBytes = 0;
}

// Passes on what the route holds, a piece at a time: the whole lines among its next PIPE_BUF
// bytes, or PIPE_BUF bytes of a longer line. An unfinished last line waits for its rest unless
// `all` (the pipe is empty and the finish waits). A piece that does not go out in time is
// dropped whole (a long line's start, with its rest); one that went out in part ends the output.
void PassHeld(Route& route, bool all) {
    const char* const text = route.held.data();
    const size_t size = route.held.size();
    size_t at = 0;
    while (at < size) {
        PassLogLines(route, route.cut);
        const char* const start = text + at;
        const size_t left = size - at;
        if (route.cut) {
            route.dropped += left;
            at = size;
            break;
        }
        if (route.skipLine) {
            const void* end = std::memchr(start, '\n', left);
            const size_t skip = end ? static_cast<size_t>(static_cast<const char*>(end) - start) + 1 : left;
            route.dropped += skip;
            at += skip;
            route.skipLine = end == nullptr;
            continue;
        }
        const size_t limit = std::min<size_t>(left, PIPE_BUF);
        const void* lastEnd = memrchr(start, '\n', limit);
        size_t piece = left;
        if (lastEnd) piece = static_cast<size_t>(static_cast<const char*>(lastEnd) - start) + 1;
        else if (left >= PIPE_BUF) piece = PIPE_BUF;
        else if (!all) break;
        const size_t put = WriteUntil(route.original, start, piece, OutputDeadline(kEndOutputWait));
        if (put > 0) route.midLine = start[put - 1] != '\n';
        at += put;
        if (put < piece) {
            Drop(route, start + put, piece - put);
            at += piece - put;
        }
    }
    route.held.erase(route.held.begin(), route.held.begin() + static_cast<std::ptrdiff_t>(at));
    PassLogLines(route, all || route.cut);
}

// Reads what the pipe has now (a chunk, or everything when emptying it) and passes it on.
// False when the pipe can no longer be read.
bool ReadAndPass(Route& route, bool empty) {
    for (;;) {
        const size_t before = route.held.size();
        route.held.resize(before + kChunk);
        const ssize_t got = read(route.pipeRead, route.held.data() + before, kChunk);
        route.held.resize(before + static_cast<size_t>(got > 0 ? got : 0));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            if (empty) PassHeld(route, true);
            return true;
        }
        if (got <= 0) {
            PassHeld(route, true);
            return false;
        }
        PassHeld(route, false);
        if (!empty) return true;
    }
}

// Passes each pipe's text on, and empties both whenever the finish asks.
void PassOn() {
    pollfd p[4] = {{gRoutes[0].pipeRead, POLLIN, 0}, {gRoutes[1].pipeRead, POLLIN, 0}, {gWake, POLLIN, 0},
                   {gLogWake, POLLIN, 0}};
    for (;;) {
        if (poll(p, 4, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        uint64_t asked = 0;
        if (p[2].revents != 0) {
            uint64_t count = 0;
            if (read(gWake, &count, sizeof count) != sizeof count) count = 0;
            std::lock_guard<std::mutex> lock(gDrainMutex);
            asked = gDrainsAsked;
        }
        {
            std::lock_guard<std::timed_mutex> passing(Passing());
            Place(gRoutes[0]);
            Place(gRoutes[1]);
            if (p[3].revents != 0) {
                uint64_t count = 0;
                if (read(gLogWake, &count, sizeof count) != sizeof count) count = 0;
            }
            for (int i = 0; i < 2; ++i) {
                if (p[i].fd >= 0 && (p[i].revents != 0 || asked != 0) && !ReadAndPass(gRoutes[i], asked != 0)) {
                    p[i].fd = -1;
                }
                PassLogLines(gRoutes[i], asked != 0 || p[i].fd < 0);
            }
        }
        if (asked != 0) {
            std::lock_guard<std::mutex> lock(gDrainMutex);
            gDrainsDone = asked;
            Drained().notify_all();
        }
    }
}

// The thread did not empty the pipes in time: what they and the thread still hold is dropped
// here and counted, so that the log says all of it. Nothing when the thread holds on (a write
// that hangs in the kernel).
void DropWhatIsLeft() {
    std::unique_lock<std::timed_mutex> passing(Passing(), std::defer_lock);
    if (!passing.try_lock_for(kLastDrain)) return;
    std::vector<char> buffer(kChunk);
    for (int i = 0; i < 2; ++i) {
        Route& route = gRoutes[i];
        {
            std::lock_guard<std::mutex> lock(gLogMutex);
            route.logLines.clear();
            route.logBytes = 0;
        }
        route.held.clear();
        for (;;) {
            const ssize_t got = read(route.pipeRead, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            Drop(route, buffer.data(), static_cast<size_t>(got));
        }
    }
}

// A child made by fork has no thread to pass the pipes on: it keeps plain output, and after a
// switch writes into the pipes as they are, for the parent's thread, never finishing them.
void ForgetInChild() {
    gPrepared.store(false);
    gRouted.store(false);
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void PutPipes() {
    dup2(gRoutes[0].pipeWrite, STDOUT_FILENO);
    dup2(gRoutes[gShared ? 0 : 1].pipeWrite, STDERR_FILENO);
    gNow.store(Now::kPipes);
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
    bool made = (gNull = open("/dev/null", O_WRONLY | O_CLOEXEC)) >= 0 &&
                (gWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) >= 0 &&
                (gLogWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) >= 0;
    for (int i = 0; made && i < 2; ++i) {
        int ends[2];
        made = pipe2(ends, O_CLOEXEC) == 0;
        if (!made) break;
        gRoutes[i].pipeRead = ends[0];
        gRoutes[i].pipeWrite = ends[1];
        // The read end is ours alone: emptying the pipe ends where it has nothing more.
        made = fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0 &&
               (gRoutes[i].original = fcntl(kStandard[i], F_DUPFD_CLOEXEC, 3)) >= 0;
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
        CloseIfOpen(gWake);
        CloseIfOpen(gLogWake);
        for (int i = 0; i < 2; ++i) {
            Route& route = gRoutes[i];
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
    gShared = fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
              out.st_ino == err.st_ino;
    for (int i = 0; i < 2; ++i) dup3(kStandard[i], gRoutes[i].original, O_CLOEXEC);
    PutPipes();
    gRouted.store(true);
    errno = error;
}

void SetQuitOutputLog(QuitOutputLog* log) {
    QuitOutputLog* none = nullptr;
    gLog.compare_exchange_strong(none, log);
}

void UnsetQuitOutputLog(QuitOutputLog* log) { gLog.compare_exchange_strong(log, nullptr); }

bool PassLogLine(int fd, const std::string& line) {
    if (!gRouted.load() || (fd != STDOUT_FILENO && fd != STDERR_FILENO)) return false;
    Route& route = RouteOf(fd);
    // Written here, in the thread's place, when the thread is not passing text and the line may
    // go now: a line is never held back for nothing, and an end by _exit or a signal loses none.
    std::unique_lock<std::timed_mutex> passing(Passing(), std::defer_lock);
    if (passing.try_lock_for(kLogLineWait)) Place(route);
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        if (gNow.load() != Now::kPipes) return false;
        if (passing.owns_lock() && route.logLines.empty() && LogLineMayGo(route, false)) {
            WriteLogLine(route, line);
            return true;
        }
        if (route.logBytes + line.size() > kLogLinesHeld) {
            ++route.logDropped;
        } else {
            route.logLines.push_back(line);
            route.logBytes += line.size();
        }
    }
    const uint64_t one = 1;
    if (write(gLogWake, &one, sizeof one) < 0) {
    }
    return true;
}

void FlushProgramTextBefore(int fd) {
    // Only where stdout writes descriptor 1 or the same file: a stream sent elsewhere by freopen
    // (a FIFO nobody reads) is not waited on for a log line.
    const int written = fileno_unlocked(stdout);
    if (gRouted.load()) {
        if (gNow.load() == Now::kPipes && written == STDOUT_FILENO && &RouteOf(fd) == &RouteOf(STDOUT_FILENO)) {
            std::fflush(stdout);
        }
        return;
    }
    struct stat target, out;
    if (written >= 0 && fstat(fd, &target) == 0 && S_ISREG(target.st_mode) && fstat(written, &out) == 0 &&
        out.st_dev == target.st_dev && out.st_ino == target.st_ino) {
        std::fflush(stdout);
    }
}

bool LogLineStartsMidLine(int fd) {
    if (gRouted.load()) return RouteOf(fd).midLine.exchange(false);
    // Before a quit the program writes there itself.
    return RegularFileEndsMidLine(fd);
}

int UnswitchedDescriptor(int fd) {
    if (!gRouted.load()) return fd;
    if (fd == STDOUT_FILENO) return gRoutes[0].original;
    if (fd == STDERR_FILENO) return gRoutes[1].original;
    return fd;
}

void FinishQuitOutput(AfterQuitOutput then) {
    if (!gRouted.load()) return;
    const int error = errno;
    if (gNow.load() == Now::kPipes) {
        {
            // A log line handed over before this goes out with the drain; one after it, straight.
            std::lock_guard<std::mutex> lock(gLogMutex);
            gNow.store(then == AfterQuitOutput::kOriginals ? Now::kOriginals : Now::kDiscard);
        }
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) dup2(then == AfterQuitOutput::kOriginals ? gRoutes[i].original : gNull, kStandard[i]);
        // Nothing of ours writes into the pipes now: the thread empties them, within the quit's
        // bound, or within a last moment when the end comes after it.
        std::unique_lock<std::mutex> lock(gDrainMutex);
        const uint64_t asked = ++gDrainsAsked;
        const uint64_t one = 1;
        if (write(gWake, &one, sizeof one) < 0) {
        }
        const auto until = std::max(OutputDeadline(kEndOutputWait), OutputClock::now()) + kLastDrain;
        const bool drained = Drained().wait_until(lock, until, [asked] { return gDrainsDone >= asked; });
        lock.unlock();
        if (!drained) DropWhatIsLeft();
        QuitOutputLog* const log = gLog.load();
        for (int i = 0; i < 2; ++i) {
            Route& route = gRoutes[i];
            if (route.cut.load() && !route.cutSaid) {
                route.cutSaid = true;
                if (log) log->OutputCut(kStandard[i]);
            }
            const uint64_t dropped = route.dropped.exchange(0);
            if (dropped != 0 && log) log->OutputDropped(kStandard[i], dropped);
        }
        if (then == AfterQuitOutput::kOriginals) sigaction(SIGTTOU, &gTtouBefore, nullptr);
    }
    if (then == AfterQuitOutput::kDiscard) {
        gNow.store(Now::kDiscard);
        dup2(gNull, STDOUT_FILENO);
        dup2(gNull, STDERR_FILENO);
    }
    errno = error;
}

void ResumeQuitOutput() {
    if (!gRouted.load() || gNow.load() != Now::kOriginals) return;
    const int error = errno;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &gTtouBefore);
    PutPipes();
    errno = error;
}

}  // namespace vgp2x
