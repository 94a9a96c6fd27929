// The library's life and switches: counted nlInit / nlShutdown, the IP driver selection,
// blocking mode, the per-thread error, and the socket table shared by the other files.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/hawknl/nl_state.h"

namespace hawknl {

namespace {

// Both values are per thread, so one thread's failure never overwrites the error another thread is
// about to read with nlGetError.
thread_local NLenum tLastError = NL_NO_ERROR;
thread_local NLint tSystemError = 0;

}  // namespace

Socket::Socket(int descriptor, NLenum socketType, bool isBlocking)
    : fd(descriptor), type(socketType), blocking(isBlocking) {
    // Only packet sockets get an inbox, sized kInboxSize; stream sockets leave it empty.
    if (type == NL_RELIABLE_PACKETS) inbox.resize(kInboxSize);
}

Socket::~Socket() {
    // This runs when the last shared_ptr to the record goes, so a close in one thread does not
    // close the descriptor under another thread still using the record.
    if (fd >= 0) close(fd);
}

LibraryState& State() {
    // The state is allocated once and never destroyed, so it stays usable from threads or static
    // destructors still running at exit.
    static LibraryState* const state = new LibraryState;
    return *state;
}

void SetError(NLenum error) {
    // errno is captured only for NL_SYSTEM_ERROR, so callers must call SetError before anything
    // else can change errno. Other codes leave the previous system error in place.
    if (error == NL_SYSTEM_ERROR) tSystemError = errno;
    tLastError = error;
}

std::shared_ptr<Socket> FindSocket(NLsocket socket) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto found = state.sockets.find(socket);
    if (found == state.sockets.end()) {
        SetError(NL_INVALID_SOCKET);
        return nullptr;
    }
    // A shared copy is returned, so the caller can use the record after the library lock is
    // released.
    return found->second;
}

NLsocket AddSocket(const std::shared_ptr<Socket>& socket) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.initCount == 0 || !state.ipSelected) {
        SetError(NL_NO_NETWORK);
        return NL_INVALID;
    }
    // Numbers are not reused soon, so a stale number held somewhere finds nothing.
    for (int tries = 0; tries < 4; ++tries) {
        const NLsocket id = state.nextSocket;
        // Ids run upward and wrap from INT32_MAX to 0, so they are never negative and never equal
        // NL_INVALID. emplace fails on an id still in use, and after four such ids in a row the
        // call gives up.
        state.nextSocket = state.nextSocket == INT32_MAX ? 0 : state.nextSocket + 1;
        if (state.sockets.emplace(id, socket).second) return id;
    }
    SetError(NL_OUT_OF_MEMORY);
    return NL_INVALID;
}

}  // namespace hawknl

using hawknl::SetError;
using hawknl::State;

NLboolean nlInit() {
    hawknl::LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The use count is capped at INT_MAX so that it cannot overflow.
    if (state.initCount == INT_MAX) {
        SetError(NL_SYSTEM_ERROR);
        return NL_FALSE;
    }
    ++state.initCount;
    return NL_TRUE;
}

void nlShutdown() {
    hawknl::LibraryState& state = State();
    std::map<NLsocket, std::shared_ptr<hawknl::Socket>> closing;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // An unmatched nlShutdown at count 0 does nothing, and any call that leaves uses behind
        // only decrements the count.
        if (state.initCount == 0) return;
        if (--state.initCount > 0) return;
        // The table is emptied under the lock but the records live on in `closing`, so the
        // shutdown calls below run without the lock. Records held nowhere else are destroyed at
        // return, which closes their descriptors.
        closing.swap(state.sockets);
        state.groups.clear();
        state.allLocal.clear();
        state.ipSelected = false;
    }
    // Wake any thread still blocked on one of them; the descriptors close with the last user.
    for (auto& entry : closing) shutdown(entry.second->fd, SHUT_RDWR);
}

NLboolean nlSelectNetwork(NLenum network) {
    if (network != NL_IP) {
        SetError(NL_INVALID_ENUM);
        return NL_FALSE;
    }
    hawknl::LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.initCount == 0) {
        SetError(NL_NO_NETWORK);
        return NL_FALSE;
    }
    // A selection lasts until the last nlShutdown clears ipSelected; selecting again before that
    // fails.
    if (state.ipSelected) {
        SetError(NL_SELECT_NET_ERROR);
        return NL_FALSE;
    }
    state.ipSelected = true;
    return NL_TRUE;
}

namespace {

// Both switches are library-wide flags. Blocking mode is applied by sockets opened later, and
// socket statistics are only stored and reported.
NLboolean SetSwitch(NLenum name, bool on) {
    hawknl::LibraryState& state = State();
    switch (name) {
        case NL_BLOCKING_IO:
            state.blockingIo = on;
            return NL_TRUE;
        case NL_SOCKET_STATS:
            state.socketStats = on;
            return NL_TRUE;
        default:
            SetError(NL_INVALID_ENUM);
            return NL_FALSE;
    }
}

}  // namespace

NLboolean nlEnable(NLenum name) { return SetSwitch(name, true); }
NLboolean nlDisable(NLenum name) { return SetSwitch(name, false); }

NLboolean nlGetBoolean(NLenum name) {
    hawknl::LibraryState& state = State();
    switch (name) {
        case NL_BLOCKING_IO:
            return state.blockingIo ? NL_TRUE : NL_FALSE;
        case NL_SOCKET_STATS:
            return state.socketStats ? NL_TRUE : NL_FALSE;
        default:
            SetError(NL_INVALID_ENUM);
            return NL_FALSE;
    }
}

NLenum nlGetError() { return hawknl::tLastError; }

NLint nlGetSystemError() { return hawknl::tSystemError; }

// Zero or negative values become 1 ms.
void nlSetFrameTimeout(NLint milliseconds) { State().frameTimeoutMs = milliseconds < 1 ? 1 : milliseconds; }
