// Session commands on the main thread: reset, host, join, local players, messages, requests.
// They touch the record's lists only under the session mutex and never hold it while they
// sleep or write to a socket.
#include "net/session_commands.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "net/member_routing.h"
#include "net/network_thread.h"
#include "net/packet_io.h"
#include "platform/host/integer_convert.h"
#include "runtime/lib/last_sender.h"

namespace {

constexpr int kReplyPolls = 250;
// The longest player name a record holds.
constexpr std::size_t kMaxNameLength = kPlayerNameSize - 1;

int32_t NumberFromText(const BasicString& text) { return ToInt32(text.ToNumber()); }

// Restarts the network library with the IP driver, as hosting, joining and the address query do.
void RestartNetworkLibrary() {
    nlShutdown();
    if (nlInit()) nlSelectNetwork(NL_IP);
}

void CloseSocket(std::atomic<NLsocket>& socket) {
    if (socket != NL_INVALID) nlClose(socket);
    socket = NL_INVALID;
}

// Appends a local player for the network thread to register.
std::list<NetPlayer>::iterator AddPlayer(NetworkSession& session, const char* name, bool nameEmpty) {
    SessionLock lock(session);
    NetPlayer added;
    added.nameEmpty = nameEmpty ? 1 : 0;
    std::strncpy(added.name, name, kMaxNameLength);
    session.localPlayers.push_back(added);
    return std::prev(session.localPlayers.end());
}

// Waits for the id the host gives an added player: 250 polls, fewer when the host refuses it or
// the session has ended; then the player is marked given up (the thread drops it) and -1 is the
// result.
int32_t AwaitId(NetworkSession& session, std::list<NetPlayer>::iterator player) {
    for (int poll = 0; poll < kReplyPolls; ++poll) {
        {
            SessionLock lock(session);
            if (player->id >= 0) return player->id;
            if (player->id == kIdRefused || !session.running) break;  // no use waiting
        }
        SleepNanoseconds(session.replyPollSleepNs);
    }
    SessionLock lock(session);
    if (player->id >= 0) return player->id;
    if (session.running) {
        player->id = kIdGivenUp;  // the thread drops it on its next pass
        WakeNetworkThread(session);
    } else {
        session.localPlayers.erase(player);  // no thread will: nothing stays behind
    }
    return -1;
}

int32_t AddPlayerAndAwaitId(NetworkSession& session, const char* name, bool nameEmpty) {
    const auto player = AddPlayer(session, name, nameEmpty);
    WakeNetworkThread(session);  // it registers the player
    return AwaitId(session, player);
}

// Writes one of the program's own packets on its connection to the host. When that connection
// already holds its bound of unsent bytes (the program sends faster than the host takes them),
// the send waits for room as a request waits for its reply, then gives up: false, nothing of
// the packet sent, and the session goes on as before.
// What the kernel did not take yet is handed on by the network thread as room comes, so it is
// woken to watch for that room.
bool SendOwnPacket(NetworkSession& session, NetPacket& packet) {
    for (int poll = 0;; ++poll) {
        const WriteOutcome outcome = TryWritePacket(session.peerSocket, packet);
        if (outcome == WriteOutcome::kNoRoom || nlUnsentBytes(session.peerSocket) > 0) WakeNetworkThread(session);
        if (outcome != WriteOutcome::kNoRoom) return outcome == WriteOutcome::kSent;
        if (poll == kReplyPolls) return false;
        SleepNanoseconds(session.replyPollSleepNs);
    }
}

// Polls the reply queue for the answer to `request` (same kind, for this machine's requester)
// and copies it over the request: 250 polls, fewer when the session has ended.
bool AwaitReply(NetworkSession& session, NetPacket& request) {
    for (int poll = 0; poll < kReplyPolls; ++poll) {
        {
            SessionLock lock(session);
            // A late reply to an earlier request that timed out is not this request's answer.
            while (!session.replies.empty()) {
                const NetPacket& reply = session.replies.front().packet;
                if (reply.Kind() == request.Kind() && reply.A() == session.localPlayerId) {
                    request = reply;
                    session.replies.pop_front();
                    return true;
                }
                session.replies.pop_front();
            }
            if (!session.running) return false;
        }
        SleepNanoseconds(session.replyPollSleepNs);
    }
    return false;
}

NetPacket Request(uint8_t kind) {
    NetPacket packet;
    packet.SetKind(kind);
    return packet;
}

}  // namespace

