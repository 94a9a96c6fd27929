// Opening, listening, accepting, connecting and closing TCP sockets (IPv4). Sockets are
// non-blocking unless NL_BLOCKING_IO is on when they are opened; accepted connections take the
// mode of their listening socket, so a download that switches blocking on for a moment never
// hands a session's server thread a connection that could stall it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/hawknl/nl_state.h"

using hawknl::FindSocket;
using hawknl::SetError;
using hawknl::Socket;
using hawknl::State;

namespace {

void SetNonBlocking(int fd, bool nonBlocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return;
    fcntl(fd, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

sockaddr_in ToSockaddr(NLuint host, NLushort port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = host;
    address.sin_port = htons(port);
    return address;
}

void SetNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A peer that vanishes without a word (switched off, its cable pulled) would hold its
// connection for ever; with these the kernel finds it gone and the next read reports the break.
void SetDeadPeerDetection(int fd) {
    const int on = 1;
    const int idle = hawknl::kKeepAliveIdleSeconds;
    const int interval = hawknl::kKeepAliveIntervalSeconds;
    const int probes = hawknl::kKeepAliveProbes;
    const unsigned int unacknowledged = hawknl::kUnacknowledgedLimitMs;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
}

}  // namespace

NLsocket nlOpen(NLushort port, NLenum type) {
    if (type != NL_RELIABLE && type != NL_RELIABLE_PACKETS) {
        SetError(type == NL_UNRELIABLE ? NL_INVALID_TYPE : NL_INVALID_ENUM);
        return NL_INVALID;
    }
    hawknl::LibraryState& state = State();
    NLaddress bind{};
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.initCount == 0 || !state.ipSelected) {
            SetError(NL_NO_NETWORK);
            return NL_INVALID;
        }
        bind = state.bindAddress;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError(NL_SYSTEM_ERROR);
        return NL_INVALID;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    SetNoDelay(fd);
    SetDeadPeerDetection(fd);
    const sockaddr_in local = ToSockaddr(bind.valid ? bind.host : htonl(INADDR_ANY), port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        SetError(errno == EADDRINUSE || errno == EACCES ? NL_INVALID_PORT : NL_SYSTEM_ERROR);
        close(fd);
        return NL_INVALID;
    }
    const bool blocking = state.blockingIo;
    SetNonBlocking(fd, !blocking);
    return hawknl::AddSocket(std::make_shared<Socket>(fd, type, blocking));
}

NLboolean nlListen(NLsocket socket) {
    const auto record = FindSocket(socket);
    if (!record) return NL_FALSE;
    if (listen(record->fd, SOMAXCONN) != 0) {
        SetError(NL_SYSTEM_ERROR);
        return NL_FALSE;
    }
    record->listening = true;
    return NL_TRUE;
}

namespace {

// A caller that closed or reset its end before sending anything: nothing it could say is left.
bool CallerGone(int fd) {
    uint8_t byte;
    ssize_t n;
    do {
        n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace

NLsocket nlAcceptConnection(NLsocket socket) {
    const auto listener = FindSocket(socket);
    if (!listener) return NL_INVALID;
    if (!listener->listening) {
        SetError(NL_NOT_LISTEN);
        return NL_INVALID;
    }
    for (int skipped = 0;; ++skipped) {
        if (skipped == NL_MAX_ACCEPT_SKIPS) {
            SetError(NL_NO_PENDING);
            return NL_INVALID;
        }
        const int fd = accept4(listener->fd, nullptr, nullptr,
                               SOCK_CLOEXEC | (listener->blocking ? 0 : SOCK_NONBLOCK));
        if (fd < 0) {
            // A caller that just connected and gave up again, or a signal, is no failure of the
            // listening socket: nobody is waiting any more.
            const bool nobody = errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED ||
                                errno == EINTR || errno == EPROTO;
            SetError(nobody ? NL_NO_PENDING : NL_SYSTEM_ERROR);
            return NL_INVALID;
        }
        if (CallerGone(fd)) {
            close(fd);
            continue;
        }
        SetNoDelay(fd);
        SetDeadPeerDetection(fd);
        auto record = std::make_shared<Socket>(fd, listener->type, listener->blocking);
        const NLsocket id = hawknl::AddSocket(record);
        if (id == NL_INVALID) shutdown(fd, SHUT_RDWR);
        return id;
    }
}

namespace {

// Connects a non-blocking descriptor, waiting at most `waitMs` for the connection to stand.
NLboolean ConnectWithin(int fd, const sockaddr_in& remote, int waitMs) {
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd entry{fd, POLLOUT, 0};
        do {
            rc = poll(&entry, 1, waitMs);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) {
            SetError(NL_TIMED_OUT);
            return NL_FALSE;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (rc < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            SetError(NL_SYSTEM_ERROR);
            return NL_FALSE;
        }
        errno = error;
        rc = error == 0 ? 0 : -1;
    }
    if (rc != 0) {
        SetError(errno == ECONNREFUSED ? NL_CON_REFUSED : NL_SYSTEM_ERROR);
        return NL_FALSE;
    }
    return NL_TRUE;
}

}  // namespace

NLboolean nlConnect(NLsocket socket, const NLaddress* address) {
    if (!address) {
        SetError(NL_NULL_POINTER);
        return NL_FALSE;
    }
    if (!address->valid) {
        SetError(NL_BAD_ADDR);
        return NL_FALSE;
    }
    const auto record = FindSocket(socket);
    if (!record) return NL_FALSE;
    const sockaddr_in remote = ToSockaddr(address->host, address->port);
    // A blocking socket connects as a non-blocking one does, so that a server whose queue drops
    // every call cannot hold the caller for the kernel's two minutes of retries.
    if (record->blocking) SetNonBlocking(record->fd, true);
    const NLboolean connected = ConnectWithin(record->fd, remote, State().connectTimeoutMs);
    if (record->blocking) SetNonBlocking(record->fd, false);
    return connected;
}

void nlSetConnectTimeout(NLint milliseconds) { State().connectTimeoutMs = milliseconds > 0 ? milliseconds : 1; }

namespace {

// Takes a socket out of the table and out of every group; null (NL_INVALID_SOCKET) when it is
// not there. Its descriptor closes once the last user lets go of the record.
std::shared_ptr<Socket> TakeSocket(NLsocket socket) {
    hawknl::LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto found = state.sockets.find(socket);
    if (found == state.sockets.end()) {
        SetError(NL_INVALID_SOCKET);
        return nullptr;
    }
    std::shared_ptr<Socket> record = found->second;
    state.sockets.erase(found);
    for (auto& group : state.groups) {
        auto& members = group.second;
        for (auto it = members.begin(); it != members.end();) {
            it = *it == socket ? members.erase(it) : it + 1;
        }
    }
    return record;
}

}  // namespace

NLboolean nlClose(NLsocket socket) {
    const std::shared_ptr<Socket> record = TakeSocket(socket);
    if (!record) return NL_FALSE;
    // Packets still waiting for the kernel go out first when they can without waiting.
    if (record->type == NL_RELIABLE_PACKETS && !record->blocking) {
        std::lock_guard<std::mutex> lock(record->writeMutex);
        hawknl::FlushPendingOutput(*record);
    }
    shutdown(record->fd, SHUT_RDWR);
    return NL_TRUE;
}

NLboolean nlCloseReset(NLsocket socket) {
    const std::shared_ptr<Socket> record = TakeSocket(socket);
    if (!record) return NL_FALSE;
    const linger reset{1, 0};
    setsockopt(record->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    shutdown(record->fd, SHUT_RDWR);
    return NL_TRUE;
}
