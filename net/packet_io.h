// Moving packets over a session socket: the write loop every sender uses and the checked read.
#pragma once

#include "net/net_packet.h"
#include "platform/hawknl/nl.h"

enum class WriteOutcome {
    kSent,    // every byte went out (or waits in the connection's bounded buffer)
    kNoRoom,  // the connection already holds as much unsent as it may: nothing was sent
    kFailed,  // the connection is gone, or the packet is malformed
};

// Writes the packet's n + 20 bytes (tag rewritten first), continuing after a partial write;
// a write that takes nothing is tried once more for the same rest and the loop ends. A packet
// whose n is out of range is not sent.
WriteOutcome TryWritePacket(NLsocket socket, NetPacket& packet);
// The same, true only when sent.
bool WritePacket(NLsocket socket, NetPacket& packet);

// Reads one packet into `packet`. True only for a packet to take (see
// NetPacket::AcceptReceived); `readResult` receives nlRead's result.
bool ReadPacket(NLsocket socket, NetPacket& packet, NLint* readResult);

// Read failures that mean a connection is gone for good: its end, a break, a frame out of step.
bool ConnectionEnded(NLenum error);
// Whether the peer's kernel has acknowledged everything written (the end of sending too), or the
// connection can no longer tell.
bool PeerTookAll(NLsocket socket);
