// Inside the networking layer: the per-socket record and the library's shared state (counted
// initialisation, socket and group tables, bind address), one mutex over the tables. Sockets
// are shared_ptr so a close on one thread never frees a descriptor another thread is using:
// the descriptor is closed when the last user lets go.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hawknl/nl.h"

namespace hawknl {

struct Socket {
    Socket(int descriptor, NLenum socketType, bool isBlocking);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    const int fd;
    const NLenum type;
    const bool blocking;
    std::atomic<bool> listening{false};

    // Reading side, under readMutex: bytes taken from the kernel and not yet handed out
    // (inbox[inboxStart, inboxEnd): whole frames, then the start of the next), and how the
    // stream ended. The inbox always has room for the largest frame.
    std::mutex readMutex;
    std::vector<uint8_t> inbox;
    std::size_t inboxStart = 0;
    std::size_t inboxEnd = 0;
    bool ended = false;      // the peer closed its side
    bool broken = false;     // reset, or a frame longer than any packet
    bool outOfStep = false;  // a frame without the marker: nothing after it can be trusted
    // When the inbox began to hold the start of a frame without its end (frameOpen).
    bool frameOpen = false;
    std::chrono::steady_clock::time_point frameSince;

    // Writing side, under writeMutex: framed bytes the kernel has not taken yet.
    std::mutex writeMutex;
    std::vector<uint8_t> pending;
    std::size_t pendingStart = 0;
    bool writeBroken = false;
    bool sendingEnded = false;
    // The frames written that the peer may not have taken yet, oldest first: each its size on
    // the wire, kCountedFrame set for those written counted (see nlWriteCounted); `trailBytes`
    // their sum. Trimmed against what the kernel still holds every kTrailTrimPeriod writes.
    std::deque<uint16_t> trail;
    std::size_t trailBytes = 0;
    unsigned writesSinceTrim = 0;
};

struct LibraryState {
    std::mutex mutex;
    int initCount = 0;
    bool ipSelected = false;
    std::map<NLsocket, std::shared_ptr<Socket>> sockets;
    NLsocket nextSocket = 0;
    std::map<NLint, std::vector<NLsocket>> groups;
    NLint nextGroup = 0;
    NLaddress bindAddress{};
    std::vector<NLaddress> allLocal;
    std::atomic<bool> blockingIo{false};
    std::atomic<bool> socketStats{false};
    std::atomic<NLint> frameTimeoutMs{10000};
    std::atomic<NLint> connectTimeoutMs{10000};
};

// Bytes before every packet on a packet socket: 'N', 'L', the length's high and low byte.
constexpr std::size_t kFrameHeaderSize = 4;
// Framed bytes a slow peer may leave waiting; a write of the packet that would pass it takes
// nothing and gives 0.
constexpr std::size_t kMaxPendingOutput = 256 * 1024;
// A frame's mark in a socket's trail: written counted. Every frame's size fits below it.
constexpr uint16_t kCountedFrame = 0x8000;
static_assert(kFrameHeaderSize + NL_MAX_PACKET_LENGTH < kCountedFrame, "a frame's size fits its trail entry");
// Writes between two trims of a socket's trail.
constexpr unsigned kTrailTrimPeriod = 1024;
// A packet socket's inbox: two of the largest frames, so one read from the kernel takes many
// small ones at once.
constexpr std::size_t kInboxSize = 2 * (kFrameHeaderSize + NL_MAX_PACKET_LENGTH);

// How every connection finds a vanished peer: keep-alive probes after 20 s without a byte,
// every 5 s, 4 of them; and no sent byte waits more than 40 s for its acknowledgement. A dead
// peer's connection breaks within about 40 s, whether or not anything is sent to it.
constexpr int kKeepAliveIdleSeconds = 20;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 4;
constexpr unsigned int kUnacknowledgedLimitMs = 40000;

// The library's state. It is never destroyed, so a thread still inside the layer while the
// program exits (exit handlers, static clean-ups) never finds it gone.
LibraryState& State();

// The calling thread's last error; NL_SYSTEM_ERROR also keeps errno for nlGetSystemError.
void SetError(NLenum error);
// The socket under that number, or null with NL_INVALID_SOCKET.
std::shared_ptr<Socket> FindSocket(NLsocket socket);
// Enters a socket into the table; NL_INVALID (NL_NO_NETWORK) when the library is not running.
NLsocket AddSocket(const std::shared_ptr<Socket>& socket);
// Hands kernel-refused framed bytes on as far as the kernel takes them now (a blocking socket
// waits until all are out). False when the connection broke.
bool FlushPendingOutput(Socket& socket);
// Whether a read of this packet socket would hand something over without the kernel: a whole
// frame in its inbox, or one the reader must reject.
bool HasWaitingFrame(Socket& socket);
// When the frame a packet socket's inbox holds the start of runs out of time; false when it
// holds none.
bool OpenFrameDeadline(Socket& socket, std::chrono::steady_clock::time_point* deadline);
// This machine's IPv4 interface addresses, non-loopback ones first, ports 0.
std::vector<NLaddress> InterfaceAddresses();

}  // namespace hawknl
