// Reading and writing. Stream sockets pass bytes as they come. Packet sockets frame each
// nlWrite as 'N', 'L', a 16-bit big-endian length and the bytes; the reader takes what the
// kernel has into the socket's inbox and hands out one frame at a time, checking the marker and
// the announced length before it trusts a single body byte.
// A frame without the marker means the stream is out of step, and one of more than
// NL_MAX_PACKET_LENGTH bytes cannot be a packet: either way the connection is shut and reported.
// One read hands back at most one frame, so a peer streaming empty frames never holds a reader.
// A packet is written whole or not at all, so the stream stays framed even when the kernel
// takes only part of it now (the rest waits in `pending`). A packet that would take the waiting
// bytes past kMaxPendingOutput is not taken (the write gives 0), so what a connection holds is
// bounded; the caller chooses between trying later and closing the connection. A peer that
// starts a frame and does not finish it within the frame time is cut off, so it cannot hold a
// connection's memory or its place for ever.
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "platform/hawknl/nl_state.h"

using hawknl::FindSocket;
using hawknl::SetError;
using hawknl::Socket;

namespace {

using Clock = std::chrono::steady_clock;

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
    if (record.outOfStep) {
        SetError(NL_PACKET_SYNC);
        return true;
    }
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

// The stream can no longer be trusted: shut it, remember why, and report it.
NLint GiveUpStream(Socket& record, bool outOfStep) {
    (outOfStep ? record.outOfStep : record.broken) = true;
    shutdown(record.fd, SHUT_RDWR);
    ReportClosed(record);
    return NL_INVALID;
}

// What the inbox holds at its start.
enum class Waiting { kPartOfAFrame, kFrame, kFrameOutOfStep, kFrameTooLong };

// The marker is checked as soon as its bytes are in, before anything else is trusted.
Waiting InboxFront(const Socket& record, std::size_t* announced) {
    const uint8_t* front = record.inbox.data() + record.inboxStart;
    const std::size_t have = record.inboxEnd - record.inboxStart;
    if ((have >= 1 && front[0] != 'N') || (have >= 2 && front[1] != 'L')) return Waiting::kFrameOutOfStep;
    if (have < hawknl::kFrameHeaderSize) return Waiting::kPartOfAFrame;
    *announced = (std::size_t{front[2]} << 8) | front[3];
    if (*announced > static_cast<std::size_t>(NL_MAX_PACKET_LENGTH)) return Waiting::kFrameTooLong;
    return have >= hawknl::kFrameHeaderSize + *announced ? Waiting::kFrame : Waiting::kPartOfAFrame;
}

// Starts the frame clock when the inbox begins to hold part of a frame, stops it when it holds
// none.
void NoteOpenFrame(Socket& record) {
    std::size_t announced = 0;
    const bool open = record.inboxEnd > record.inboxStart && InboxFront(record, &announced) == Waiting::kPartOfAFrame;
    if (open && !record.frameOpen) record.frameSince = Clock::now();
    record.frameOpen = open;
}

bool FrameOverdue(const Socket& record) {
    return record.frameOpen &&
           Clock::now() - record.frameSince > std::chrono::milliseconds(hawknl::State().frameTimeoutMs.load());
}

// Takes more bytes from the kernel into the inbox, after moving the part of a frame it holds to
// the front. 1 when bytes came, else ReadStopped's result.
NLint FillInbox(Socket& record) {
    if (record.inboxStart > 0) {
        std::memmove(record.inbox.data(), record.inbox.data() + record.inboxStart, record.inboxEnd - record.inboxStart);
        record.inboxEnd -= record.inboxStart;
        record.inboxStart = 0;
    }
    for (;;) {
        const ssize_t n = recv(record.fd, record.inbox.data() + record.inboxEnd, record.inbox.size() - record.inboxEnd, 0);
        if (n > 0) {
            record.inboxEnd += static_cast<std::size_t>(n);
            return 1;
        }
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
    for (;;) {
        std::size_t announced = 0;
        switch (InboxFront(record, &announced)) {
            case Waiting::kFrameOutOfStep:
                return GiveUpStream(record, true);
            case Waiting::kFrameTooLong:
                return GiveUpStream(record, false);
            case Waiting::kPartOfAFrame: {
                // Bytes already in the kernel count: a frame is overdue only when none came.
                const NLint filled = FillInbox(record);
                NoteOpenFrame(record);
                if (filled == 1) continue;
                if (filled == 0 && FrameOverdue(record)) return GiveUpStream(record, false);
                return filled;
            }
            case Waiting::kFrame:
                break;
        }
        const uint8_t* body = record.inbox.data() + record.inboxStart + hawknl::kFrameHeaderSize;
        record.inboxStart += hawknl::kFrameHeaderSize + announced;
        NoteOpenFrame(record);
        if (announced > static_cast<std::size_t>(nbytes)) {
            SetError(NL_BUFFER_SIZE);
            return NL_INVALID;
        }
        std::memcpy(buffer, body, announced);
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

// The bytes the peer has not taken yet: unacknowledged or unsent in the kernel (the end of
// sending not counted) and held here. (writeMutex held.)
std::size_t Untaken(const Socket& record) {
    int inKernel = 0;
    if (ioctl(record.fd, SIOCOUTQ, &inKernel) != 0 || inKernel < 0) inKernel = 0;
    if (record.sendingEnded && inKernel > 0) --inKernel;
    return static_cast<std::size_t>(inKernel) + (record.pending.size() - record.pendingStart);
}

// Forgets the frames of the trail the peer has taken whole. (writeMutex held.)
void TrimTrail(Socket& record) {
    record.writesSinceTrim = 0;
    const std::size_t untaken = Untaken(record);
    while (!record.trail.empty()) {
        const std::size_t size = record.trail.front() & ~hawknl::kCountedFrame;
        if (record.trailBytes - size < untaken) break;
        record.trailBytes -= size;
        record.trail.pop_front();
    }
}

NLint WritePacket(Socket& record, const NLvoid* buffer, NLint nbytes, bool counted) {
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
    const std::size_t needed = record.pending.size() + hawknl::kFrameHeaderSize + static_cast<std::size_t>(nbytes);
    // No room: nothing of the packet is taken and the connection stays as it is; the caller
    // decides whether to try again later or to give the peer up.
    if (needed > hawknl::kMaxPendingOutput) return 0;
    // Grown by doubling up to the limit, never past it.
    if (needed > record.pending.capacity()) {
        record.pending.reserve(std::min(std::max(needed, 2 * record.pending.capacity()), hawknl::kMaxPendingOutput));
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const auto length = static_cast<uint32_t>(nbytes);
    const uint8_t header[hawknl::kFrameHeaderSize] = {'N', 'L', static_cast<uint8_t>(length >> 8),
                                                      static_cast<uint8_t>(length & 0xFF)};
    record.pending.insert(record.pending.end(), header, header + sizeof header);
    record.pending.insert(record.pending.end(), bytes, bytes + nbytes);
    const std::size_t size = hawknl::kFrameHeaderSize + length;
    record.trail.push_back(static_cast<uint16_t>(size | (counted ? hawknl::kCountedFrame : 0)));
    record.trailBytes += size;
    if (++record.writesSinceTrim >= hawknl::kTrailTrimPeriod) TrimTrail(record);
    if (!hawknl::FlushPendingOutput(record)) {
        SetError(NL_SOCK_DISCONNECT);
        return NL_INVALID;
    }
    return nbytes;
}

}  // namespace

namespace hawknl {

bool HasWaitingFrame(Socket& record) {
    std::lock_guard<std::mutex> lock(record.readMutex);
    std::size_t announced = 0;
    return InboxFront(record, &announced) != Waiting::kPartOfAFrame || FrameOverdue(record);
}

bool OpenFrameDeadline(Socket& record, Clock::time_point* deadline) {
    std::lock_guard<std::mutex> lock(record.readMutex);
    if (!record.frameOpen) return false;
    *deadline = record.frameSince + std::chrono::milliseconds(hawknl::State().frameTimeoutMs.load());
    return true;
}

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

namespace {

NLint Write(NLsocket socket, const NLvoid* buffer, NLint nbytes, bool counted) {
    const auto record = TransferSocket(socket, buffer, nbytes);
    if (!record) return NL_INVALID;
    return record->type == NL_RELIABLE_PACKETS ? WritePacket(*record, buffer, nbytes, counted)
                                               : WriteStream(*record, buffer, nbytes);
}

}  // namespace

NLint nlWrite(NLsocket socket, const NLvoid* buffer, NLint nbytes) { return Write(socket, buffer, nbytes, false); }

NLint nlWriteCounted(NLsocket socket, const NLvoid* buffer, NLint nbytes) { return Write(socket, buffer, nbytes, true); }

NLint nlUntakenCounted(NLsocket socket) {
    const auto record = FindSocket(socket);
    if (!record) return NL_INVALID;
    std::lock_guard<std::mutex> lock(record->writeMutex);
    TrimTrail(*record);
    const auto counted = std::count_if(record->trail.begin(), record->trail.end(),
                                       [](uint16_t frame) { return (frame & hawknl::kCountedFrame) != 0; });
    return static_cast<NLint>(std::min<std::ptrdiff_t>(counted, INT32_MAX));
}

NLboolean nlGetIntake(NLsocket socket, NLintake* intake) {
    if (!intake) {
        SetError(NL_NULL_POINTER);
        return NL_FALSE;
    }
    const auto record = FindSocket(socket);
    if (!record) return NL_FALSE;
    tcp_info info{};
    socklen_t length = sizeof info;
    int inKernel = 0;
    if (getsockopt(record->fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd || ioctl(record->fd, SIOCOUTQ, &inKernel) != 0) {
        SetError(NL_SYSTEM_ERROR);
        return NL_FALSE;
    }
    std::size_t held = 0;
    {
        std::lock_guard<std::mutex> lock(record->writeMutex);
        held = record->pending.size() - record->pendingStart;
    }
    intake->acknowledged = info.tcpi_bytes_acked;
    intake->edge = info.tcpi_bytes_acked + info.tcpi_snd_wnd;
    intake->waiting = static_cast<uint64_t>(inKernel > 0 ? inKernel : 0) + held;
    return NL_TRUE;
}

NLint nlUnsentBytes(NLsocket socket) {
    const auto record = FindSocket(socket);
    if (!record) return NL_INVALID;
    std::lock_guard<std::mutex> lock(record->writeMutex);
    return static_cast<NLint>(record->pending.size() - record->pendingStart);
}

NLint nlStopIntake(NLsocket socket) {
    const auto record = FindSocket(socket);
    if (!record) return NL_INVALID;
    std::lock_guard<std::mutex> lock(record->readMutex);
    // The kernel raises it to its least; the window it offers closes as what came is read.
    const int least = 1;
    setsockopt(record->fd, SOL_SOCKET, SO_RCVBUF, &least, sizeof least);
    int inKernel = 0;
    if (ioctl(record->fd, SIOCINQ, &inKernel) != 0 || inKernel < 0) inKernel = 0;
    const std::size_t unread = static_cast<std::size_t>(inKernel) + (record->inboxEnd - record->inboxStart);
    return static_cast<NLint>(std::min<std::size_t>(unread, INT32_MAX));
}

NLint nlEndSending(NLsocket socket) {
    const auto record = FindSocket(socket);
    if (!record) return NL_INVALID;
    std::lock_guard<std::mutex> lock(record->writeMutex);
    if (!hawknl::FlushPendingOutput(*record)) {
        SetError(NL_SOCK_DISCONNECT);
        return NL_INVALID;
    }
    if (record->pendingStart < record->pending.size()) return 0;
    if (shutdown(record->fd, SHUT_WR) != 0) {
        SetError(ErrorFromErrno(errno));
        return NL_INVALID;
    }
    record->sendingEnded = true;
    return 1;
}
