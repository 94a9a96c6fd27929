// Our networking layer with the HawkNL 1.7 calling interface that the engine's sessions and
// downloads use: TCP on IPv4 over POSIX sockets. NL_RELIABLE is a plain byte stream;
// NL_RELIABLE_PACKETS frames every nlWrite as the marker bytes 'N', 'L', a 16-bit big-endian
// length and the packet, so that the peer gets it back as one nlRead. That is HawkNL's own
// wire format, so programs built on the real library and ours can talk to each other.
// Every call is safe from any thread; the last error is kept per thread.
#pragma once

#include <cstdint>

typedef unsigned char NLboolean;
typedef unsigned char NLubyte;
typedef char NLchar;
typedef char NLbyte;
typedef uint16_t NLushort;
typedef int32_t NLint;
typedef uint32_t NLuint;
typedef uint32_t NLenum;
typedef void NLvoid;
typedef NLint NLsocket;

constexpr NLboolean NL_FALSE = 0;
constexpr NLboolean NL_TRUE = 1;
constexpr NLint NL_INVALID = -1;

// The longest packet one nlWrite may send on a NL_RELIABLE_PACKETS socket; a frame that
// announces more breaks the connection.
constexpr NLint NL_MAX_PACKET_LENGTH = 16384;
// Sockets one poll group may hold, and groups the library keeps at a time.
constexpr NLint NL_MAX_GROUP_SOCKETS = 128;
constexpr NLint NL_MAX_GROUPS = 128;
// Callers already gone that one nlAcceptConnection closes and passes over at most.
constexpr NLint NL_MAX_ACCEPT_SKIPS = 64;
// Bytes nlAddrToString may write, terminator included ("255.255.255.255:65535").
constexpr NLint NL_ADDRESS_STRING_LENGTH = 32;

enum : NLenum {
    // Network drivers.
    NL_IP = 0x0003,
    // Connection types.
    NL_RELIABLE = 0x0010,
    NL_UNRELIABLE = 0x0011,
    NL_RELIABLE_PACKETS = 0x0012,
    // Switches for nlEnable / nlDisable.
    NL_BLOCKING_IO = 0x0020,
    NL_SOCKET_STATS = 0x0021,
    // Poll kinds.
    NL_READ_STATUS = 0x0030,
};

// Error codes of nlGetError.
enum : NLenum {
    NL_NO_ERROR = 0,
    NL_NO_NETWORK = 0x0101,
    NL_OUT_OF_MEMORY,
    NL_INVALID_ENUM,
    NL_INVALID_SOCKET,
    NL_INVALID_PORT,
    NL_INVALID_TYPE,
    NL_SYSTEM_ERROR,
    NL_SOCK_DISCONNECT,
    NL_NOT_LISTEN,
    NL_CON_REFUSED,
    NL_NO_PENDING,
    NL_BAD_ADDR,
    NL_MESSAGE_END,
    NL_NULL_POINTER,
    NL_INVALID_GROUP,
    NL_OUT_OF_GROUPS,
    NL_OUT_OF_GROUP_SOCKETS,
    NL_BUFFER_SIZE,
    NL_PACKET_SIZE,
    NL_WRONG_TYPE,
    NL_CON_PENDING,
    NL_SELECT_NET_ERROR,
    NL_TIMED_OUT,
    NL_MUTEX_RECURSION,
    NL_MUTEX_OWNER,
    NL_SOCKET_NOT_FOUND_IN_GROUP,
    // A packet stream whose next frame does not start with the marker: out of step for good.
    NL_PACKET_SYNC,
};

// An IPv4 address with its port. Filled by the address calls; `valid` is NL_FALSE after a
// failed lookup.
struct NLaddress {
    NLuint host = 0;       // network byte order
    NLushort port = 0;     // host byte order
    NLboolean valid = NL_FALSE;
};