uint16_t SessionPortFromText(const BasicString& text) {
    const double value = text.ToNumber();
    if (!(value > 0.0)) return kDefaultSessionPort;
    return static_cast<uint16_t>(static_cast<uint32_t>(ToInt32(value)) & 0xFFFFu);
}

void ResetSession(NetworkSession& session) {
    StopNetworkThread(session);
    CloseSocket(session.listenSocket);
    CloseSocket(session.peerSocket);
    session.localPlayers.clear();
    session.hostPlayers.clear();
    session.pendingRegistrations.clear();
    session.networkType = NL_IP;
    session.connectionType = NL_RELIABLE_PACKETS;
    session.nextPlayerId = 101;
    session.localPlayerId = -1;
    session.ownAddress = NLaddress{};
}

bool SendAndAwaitReply(NetworkSession& session, NetPacket& packet) {
    if (session.localPlayerId < 0) {
        session.localPlayerId = AddPlayerAndAwaitId(session, "", true);
        if (session.localPlayerId < 0) return false;
    }
    packet.SetB(session.localPlayerId);
    packet.SetA(0);
    {
        SessionLock lock(session);
        session.replies.clear();
        session.awaitingReply = 1;
    }
    const bool answered = SendOwnPacket(session, packet) && AwaitReply(session, packet);
    SessionLock lock(session);
    session.awaitingReply = 0;
    session.replies.clear();
    return answered;
}

double HostSession(NetworkSession& session, const BasicString& portText) {
    return HostSessionOnPort(session, SessionPortFromText(portText));
}

double HostSessionOnPort(NetworkSession& session, uint16_t port) {
    ResetSession(session);
    RestartNetworkLibrary();
    session.listenSocket = nlOpen(port, NL_RELIABLE_PACKETS);
    if (session.listenSocket == NL_INVALID) return 0.0;
    NLaddress listening;
    if (!nlListen(session.listenSocket) || !nlGetLocalAddr(session.listenSocket, &listening)) {
        CloseSocket(session.listenSocket);
        return 0.0;
    }
    session.peerSocket = nlOpen(0, NL_RELIABLE_PACKETS);
    if (session.peerSocket == NL_INVALID) return 0.0;
    // The host is a member of its own session: it connects to its own listening socket. The
    // local end of that connection is what tells the host's thread which accepted connection
    // is its own; a host that cannot read it does not host.
    NLaddress self;
    if (!nlGetLocalAddr(session.peerSocket, &self) || !nlSetAddrPort(&self, listening.port) ||
        !nlConnect(session.peerSocket, &self) || !nlGetLocalAddr(session.peerSocket, &session.ownAddress)) {
        session.ownAddress = NLaddress{};
        CloseSocket(session.peerSocket);
        return 0.0;
    }
    session.hostFlag = 1;
    StartNetworkThread(session);
    return 1.0;
}

uint16_t SessionListenPort(const NetworkSession& session) {
    NLaddress listening;
    if (session.listenSocket == NL_INVALID || !nlGetLocalAddr(session.listenSocket, &listening)) return 0;
    return listening.port;
}

double JoinSession(NetworkSession& session, const BasicString& addressText, const BasicString& portText) {
    const uint16_t port = SessionPortFromText(portText);
    ResetSession(session);
    RestartNetworkLibrary();
    session.peerSocket = nlOpen(0, NL_RELIABLE_PACKETS);
    if (session.peerSocket == NL_INVALID) return 0.0;
    NLaddress host;
    const bool found = addressText.Length() == 0 ? nlGetLocalAddr(session.peerSocket, &host)
                                                 : nlGetAddrFromName(addressText.CStr(), &host);
    if (!found || !nlSetAddrPort(&host, port) || !nlConnect(session.peerSocket, &host)) {
        CloseSocket(session.peerSocket);
        return 0.0;
    }
    session.hostFlag = 0;
    // The requester's registration goes out right after the connect, before the thread starts:
    // a host crowded with callers that never speak hears at once that this one does.
    const auto requester = AddPlayer(session, "", true);
    MemberRouting(session).RegisterLocalPlayers();
    StartNetworkThread(session);
    session.localPlayerId = AwaitId(session, requester);
    NetPacket hello = Request(kPacketHello);
    if (session.localPlayerId >= 0 && SendAndAwaitReply(session, hello)) return 1.0;
    StopNetworkThread(session, SessionStop::kAtOnce);
    CloseSocket(session.listenSocket);
    CloseSocket(session.peerSocket);
    return 0.0;
}

