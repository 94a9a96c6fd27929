// The language's multiplayer commands and the operations they share. Each command works on
// gSession (failing as its text says when there is none); the forms that take a record are
// the same commands on any record, which is how a host and a member share one test process.
// Numbers in texts are read with strtod and truncated to 32 bits; an empty text reads as 0.
#pragma once

#include <cstdint>

#include "net/network_session.h"
#include "runtime/string/basic_string.h"

constexpr uint16_t kDefaultSessionPort = 26000;

// The port a text names: its number truncated and taken modulo 65536 when above 0, else 26000.
uint16_t SessionPortFromText(const BasicString& text);

// Stops the thread once it has ended the session in order (what the program sent delivered, see
// kSessionEndLimit), closes both sockets, empties both player lists and the registration
// queue, and brings ids and types back to their idle values.
void ResetSession(NetworkSession& session);
// Sends a request (after registering the anonymous requesting player when needed) and waits
// for the host's reply of the same kind for this machine; true with the reply copied over
// `packet`.
bool SendAndAwaitReply(NetworkSession& session, NetPacket& packet);

double HostSession(NetworkSession& session, const BasicString& port);
// Hosting on a port number; 0 lets the system pick a free one (see SessionListenPort).
double HostSessionOnPort(NetworkSession& session, uint16_t port);
// The port a hosting record listens on; 0 when it does not host.
uint16_t SessionListenPort(const NetworkSession& session);
double JoinSession(NetworkSession& session, const BasicString& address, const BasicString& port);
BasicString AddLocalPlayer(NetworkSession& session, const BasicString& name);
// The oldest text waiting for a local player, taken from its queue; "" both for an empty text
// and when none waits, so a program that reads until "" stops at an empty text.
BasicString ReceiveMessage(NetworkSession& session, const BasicString& playerId);
double RequestPlayerCount(NetworkSession& session);
BasicString RequestPlayerId(NetworkSession& session, double index);
BasicString RequestPlayerName(NetworkSession& session, const BasicString& playerId);
double RemovePlayer(NetworkSession& session, const BasicString& playerId);
double SendTextMessage(NetworkSession& session, const BasicString& senderId, const BasicString& addresseeId,
                       const BasicString& message);

double HostSession(const BasicString& port);
double JoinSession(const BasicString& address, const BasicString& port);
BasicString AddLocalPlayer(const BasicString& name);
BasicString ReceiveMessage(const BasicString& playerId);
double RequestPlayerCount();
BasicString RequestPlayerId(double index);
BasicString RequestPlayerName(const BasicString& playerId);
double RemovePlayer(const BasicString& playerId);
double SendTextMessage(const BasicString& senderId, const BasicString& addresseeId, const BasicString& message);
