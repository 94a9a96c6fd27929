// Bounded writes (see bounded_output.h).
#include "platform/vgp2x/bounded_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace vgp2x {

namespace {

// What is known of one descriptor number: which file it was, its private non-blocking open
// (-1 when none could be had) and whether it is stalled. One writer at a time, under `writing`,
// which a bounded write waits for only until its deadline.
struct OutputState {
    std::timed_mutex writing;
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    int twin = -1;
    bool stalled = false;
    Dropped dropped;
    // Writes dropped while another writer held the output, counted without `writing`.
    std::atomic<uint64_t> busyWrites{0};
    std::atomic<uint64_t> busyBytes{0};
};

// Guards the table only; entries are never removed, so a reference to one stays valid.
std::mutex gOutputMutex;

// Never destroyed: the exit handlers and the static clean-ups still log.
std::map<int, OutputState>& Outputs() {
    static auto* outputs = new std::map<int, OutputState>();
    return *outputs;
}

OutputState& StateOf(int fd) {
    std::lock_guard<std::mutex> lock(gOutputMutex);
    return Outputs()[fd];
}

// How long a write may wait for room.
struct Wait {
    OutputClock::time_point deadline;
};

std::atomic<bool> gEndStarted{false};
std::atomic<OutputClock::rep> gEndDeadline{0};

int MillisLeft(OutputClock::time_point deadline) {
    const auto left = deadline - OutputClock::now();
    if (left <= OutputClock::duration::zero()) return 0;
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<decltype(millis)>(millis, INT_MAX));
}

// Waits until fd has room or the deadline passed; true when it has room.
bool WaitForRoom(int fd, Wait& wait) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = poll(&p, 1, MillisLeft(wait.deadline));
        if (ready > 0) return true;  // room, or an error the write will report
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

// The private non-blocking open of the pipe or terminal fd is, made once per file.
int TwinOf(int fd, const struct stat& info, OutputState& state) {
    if (state.known && state.device == info.st_dev && state.inode == info.st_ino) return state.twin;
    if (state.twin >= 0) close(state.twin);
    state.twin = -1;
    state.stalled = false;
    state.dropped = Dropped{};
    state.known = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    state.twin = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return state.twin;
}

enum class Kind { kFile, kSocket, kNonBlocking, kWaitThenWrite };

size_t WriteKnown(int fd, Kind kind, const char* data, size_t size, Wait& wait) {
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = 0;
        switch (kind) {
        case Kind::kFile:
            wrote = write(fd, data + done, size - done);
            break;
        case Kind::kSocket:
            wrote = send(fd, data + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            break;
        case Kind::kNonBlocking:
            wrote = write(fd, data + done, size - done);
            break;
        case Kind::kWaitThenWrite:
            // Room in a pipe means room for PIPE_BUF bytes at least: no more is written blind.
            if (!WaitForRoom(fd, wait)) return done;
            wrote = write(fd, data + done, std::min<size_t>(size - done, PIPE_BUF));
            break;
        }
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        const bool full = wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!full || kind == Kind::kFile || !WaitForRoom(fd, wait)) return done;
    }
    return done;
}

size_t WriteLocked(int fd, const char* data, size_t size, Wait& wait, OutputState& state) {
    struct stat info;
    if (fstat(fd, &info) != 0) return 0;
    if (S_ISSOCK(info.st_mode)) return WriteKnown(fd, Kind::kSocket, data, size, wait);
    if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) return WriteKnown(fd, Kind::kFile, data, size, wait);
    const int twin = TwinOf(fd, info, state);
    if (twin >= 0) return WriteKnown(twin, Kind::kNonBlocking, data, size, wait);
    return WriteKnown(fd, Kind::kWaitThenWrite, data, size, wait);
}

}  // namespace

size_t WriteUntil(int fd, const char* data, size_t size, OutputClock::time_point deadline) {
    OutputState& state = StateOf(fd);
    std::unique_lock<std::timed_mutex> lock(state.writing, std::defer_lock);
    if (!lock.try_lock_until(deadline)) return 0;
    Wait wait{deadline};
    return WriteLocked(fd, data, size, wait, state);
}

bool WriteBounded(int fd, const char* data, size_t size, std::chrono::milliseconds wait, Dropped* resumed) {
    OutputState& state = StateOf(fd);
    std::unique_lock<std::timed_mutex> lock(state.writing, std::defer_lock);
    // Another writer holds the output past the deadline: the text is dropped, as into a stalled one.
    if (!lock.try_lock_until(OutputDeadline(wait))) {
        state.busyWrites.fetch_add(1);
        state.busyBytes.fetch_add(size);
        return false;
    }
    state.dropped.writes += state.busyWrites.exchange(0);
    state.dropped.bytes += state.busyBytes.exchange(0);
    // A stalled output is only written when it has room this moment.
    Wait until{state.stalled ? OutputClock::now() : OutputDeadline(wait)};
    const size_t done = WriteLocked(fd, data, size, until, state);
    if (done == size) {
        if (state.stalled || state.dropped.writes != 0) {
            state.stalled = false;
            if (resumed) *resumed = state.dropped;
            state.dropped = Dropped{};
        }
        return true;
    }
    state.stalled = true;
    ++state.dropped.writes;
    state.dropped.bytes += size - done;
    return false;
}

void StartEndOutputBudget() {
    if (gEndStarted.load()) return;
    gEndDeadline.store((OutputClock::now() + kEndOutputWait).time_since_epoch().count());
    gEndStarted.store(true);
}

OutputClock::time_point OutputDeadline(std::chrono::milliseconds wait) {
    if (gEndStarted.load()) return OutputClock::time_point(OutputClock::duration(gEndDeadline.load()));
    return OutputClock::now() + wait;
}

void WriteIfRoom(int fd, const char* text, size_t size) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
    if (write(fd, text, std::min<size_t>(size, PIPE_BUF)) < 0) {
    }
}

std::string DroppedLogLinesNote(uint64_t lines) {
    return "vgp2x: " + std::to_string(lines) + " log lines were dropped: the output took no text\n";
}

}  // namespace vgp2x