BasicString AddLocalPlayer(NetworkSession& session, const BasicString& name) {
    return BasicString(static_cast<double>(AddPlayerAndAwaitId(session, name.CStr(), false)));
}

BasicString ReceiveMessage(NetworkSession& session, const BasicString& playerId) {
    const int32_t id = NumberFromText(playerId);
    QueuedText message;
    bool taken = false;
    {
        SessionLock lock(session);
        const auto player = std::find_if(session.localPlayers.begin(), session.localPlayers.end(),
                                         [id](const NetPlayer& p) { return p.id == id; });
        if (player != session.localPlayers.end() && !player->messages.empty()) {
            message = player->messages.TakeFront();
            taken = true;
        }
    }
    if (!taken) return BasicString();
    gLastSenderId = message.sender;
    return BasicString(message.text.c_str());
}

double RequestPlayerCount(NetworkSession& session) {
    NetPacket request = Request(kPacketPlayerCount);
    if (!SendAndAwaitReply(session, request) || request.Length() < 4) return 0.0;
    return static_cast<double>(request.PayloadNumber());
}

BasicString RequestPlayerId(NetworkSession& session, double index) {
    NetPacket request = Request(kPacketPlayerId);
    request.SetPayloadNumber(ToInt32(index));
    if (!SendAndAwaitReply(session, request) || request.Length() < 4) return BasicString("0");
    return BasicString(static_cast<double>(request.PayloadNumber()));
}

BasicString RequestPlayerName(NetworkSession& session, const BasicString& playerId) {
    NetPacket request = Request(kPacketPlayerName);
    request.SetPayloadNumber(NumberFromText(playerId));
    if (!SendAndAwaitReply(session, request)) return BasicString("NO_DATA");
    char name[512];
    std::strncpy(name, request.PayloadText(), sizeof name - 1);
    name[sizeof name - 1] = '\0';
    return BasicString(name);
}

double RemovePlayer(NetworkSession& session, const BasicString& playerId) {
    const int32_t id = NumberFromText(playerId);
    if (id < 0) return 1.0;
    NetPacket leave = Request(kPacketLeave);
    leave.SetB(id);
    SendOwnPacket(session, leave);
    return 1.0;
}

double SendTextMessage(NetworkSession& session, const BasicString& senderId, const BasicString& addresseeId,
                       const BasicString& message) {
    // The record holds 1024 bytes of text; a longer message is refused whole rather than cut.
    if (message.Length() > kNetMaxPayload) return 0.0;
    const int32_t addressee = NumberFromText(addresseeId);
    NetPacket text = Request(kPacketText);
    text.SetA(addressee == 0 ? -1 : addressee);
    text.SetB(NumberFromText(senderId));
    text.SetPayloadText(message.CStr(), message.Length());
    return SendOwnPacket(session, text) ? 1.0 : 0.0;
}

double HostSession(const BasicString& port) { return gSession ? HostSession(*gSession, port) : 0.0; }
double JoinSession(const BasicString& address, const BasicString& port) {
    return gSession ? JoinSession(*gSession, address, port) : 0.0;
}
BasicString AddLocalPlayer(const BasicString& name) {
    return gSession ? AddLocalPlayer(*gSession, name) : BasicString("-1");
}
BasicString ReceiveMessage(const BasicString& playerId) {
    return gSession ? ReceiveMessage(*gSession, playerId) : BasicString();
}
double RequestPlayerCount() { return gSession ? RequestPlayerCount(*gSession) : 0.0; }
BasicString RequestPlayerId(double index) { return gSession ? RequestPlayerId(*gSession, index) : BasicString("0"); }
BasicString RequestPlayerName(const BasicString& playerId) {
    return gSession ? RequestPlayerName(*gSession, playerId) : BasicString("NO_DATA");
}
double RemovePlayer(const BasicString& playerId) { return gSession ? RemovePlayer(*gSession, playerId) : 1.0; }
double SendTextMessage(const BasicString& senderId, const BasicString& addresseeId, const BasicString& message) {
    return gSession ? SendTextMessage(*gSession, senderId, addresseeId, message) : 0.0;
}
