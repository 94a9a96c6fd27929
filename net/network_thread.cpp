// The network thread's passes. Packets from outside are checked before use: the tag, n against
// the bytes read, payload sizes per kind, and on the host the sender: a member may speak only
// for players it registered over the same connection, and only packets that arrive over this
// machine's own connection to the host count as the host's (ids, replies, delivered messages).
// Nothing a peer sends grows memory without bound: message and reply queues are capped, texts
// for the anonymous requester and replies nobody waits for are not kept, and the host keeps a
// limited number of players per connection.
#include "net/network_thread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "net/packet_io.h"

namespace {

// Packets taken, and frames read, from the host's connection in one pass, so a flood cannot
// hold the thread away from its stop check. Empty frames are cheap to read (the layer keeps what
// it took from the kernel), so many more of them may be drained in a pass.
constexpr int kMaxPeerPacketsPerPass = 1024;
constexpr int kMaxPeerReadsPerPass = 16384;
// In a run of reads that give no packet, how often to ask whether more is waiting.
constexpr int kEmptyReadsBetweenChecks = 64;
// Packets read from one member's connection in one pass.
constexpr int kMaxMemberPacketsPerPass = 16;

// Appends a packet to a capped queue, dropping the oldest when it is full.
void AppendBounded(NetQueue& queue, const NetQueueNode& node, std::size_t cap) {
    if (queue.size() >= cap) queue.pop_front();
    queue.push_back(node);
}

// Accept failures that pass once descriptors or memory are free again.
bool IsTransientSystemError(NLint error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

class ServerThread {
public:
    explicit ServerThread(NetworkSession& session) : s_(session) {}

    void Run();

private:
    // One pass over every socket; false when the session must end.
    bool RunPass();
    bool IsHost() const { return s_.listenSocket != NL_INVALID; }
    bool HostHasMore(bool beforeFirstRead);
    bool StopRequested();
    void RegisterLocalPlayers();
    void ReadFromHost();
    bool AcceptOneConnection();
    void ReadFromMembers();
    void ReadFromMember(NLsocket socket);
    void DropConnection(NLsocket socket);
    void DeliverMessages();
    void RouteAtHost();
    void RouteText(const NetPacket& packet);
    void AnswerRequest(const NetPacket& request, NLsocket source);
    void TakeHostAnswers();
    void SendUnwantedLeaves();
    NetPlayer* HostPlayer(int32_t id, NLsocket source);
    void Exit(bool orderly);

    NetworkSession& s_;
    NLint group_ = NL_INVALID;
    NLint peerGroup_ = NL_INVALID;  // the host's connection alone, to see whether more waits
    NetPacket work_;
    NetPacket read_;
    NLsocket ready_[kMaxHostConnections];
    std::vector<NLsocket> connections_;
    std::vector<int32_t> unwantedIds_;
};

bool ServerThread::StopRequested() {
    SessionLock lock(s_);
    return s_.stopRequest != 0;
}

// Step 2: players given up on leave; new players are registered with the host.
void ServerThread::RegisterLocalPlayers() {
    SessionLock lock(s_);
    for (auto it = s_.localPlayers.begin(); it != s_.localPlayers.end();) {
        if (it->id == -2) {
            it = s_.localPlayers.erase(it);
            continue;
        }
        if (it->id == -1) {
            work_ = NetPacket();
            work_.SetKind(kPacketRegister);
            EncodePlayerRecord(it->nameEmpty != 0, it->name, work_.Payload());
            work_.SetLength(kPlayerRecordSize);
            const uint64_t serial = s_.nextRegistration++;
            it->registration = serial;
            htMutexUnlock(&s_.mutex);
            const bool sent = WritePacket(s_.peerSocket, work_);
            htMutexLock(&s_.mutex);
            if (sent) s_.pendingRegistrations.push_back(serial);
            // The waiting command may have given up meanwhile; -2 must stay -2.
            if (it->id == -1) it->id = -3;
        }
        ++it;
    }
}

// Step 3: what the host's connection has for us, up to a pass's share. After a read that gives
// no packet (nothing there, an empty frame, one too short) reading goes on only while more
// waits, so a stream of empty frames is drained without holding the thread.
void ServerThread::ReadFromHost() {
    const NLsocket peer = s_.peerSocket;
    if (!HostHasMore(true)) return;
    int packets = 0;
    int emptyRun = 0;
    for (int reads = 0; reads < kMaxPeerReadsPerPass && packets < kMaxPeerPacketsPerPass; ++reads) {
        NLint n = 0;
        if (ReadPacket(peer, work_, &n)) {
            s_.incoming.push_back(NetQueueNode{work_, peer});
            ++packets;
            emptyRun = 0;
            continue;
        }
        if (n == NL_INVALID) return;
        if (emptyRun++ % kEmptyReadsBetweenChecks == 0 && !HostHasMore(false)) return;
    }
}

// Without a poll group (the library had none left) every pass reads once and stops at the
// first read that gives no packet.
bool ServerThread::HostHasMore(bool beforeFirstRead) {
    if (peerGroup_ == NL_INVALID) return beforeFirstRead;
    NLsocket ready[1];
    return nlPollGroup(peerGroup_, NL_READ_STATUS, ready, 1, 0) > 0;
}

// Step 4a. False when the listening socket failed and the session must end.
bool ServerThread::AcceptOneConnection() {
    const NLsocket socket = nlAcceptConnection(s_.listenSocket);
    if (socket == NL_INVALID) {
        const NLenum error = nlGetError();
        if (error == NL_SYSTEM_ERROR && IsTransientSystemError(nlGetSystemError())) return true;
        return error != NL_NOT_LISTEN && error != NL_SYSTEM_ERROR;
    }
    if (static_cast<int>(connections_.size()) >= kMaxHostConnections || !nlGroupAddSocket(group_, socket)) {
        nlClose(socket);
        return true;
    }
    connections_.push_back(socket);
    return true;
}

// Step 4b: from each member connection that has something, the packets that have come, up to
// a pass's share per connection so that every member is served in turn.
void ServerThread::ReadFromMembers() {
    NLint k = nlPollGroup(group_, NL_READ_STATUS, ready_, kMaxHostConnections, 0);
    if (k == NL_INVALID) {
        nlGetError();
        k = 0;
    }
    for (NLint i = 0; i < k; ++i) ReadFromMember(ready_[i]);
}

void ServerThread::ReadFromMember(NLsocket socket) {
    for (int taken = 0; taken < kMaxMemberPacketsPerPass; ++taken) {
        NLint n = 0;
        if (ReadPacket(socket, read_, &n)) {
            s_.incoming.push_back(NetQueueNode{read_, socket});
            continue;
        }
        if (n == NL_INVALID) {
            const NLenum error = nlGetError();
            if (error == NL_SOCK_DISCONNECT || error == NL_MESSAGE_END || error == NL_PACKET_SYNC) {
                DropConnection(socket);
            }
        }
        return;
    }
}

// A member's connection is gone: so is every player it registered.
void ServerThread::DropConnection(NLsocket socket) {
    nlGroupDeleteSocket(group_, socket);
    nlClose(socket);
    s_.hostPlayers.remove_if([socket](const NetPlayer& p) { return p.socket == socket; });
    connections_.erase(std::remove(connections_.begin(), connections_.end(), socket), connections_.end());
}

// Step 5 (mutex held): the host's text packets go to the local player they name. The anonymous
// requester reads no messages, so texts for it are dropped rather than kept.
void ServerThread::DeliverMessages() {
    const NLsocket peer = s_.peerSocket;
    for (auto it = s_.incoming.begin(); it != s_.incoming.end();) {
        const NetPacket& packet = it->packet;
        if (it->source != peer || packet.Kind() != kPacketText || packet.A() < 0) {
            ++it;
            continue;
        }
        const auto player = std::find_if(s_.localPlayers.begin(), s_.localPlayers.end(),
                                         [&](const NetPlayer& p) { return p.id == packet.A(); });
        if (player != s_.localPlayers.end()) {
            if (player->nameEmpty == 0) AppendBounded(player->messages, *it, kMaxQueuedMessages);
            it = s_.incoming.erase(it);
        } else {
            ++it;
        }
    }
}

NetPlayer* ServerThread::HostPlayer(int32_t id, NLsocket source) {
    for (NetPlayer& p : s_.hostPlayers) {
        if (p.id == id && p.socket == source) return &p;
    }
    return nullptr;
}

void ServerThread::RouteText(const NetPacket& packet) {
    if (packet.A() == -1) {
        for (const NetPlayer& p : s_.hostPlayers) {
            if (p.nameEmpty != 0 || p.hostFlag != 0 || p.id == packet.B()) continue;
            work_ = packet;
            work_.SetA(p.id);
            WritePacket(p.socket, work_);
        }
        return;
    }
    for (const NetPlayer& p : s_.hostPlayers) {
        if (p.id == packet.A()) {
            work_ = packet;
            WritePacket(p.socket, work_);
            return;
        }
    }
}

void ServerThread::AnswerRequest(const NetPacket& request, NLsocket source) {
    const NetPlayer* requester = HostPlayer(request.B(), source);
    if (!requester) return;
    work_ = NetPacket();
    work_.SetKind(request.Kind());
    work_.SetA(request.B());
    work_.SetB(0);
    switch (request.Kind()) {
        case kPacketPlayerCount:
            work_.SetPayloadNumber(static_cast<int32_t>(std::count_if(
                s_.hostPlayers.begin(), s_.hostPlayers.end(), [](const NetPlayer& p) { return p.nameEmpty == 0; })));
            break;
        case kPacketPlayerId: {
            if (request.Length() < 4) return;
            const int32_t index = std::max(request.PayloadNumber(), 0);
            int32_t found = 0;
            int32_t seen = 0;
            for (const NetPlayer& p : s_.hostPlayers) {
                if (p.nameEmpty != 0) continue;
                if (seen++ == index) {
                    found = p.id;
                    break;
                }
            }
            work_.SetPayloadNumber(found);
            break;
        }
        case kPacketPlayerName: {
            if (request.Length() < 4) return;
            const auto named = std::find_if(s_.hostPlayers.begin(), s_.hostPlayers.end(),
                                            [&](const NetPlayer& p) { return p.id == request.PayloadNumber(); });
            if (named == s_.hostPlayers.end() || named->name[0] == '\0') return;
            work_.SetPayloadText(named->name, static_cast<int32_t>(std::strlen(named->name)));
            break;
        }
        case kPacketHello:
            work_.SetPayloadNumber(1);
            break;
        default:
            return;
    }
    WritePacket(requester->socket, work_);
}

// Step 6: the server's part, for packets that came over member connections.
void ServerThread::RouteAtHost() {
    const NLsocket peer = s_.peerSocket;
    for (auto it = s_.incoming.begin(); it != s_.incoming.end();) {
        const NetPacket& packet = it->packet;
        const NLsocket source = it->source;
        if (source == peer) {
            ++it;
            continue;
        }
        const uint8_t kind = packet.Kind();
        if (kind == kPacketText) {
            if (HostPlayer(packet.B(), source)) RouteText(packet);
        } else if (packet.A() == 0 && kind == kPacketRegister) {
            const auto registered = std::count_if(s_.hostPlayers.begin(), s_.hostPlayers.end(),
                                                  [source](const NetPlayer& p) { return p.socket == source; });
            // A whole registration is always answered, a refused one with -1, so that a member
            // matches each answer to its own registration in order; a short one is junk.
            if (packet.Length() < kPlayerRecordSize) {
                it = s_.incoming.erase(it);
                continue;
            }
            work_ = NetPacket();
            work_.SetKind(kPacketIdAssigned);
            work_.SetA(-1);
            if (s_.nextPlayerId < INT32_MAX && registered < kMaxPlayersPerConnection) {
                NetPlayer player;
                player.socket = source;
                bool nameEmpty = false;
                DecodePlayerRecord(packet.Payload(), &nameEmpty, player.name);
                player.nameEmpty = nameEmpty ? 1 : 0;
                player.id = s_.nextPlayerId++;
                s_.hostPlayers.push_back(player);
                work_.SetA(player.id);
            }
            WritePacket(source, work_);
        } else if (packet.A() == 0 && kind == kPacketLeave) {
            const int32_t id = packet.B();
            s_.hostPlayers.remove_if([&](const NetPlayer& p) { return p.id == id && p.socket == source; });
        } else if (packet.A() == 0 && kind >= kPacketPlayerCount && kind <= kPacketHello) {
            AnswerRequest(packet, source);
        }
        // Whatever a member sent is handled here or not at all.
        it = s_.incoming.erase(it);
    }
}

// Step 7 (mutex held): ids and replies from the host.
void ServerThread::TakeHostAnswers() {
    const NLsocket peer = s_.peerSocket;
    for (auto it = s_.incoming.begin(); it != s_.incoming.end();) {
        const NetPacket& packet = it->packet;
        if (it->source != peer || packet.B() != 0) {
            ++it;
            continue;
        }
        if (packet.Kind() == kPacketIdAssigned && !s_.pendingRegistrations.empty()) {
            const uint64_t serial = s_.pendingRegistrations.front();
            s_.pendingRegistrations.pop_front();
            const auto player = std::find_if(s_.localPlayers.begin(), s_.localPlayers.end(),
                                             [&](const NetPlayer& p) { return p.registration == serial; });
            const bool waiting = player != s_.localPlayers.end() && player->id == -3;
            if (packet.A() < 0) {
                if (waiting) player->id = -4;  // refused by the host
            } else if (waiting) {
                player->id = packet.A();
            } else {
                // Its player gave up waiting: hand the id back so the host forgets the row.
                unwantedIds_.push_back(packet.A());
            }
        } else if (packet.Kind() > 99 && s_.awaitingReply) {
            AppendBounded(s_.replies, *it, kMaxQueuedReplies);
        }
        it = s_.incoming.erase(it);
    }
}

void ServerThread::SendUnwantedLeaves() {
    for (int32_t id : unwantedIds_) {
        work_ = NetPacket();
        work_.SetKind(kPacketLeave);
        work_.SetB(id);
        WritePacket(s_.peerSocket, work_);
    }
    unwantedIds_.clear();
}

void ServerThread::Exit(bool orderly) {
    for (NLsocket socket : connections_) nlClose(socket);
    connections_.clear();
    for (NLint group : {group_, peerGroup_}) {
        if (group != NL_INVALID) nlGroupDestroy(group);
    }
    s_.incoming.clear();
    SessionLock lock(s_);
    if (orderly) {
        for (std::atomic<NLsocket>* socket : {&s_.listenSocket, &s_.peerSocket}) {
            if (*socket != NL_INVALID) nlClose(*socket);
            *socket = NL_INVALID;
        }
    }
    s_.stopRequest = 1;
    s_.running = 0;
    // Nothing of the record may be touched after this: the stopper owns it from here.
}

void ServerThread::Run() {
    group_ = nlGroupCreate();
    peerGroup_ = nlGroupCreate();
    if (peerGroup_ != NL_INVALID && !nlGroupAddSocket(peerGroup_, s_.peerSocket)) {
        // Without the host's connection in it the group would never say more waits.
        nlGroupDestroy(peerGroup_);
        peerGroup_ = NL_INVALID;
    }
    {
        // The starter already cleared the stop request; clearing it again here would lose a
        // stop that came before this thread first ran.
        SessionLock lock(s_);
        s_.running = 1;
    }
    for (;;) {
        if (StopRequested()) break;
        try {
            if (!RunPass()) {
                Exit(true);
                return;
            }
        } catch (const std::bad_alloc&) {
            // Out of memory: what this pass read is lost, as for a dropped packet; the session
            // goes on and the next pass may find memory again.
            s_.incoming.clear();
        }
        SleepNanoseconds(10000);
    }
    Exit(false);
}

bool ServerThread::RunPass() {
    RegisterLocalPlayers();
    ReadFromHost();
    if (IsHost()) {
        if (!AcceptOneConnection()) return false;
        ReadFromMembers();
    }
    {
        // What the host sent this pass reaches the main thread all at once: its messages,
        // ids and replies. (Routing takes only the members' packets, so it may come after.)
        SessionLock lock(s_);
        DeliverMessages();
        TakeHostAnswers();
    }
    if (IsHost()) RouteAtHost();
    SendUnwantedLeaves();
    s_.incoming.clear();
    return true;
}

}  // namespace

void* NetworkThreadMain(void* session) {
    ServerThread(*static_cast<NetworkSession*>(session)).Run();
    return nullptr;
}

void StartNetworkThread(NetworkSession& session) {
    {
        SessionLock lock(session);
        session.running = 1;
        session.stopRequest = 0;
    }
    if (!htThreadCreate(NetworkThreadMain, &session, NL_FALSE)) {
        SessionLock lock(session);
        session.running = 0;
    }
}

void StopNetworkThread(NetworkSession& session) {
    {
        SessionLock lock(session);
        session.stopRequest = 1;
    }
    for (;;) {
        {
            SessionLock lock(session);
            if (!session.running) return;
        }
        SleepNanoseconds(50000);
    }
}
