// Moving packets over a session socket: the write loop every sender uses and the checked read.
#pragma once

#include "net/net_packet.h"
#include "platform/hawknl/nl.h"

// Writes the packet's n + 20 bytes (tag rewritten first), continuing after a partial write;
// a failed write is tried once more for the same rest and the loop ends. True when every byte
// went out. A packet whose n is out of range is not sent.
bool WritePacket(NLsocket socket, NetPacket& packet);

// Reads one packet into `packet`. True only for a packet to take (see
// NetPacket::AcceptReceived); `readResult` receives nlRead's result.
bool ReadPacket(NLsocket socket, NetPacket& packet, NLint* readResult);

// Read failures that mean a connection is gone for good: its end, a break, a frame out of step.
bool ConnectionEnded(NLenum error);