// Library life: counted. Every nlInit adds a use, every nlShutdown removes one; only the last
// nlShutdown closes every socket, forgets every group and the selected network.
NLboolean nlInit();
void nlShutdown();
// Selects the IP driver. Fails (NL_SELECT_NET_ERROR), changing nothing, when it is already
// selected, and fails before nlInit.
NLboolean nlSelectNetwork(NLenum network);
// NL_BLOCKING_IO: sockets opened afterwards block in connect, read and write. Accepted
// connections take the mode of their listening socket. NL_SOCKET_STATS is accepted and kept.
NLboolean nlEnable(NLenum name);
NLboolean nlDisable(NLenum name);
NLboolean nlGetBoolean(NLenum name);
// The last error of the calling thread.
NLenum nlGetError();
// The system's errno behind the calling thread's last NL_SYSTEM_ERROR.
NLint nlGetSystemError();

// Opens a TCP socket bound to the local address (see nlSetLocalAddr) and port (0 = any).
NLsocket nlOpen(NLushort port, NLenum type);
NLboolean nlListen(NLsocket socket);
// A new connection from the listening socket's queue, or NL_INVALID with NL_NO_PENDING when
// nobody waits (non-blocking), NL_NOT_LISTEN on a socket that does not listen, or
// NL_SYSTEM_ERROR. Callers that already left again (closed or reset before sending a byte)
// are closed and passed over, at most NL_MAX_ACCEPT_SKIPS of them per call; past that the call
// gives NL_NO_PENDING, so one call's work stays bounded under a connect flood.
NLsocket nlAcceptConnection(NLsocket socket);
// Connects and returns once the connection stands, blocking or not waiting at most the connect
// time (see nlSetConnectTimeout); NL_CON_REFUSED, NL_TIMED_OUT or NL_SYSTEM_ERROR on failure.
// Every connection breaks within about 40 s once its peer has vanished (keep-alive probes and a
// bound on unacknowledged data), and a read then reports NL_SOCK_DISCONNECT.
NLboolean nlConnect(NLsocket socket, const NLaddress* address);
NLboolean nlClose(NLsocket socket);
// Ours, beyond HawkNL: closes a connection with a reset, dropping what is unsent, so that no end
// stays open behind data its peer never read.
NLboolean nlCloseReset(NLsocket socket);
// Reads: on a packet socket at most one whole packet (its length; an empty packet reads as
// 0), on a stream socket what has come. 0: nothing complete yet (non-blocking). -1 and the
// error: NL_MESSAGE_END when the peer closed, NL_SOCK_DISCONNECT when the connection broke or
// a frame announced more than NL_MAX_PACKET_LENGTH, NL_PACKET_SYNC when a frame did not start
// with the marker, NL_BUFFER_SIZE when a packet was longer than the buffer (that packet is
// skipped). After NL_SOCK_DISCONNECT or NL_PACKET_SYNC the connection is shut and every later
// read reports the same. A frame begun and not finished within the frame time (see
// nlSetFrameTimeout) breaks the connection too; a poll group counts such a socket as readable.
NLint nlRead(NLsocket socket, NLvoid* buffer, NLint nbytes);
// Writes: on a packet socket the whole packet or nothing; on a stream socket as much as goes
// (all of it when blocking). A packet socket keeps at most 256 KiB that the peer has not taken
// yet: a packet that would pass that is not taken and the write gives 0 (nothing sent, the
// connection as it was; a later write may find room). -1 when the connection is gone.
NLint nlWrite(NLsocket socket, const NLvoid* buffer, NLint nbytes);

// Poll groups.
NLint nlGroupCreate();
NLboolean nlGroupDestroy(NLint group);
NLboolean nlGroupAddSocket(NLint group, NLsocket socket);
NLboolean nlGroupDeleteSocket(NLint group, NLsocket socket);
// Writes up to `number` sockets of the group that have something to read (or have closed)
// into `sockets` and returns how many; timeout in milliseconds, 0 = no wait, -1 = forever.
NLint nlPollGroup(NLint group, NLenum name, NLsocket* sockets, NLint number, NLint timeout);

