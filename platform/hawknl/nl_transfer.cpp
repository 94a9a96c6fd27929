// Reading and writing. Stream sockets pass bytes as they come. Packet sockets frame each
// nlWrite as a 2-byte big-endian length and the bytes; the reader assembles one frame at a time
// and checks the announced length before it takes a single body byte. A frame of more than
// NL_MAX_PACKET_LENGTH bytes means the peer's framing cannot be trusted: the connection is
// shut and reported as broken. A packet is written whole or not at all, so the stream stays
// framed even when the kernel takes only part of it now (the rest waits in `pending`).
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/hawknl/nl_state.h"

using hawknl::FindSocket;
using hawknl::SetError;
using hawknl::Socket;

namespace {

// Framed bytes a slow peer may leave waiting before further packets are refused.
constexpr std::size_t kMaxPendingOutput = 256 * 1024;

NLenum ErrorFromErrno(int error) {
    switch (error) {
        case EPIPE:
        case ECONNRESET:
        case ENOTCONN:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return NL_SOCK_DISCONNECT;
        default:
            return NL_SYSTEM_ERROR;
    }
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

std::shared_ptr<Socket> TransferSocket(NLsocket socket, const void* buffer, NLint nbytes) {
    if (!buffer) {
        SetError(NL_NULL_POINTER);
        return nullptr;
    }
    if (nbytes < 0) {
        SetError(NL_BUFFER_SIZE);
        return nullptr;
    }
    auto record = FindSocket(socket);
    if (record && record->listening) {
        SetError(NL_WRONG_TYPE);
        return nullptr;
    }
    return record;
}

// True, with the error set, when the peer already ended the connection or it broke.
bool ReportClosed(const Socket& record) {
    if (!record.ended && !record.broken) return false;
    SetError(record.ended ? NL_MESSAGE_END : NL_SOCK_DISCONNECT);
    return true;
}

// The read's result after recv returned n <= 0 (not interrupted): 0 when no bytes are there
// yet, else NL_INVALID with the peer's end or the failure recorded and set as the error.
NLint ReadStopped(Socket& record, ssize_t n) {
    if (n == 0) {
        record.ended = true;
        SetError(NL_MESSAGE_END);
        return NL_INVALID;
    }
    if (WouldBlock(errno)) return 0;
    const NLenum error = ErrorFromErrno(errno);
    record.broken = error == NL_SOCK_DISCONNECT;
    SetError(error);
    return NL_INVALID;
}

NLint ReadStream(Socket& record, NLvoid* buffer, NLint nbytes) {
    std::lock_guard<std::mutex> lock(record.readMutex);
    if (ReportClosed(record)) return NL_INVALID;
    if (nbytes == 0) return 0;
    for (;;) {
        const ssize_t n = recv(record.fd, buffer, static_cast<std::size_t>(nbytes), 0);
        if (n > 0) return static_cast<NLint>(n);
        if (n < 0 && errno == EINTR) continue;
        return ReadStopped(record, n);
    }
}

NLint ReadPacket(Socket& record, NLvoid* buffer, NLint nbytes) {
    {
        std::lock_guard<std::mutex> lock(record.writeMutex);
        hawknl::FlushPendingOutput(record);
    }
    std::lock_guard<std::mutex> lock(record.readMutex);
    if (ReportClosed(record)) return NL_INVALID;
    uint8_t* frame = record.frame.data();
    for (;;) {
        const std::size_t length = record.frameHave < 2 ? 0 : (std::size_t{frame[0]} << 8) | frame[1];
        const std::size_t need = record.frameHave < 2 ? 2 - record.frameHave : 2 + length - record.frameHave;
        const ssize_t n = recv(record.fd, frame + record.frameHave, need, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return ReadStopped(record, n);
        }
        record.frameHave += static_cast<std::size_t>(n);
        if (record.frameHave < 2) continue;
        const std::size_t announced = (std::size_t{frame[0]} << 8) | frame[1];
        if (record.frameHave == 2) {
            if (announced == 0) {  // an empty packet carries nothing to hand on
                record.frameHave = 0;
                continue;
            }
            if (announced > static_cast<std::size_t>(NL_MAX_PACKET_LENGTH)) {
                record.broken = true;
                shutdown(record.fd, SHUT_RDWR);
                SetError(NL_SOCK_DISCONNECT);
                return NL_INVALID;
            }
        }
        if (record.frameHave < 2 + announced) continue;
        record.frameHave = 0;
        if (announced > static_cast<std::size_t>(nbytes)) {
            SetError(NL_BUFFER_SIZE);
            return NL_INVALID;
        }
        std::memcpy(buffer, frame + 2, announced);
        return static_cast<NLint>(announced);
    }
}

NLint WriteStream(Socket& record, const NLvoid* buffer, NLint nbytes) {
    std::lock_guard<std::mutex> lock(record.writeMutex);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    std::size_t sent = 0;
    while (sent < static_cast<std::size_t>(nbytes)) {
        const ssize_t n = send(record.fd, bytes + sent, static_cast<std::size_t>(nbytes) - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && WouldBlock(errno)) break;
        if (sent > 0) break;
        SetError(n < 0 ? ErrorFromErrno(errno) : NL_SYSTEM_ERROR);
        return NL_INVALID;
    }
    return static_cast<NLint>(sent);
}

NLint WritePacket(Socket& record, const NLvoid* buffer, NLint nbytes) {
    if (nbytes > NL_MAX_PACKET_LENGTH) {
        SetError(NL_PACKET_SIZE);
        return NL_INVALID;
    }
    if (nbytes == 0) return 0;
    std::lock_guard<std::mutex> lock(record.writeMutex);
    if (record.writeBroken || !hawknl::FlushPendingOutput(record)) {
        SetError(NL_SOCK_DISCONNECT);
        return NL_INVALID;
    }
    if (record.pending.size() + 2 + static_cast<std::size_t>(nbytes) > kMaxPendingOutput) {
        SetError(NL_BUFFER_SIZE);
        return NL_INVALID;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    record.pending.push_back(static_cast<uint8_t>(static_cast<uint32_t>(nbytes) >> 8));
    record.pending.push_back(static_cast<uint8_t>(static_cast<uint32_t>(nbytes) & 0xFF));
    record.pending.insert(record.pending.end(), bytes, bytes + nbytes);
    if (!hawknl::FlushPendingOutput(record)) {
        SetError(NL_SOCK_DISCONNECT);
        return NL_INVALID;
    }
    return nbytes;
}

}  // namespace

namespace hawknl {

bool FlushPendingOutput(Socket& record) {
    if (record.writeBroken) return false;
    while (record.pendingStart < record.pending.size()) {
        const ssize_t n = send(record.fd, record.pending.data() + record.pendingStart,
                               record.pending.size() - record.pendingStart, MSG_NOSIGNAL);
        if (n > 0) {
            record.pendingStart += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && WouldBlock(errno)) {
            if (!record.blocking) break;
            pollfd entry{record.fd, POLLOUT, 0};
            poll(&entry, 1, -1);
            continue;
        }
        record.writeBroken = true;
        record.pending.clear();
        record.pendingStart = 0;
        return false;
    }
    // Drop what the kernel has taken so the buffer holds only waiting bytes.
    record.pending.erase(record.pending.begin(),
                         record.pending.begin() + static_cast<std::ptrdiff_t>(record.pendingStart));
    record.pendingStart = 0;
    return true;
}

}  // namespace hawknl

NLint nlRead(NLsocket socket, NLvoid* buffer, NLint nbytes) {
    const auto record = TransferSocket(socket, buffer, nbytes);
    if (!record) return NL_INVALID;
    return record->type == NL_RELIABLE_PACKETS ? ReadPacket(*record, buffer, nbytes)
                                               : ReadStream(*record, buffer, nbytes);
}

NLint nlWrite(NLsocket socket, const NLvoid* buffer, NLint nbytes) {
    const auto record = TransferSocket(socket, buffer, nbytes);
    if (!record) return NL_INVALID;
    return record->type == NL_RELIABLE_PACKETS ? WritePacket(*record, buffer, nbytes)
                                               : WriteStream(*record, buffer, nbytes);
}
