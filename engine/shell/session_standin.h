// Stand-in for the network session record until networking lands: the start-up creates the
// idle record (next player id 101, no sockets, stop request set, not running) and the shutdown
// closes it. Networking replaces this file with the real record, its thread and its packets.
#pragma once

#include <cstdint>

struct NetworkSession {
    int32_t nextPlayerId = 101;
    int32_t localPlayerId = -1;
    int32_t listenSocket = -1;
    int32_t peerSocket = -1;
    uint8_t stopRequest = 1;
    uint8_t running = 0;
};

extern NetworkSession* gSession;

// The start-up's idle session record.
NetworkSession* CreateIdleSession();
// The shutdown's part: leave packets, stop the thread, close the sockets, free the record.
// Does nothing when there is no session.
void CloseNetworkSession();