// Ours, beyond HawkNL: waits until a socket of one of the `count` groups has what nlPollGroup
// reports (something to read, a caller on a listening socket, a frame past its time), a packet
// socket holding unsent bytes can take more of them, the descriptor `wake` (-1: none) is
// readable, or `timeout` milliseconds have passed (-1: no limit). Unsent bytes move on first,
// as in nlPollGroup. 1 when something is ready, 0 when the time ran out, NL_INVALID on failure.
NLint nlGroupsWait(const NLint* groups, NLint count, NLint wake, NLint timeout);
// Ours too: the framed bytes a packet socket holds that the kernel has not taken yet (0 on a
// stream socket); NL_INVALID when there is no such socket.
NLint nlUnsentBytes(NLsocket socket);
// Ours too: for a connection about to be closed: its receive buffer is brought to its least,
// so that the peer can send next to nothing more, and the bytes that have come and not been
// read yet are given: those its kernel holds and those the layer took and has not handed out
// (all of them can then be read, and counted, before the close). NL_INVALID when there is no
// such socket.
NLint nlStopIntake(NLsocket socket);
// Ours too: nlWrite that counts the packet among those nlUntakenCounted reports.
NLint nlWriteCounted(NLsocket socket, const NLvoid* buffer, NLint nbytes);
// Ours too: how many packets written counted the peer has not taken whole yet (its kernel has
// not acknowledged them, or they wait here): what a reset or a close now would lose of them.
// 0 on a stream socket; NL_INVALID when there is no such socket.
NLint nlUntakenCounted(NLsocket socket);
// Ours too: ends the sending side of a connection once everything written has gone to the
// kernel, so the peer reads its end after the last packet; reading goes on. Hands the unsent
// bytes on as far as the kernel takes them now: 1 when the sending side is ended, 0 while bytes
// still wait (call again when there is room: nlGroupsWait watches for it), NL_INVALID when the
// connection is gone. Writes after the end fail.
NLint nlEndSending(NLsocket socket);

// Addresses. nlGetAddrFromName takes a dotted address or a host name, with an optional
// ":port".
NLboolean nlGetAddrFromName(const NLchar* name, NLaddress* address);
// The address a socket is bound to; a socket bound to every interface reports this
// machine's first non-loopback address (127.0.0.1 when there is none).
NLboolean nlGetLocalAddr(NLsocket socket, NLaddress* address);
// Every IPv4 address of this machine's interfaces, loopback last, ports 0. The array stays
// valid until the next call on any thread.
NLaddress* nlGetAllLocalAddr(NLint* count);
// The address as "a.b.c.d", followed by ":port" when the port is not 0, into `string`
// (at least NL_ADDRESS_STRING_LENGTH bytes). Returns `string`.
NLchar* nlAddrToString(const NLaddress* address, NLchar* string);
NLboolean nlSetAddrPort(NLaddress* address, NLushort port);
NLushort nlGetPortFromAddr(const NLaddress* address);
// The address later nlOpen calls bind to (port ignored); every interface until it is set.
// Kept across nlShutdown.
NLboolean nlSetLocalAddr(const NLaddress* address);
// The address of the other end of a connection.
NLboolean nlGetRemoteAddr(NLsocket socket, NLaddress* address);
// Ours, beyond HawkNL: how long a packet socket may hold the start of a frame without its end,
// in milliseconds (at least 1); 10,000 until set. Kept across nlShutdown.
void nlSetFrameTimeout(NLint milliseconds);
// Ours too: what a connection's peer has taken, from the kernel's record. `edge` is the right
// edge of the window the peer advertises (bytes it acknowledged plus its window): it moves as
// the peer's program reads, and also while the peer's kernel still grows its buffer for it;
// `waiting` is what has not reached the peer yet (unacknowledged, unsent, or held here).
struct NLintake {
    uint64_t acknowledged = 0;
    uint64_t edge = 0;
    uint64_t waiting = 0;
};
NLboolean nlGetIntake(NLsocket socket, NLintake* intake);
// Ours too: how long nlConnect waits for a connection to stand, in milliseconds (at least 1);
// 10,000 until set. Kept across nlShutdown.
void nlSetConnectTimeout(NLint milliseconds);
