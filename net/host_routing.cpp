// The host's side of every pass. Packets from members are checked before use: the tag, n
// against the bytes read, payload sizes per kind, and the sender: a member may speak only for
// players it registered over the same connection. A packet from a connection that is gone is
// not served: no row outlives its connection.
#include "net/host_routing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "net/packet_io.h"

namespace {

// Packets read from one member's connection in one pass.
constexpr int kMaxMemberPacketsPerPass = 16;
// Copies (packets written, or handed to the host's own players) one connection's turn may
// cause, and all turns of a pass together (the last turn may pass it by its own share).
constexpr long kCopiesPerTurn = 64;
constexpr long kCopiesPerPass = 1024;

// Accept failures that pass once descriptors or memory are free again.
bool IsTransientSystemError(NLint error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

}  // namespace

HostRouting::HostRouting(NetworkSession& session, MemberRouting& own)
    : s_(session), players_(session.hostPlayers), ownSide_(own) {
    group_ = nlGroupCreate();
}

HostRouting::~HostRouting() {
    for (const auto& connection : connections_) nlClose(connection.first);
    if (group_ != NL_INVALID) nlGroupDestroy(group_);
}

bool HostRouting::AcceptWaiting() {
    for (int taken = 0; taken < kMaxAcceptsPerPass; ++taken) {
        const NLsocket socket = nlAcceptConnection(s_.listenSocket);
        if (socket == NL_INVALID) {
            const NLenum error = nlGetError();
            if (error == NL_SYSTEM_ERROR && IsTransientSystemError(nlGetSystemError())) return true;
            return error != NL_NOT_LISTEN && error != NL_SYSTEM_ERROR;
        }
        Admit(socket);
    }
    return true;
}

// Only the host's own connection has the peer socket's local address and port as its far end:
// TCP keeps that pair unique while the peer socket is open.
void HostRouting::Admit(NLsocket socket) {
    NLaddress remote;
    if (!nlGetRemoteAddr(socket, &remote)) {
        nlClose(socket);  // gone already
        return;
    }
    const NLaddress& ownAddress = s_.ownAddress;
    const bool own = ownAwaited_ && ownAddress.valid && remote.host == ownAddress.host && remote.port == ownAddress.port;
    if (!MakeRoom(remote.host, own) || !nlGroupAddSocket(group_, socket)) {
        nlClose(socket);
        return;
    }
    if (own) {
        ownAwaited_ = false;
        ownDirect_ = socket;
    }
    connections_.emplace(socket, Connection{nextSerial_++, Clock::now(), remote.host, own});
}

// Whether a newcomer from `newcomer` gets a place, closing the oldest connection without a
// player when the table is full; false when the newcomer is to be closed instead. A connection
// with a player is never closed for it.
bool HostRouting::MakeRoom(NLuint newcomer, bool own) {
    if (own) return true;  // its place was kept
    int sameAddress = 0;
    NLsocket oldestPlayerless = NL_INVALID;
    uint64_t oldestSerial = UINT64_MAX;
    for (const auto& connection : connections_) {
        const Connection& c = connection.second;
        if (c.own) continue;
        if (c.address == newcomer) ++sameAddress;
        if (c.serial < oldestSerial && players_.CountOn(connection.first) == 0) {
            oldestPlayerless = connection.first;
            oldestSerial = c.serial;
        }
    }
    if (sameAddress >= kMaxConnectionsPerAddress) return false;
    // Until the host's own connection comes, one place waits for it.
    const bool keepOwnPlace = ownAwaited_ && s_.ownAddress.valid;
    if (static_cast<int>(connections_.size()) < kMaxHostConnections - (keepOwnPlace ? 1 : 0)) return true;
    if (oldestPlayerless == NL_INVALID) return false;
    Drop(oldestPlayerless);
    return true;
}

void HostRouting::CloseIdleConnections() {
    const Clock::time_point limit = Clock::now() - std::chrono::milliseconds(s_.playerlessConnectionMs);
    std::vector<NLsocket> idle;
    for (const auto& connection : connections_) {
        if (!connection.second.own && connection.second.playerlessSince < limit &&
            players_.CountOn(connection.first) == 0) {
            idle.push_back(connection.first);
        }
    }
    for (NLsocket socket : idle) Drop(socket);
}

void HostRouting::ServeMembers() {
    NLint k = nlPollGroup(group_, NL_READ_STATUS, ready_, kMaxHostConnections, 0);
    if (k == NL_INVALID) {
        nlGetError();
        k = 0;
    }
    for (NLint i = 0; i < k; ++i) {
        if (ready_[i] == ownDirect_) ServeTurn(ready_[i], LONG_MAX);
    }
    ownSide_.FlushFromHost();
    ServeInTurn(k);
    ownSide_.FlushFromHost();
}

// The connections other than the host's own that have packets waiting or a broadcast to go on
// with, in accept order from where the last pass stopped, until the pass has caused its bound
// of copies.
void HostRouting::ServeInTurn(NLint ready) {
    std::vector<std::pair<uint64_t, NLsocket>> turn;
    const auto add = [&](NLsocket socket) {
        const auto found = connections_.find(socket);
        if (found != connections_.end() && socket != ownDirect_) turn.emplace_back(found->second.serial, socket);
    };
    for (NLint i = 0; i < ready; ++i) {
        if (fanOuts_.count(ready_[i]) == 0) add(ready_[i]);
    }
    for (const auto& fanOut : fanOuts_) add(fanOut.first);
    std::sort(turn.begin(), turn.end());
    const auto first = std::lower_bound(turn.begin(), turn.end(), std::make_pair(resumeSerial_, NLsocket{NL_INVALID}));
    std::rotate(turn.begin(), first, turn.end());
    const long start = copies_;
    resumeSerial_ = 0;
    for (const auto& next : turn) {
        if (copies_ - start >= kCopiesPerPass) {
            resumeSerial_ = next.first;
            return;
        }
        // An earlier one's packets may have dropped it.
        if (connections_.count(next.second) != 0) ServeTurn(next.second, kCopiesPerTurn);
    }
}

// One connection's turn: its broadcast under way goes on, then its packets are read and served,
// until they have caused `share` copies or kMaxMemberPacketsPerPass packets were read.
void HostRouting::ServeTurn(NLsocket socket, long share) {
    const long start = copies_;
    if (fanOuts_.count(socket) != 0) {
        const bool done = ContinueFanOut(socket, share);
        DropFailed();
        if (!done) return;
    }
    for (int taken = 0; taken < kMaxMemberPacketsPerPass && copies_ - start < share; ++taken) {
        if (connections_.count(socket) == 0 || fanOuts_.count(socket) != 0) return;
        NLint n = 0;
        if (!ReadPacket(socket, read_, &n)) {
            if (n == NL_INVALID && ConnectionEnded(nlGetError())) Drop(socket);
            return;
        }
        s_.incoming.push_back(NetQueueNode{read_, socket, NL_INVALID});
        fanOutLimit_ = share - (copies_ - start);
        Route();
    }
}

// Forwards a broadcast of `source` to the named rows left, at most `limit` copies; true when
// every row has had it.
bool HostRouting::ContinueFanOut(NLsocket source, long limit) {
    FanOut& fanOut = fanOuts_.at(source);
    const std::vector<HostPlayerTable::Named>& named = players_.NamedRows();
    auto row = std::lower_bound(named.begin(), named.end(), fanOut.nextId,
                                [](const HostPlayerTable::Named& r, int32_t id) { return r.id < id; });
    for (long sent = 0; row != named.end(); ++row) {
        if (row->id == fanOut.packet.B()) continue;
        if (sent++ == limit) {
            fanOut.nextId = row->id;
            return false;
        }
        work_ = fanOut.packet;
        work_.SetA(row->id);
        Send(row->socket, source);
    }
    fanOuts_.erase(source);
    return true;
}

// A member's connection is gone: so is every player it registered, and whatever it sent that
// is still waiting to be served.
void HostRouting::Drop(NLsocket socket) {
    nlGroupDeleteSocket(group_, socket);
    nlClose(socket);
    players_.RemoveConnection(socket);
    connections_.erase(socket);
    fanOuts_.erase(socket);
    if (socket == ownDirect_) ownDirect_ = NL_INVALID;
}

// Serves every packet of the incoming queue and empties it.
void HostRouting::Route() {
    for (const NetQueueNode& node : s_.incoming) {
        if (connections_.count(node.source) == 0) continue;
        RoutePacket(node.packet, node.source);
        DropFailed();
    }
    s_.incoming.clear();
}

// Writes the working packet; a connection the write finds closed, or holding its bound of
// packets untaken, is dropped once the packet at hand is served, so no packet is ever skipped on
// a connection that stays. The host's own players take it
// without a write.
void HostRouting::Send(NLsocket socket, NLsocket from) {
    ++copies_;
    if (socket != NL_INVALID && socket == ownDirect_) {
        ownSide_.TakeFromHost(work_, from);
    } else if (!WritePacket(socket, work_)) {
        failed_.push_back(socket);
    }
}

void HostRouting::DropFailed() {
    for (NLsocket socket : failed_) {
        if (connections_.count(socket) != 0) Drop(socket);
    }
    failed_.clear();
}

void HostRouting::RoutePacket(const NetPacket& packet, NLsocket source) {
    const uint8_t kind = packet.Kind();
    if (kind == kPacketText) {
        if (players_.FindOn(packet.B(), source)) RouteText(packet, source);
        return;
    }
    // Other kinds only as requests (A = 0); whatever else a member sent is dropped here.
    if (packet.A() != 0) return;
    if (kind == kPacketRegister) {
        Register(packet, source);
    } else if (kind == kPacketLeave) {
        Leave(packet, source);
    } else if (kind >= kPacketPlayerCount && kind <= kPacketHello) {
        AnswerRequest(packet, source);
    }
}

void HostRouting::RouteText(const NetPacket& packet, NLsocket source) {
    if (packet.A() == -1) {
        fanOuts_[source] = FanOut{packet, INT32_MIN};
        ContinueFanOut(source, fanOutLimit_);
        return;
    }
    if (const NetPlayer* addressee = players_.Find(packet.A())) {
        work_ = packet;
        Send(addressee->socket, source);
    }
}

// A whole registration is always answered, a refused one with -1, so that a member matches each
// answer to its own registration in order; a short one is junk.
void HostRouting::Register(const NetPacket& packet, NLsocket source) {
    if (packet.Length() < kPlayerRecordSize) return;
    work_ = NetPacket();
    work_.SetKind(kPacketIdAssigned);
    work_.SetA(-1);
    if (s_.nextPlayerId < INT32_MAX && players_.CountOn(source) < kMaxPlayersPerConnection) {
        NetPlayer player;
        player.socket = source;
        bool nameEmpty = false;
        DecodePlayerRecord(packet.Payload(), &nameEmpty, player.name);
        player.nameEmpty = nameEmpty ? 1 : 0;
        player.id = s_.nextPlayerId++;
        players_.Add(player);
        work_.SetA(player.id);
    }
    Send(source, source);
}

void HostRouting::Leave(const NetPacket& packet, NLsocket source) {
    // Only a leave that removed a row starts the player-less time: a leave for an id the
    // connection does not hold must not keep an idle connection alive.
    if (players_.Remove(packet.B(), source) && players_.CountOn(source) == 0)
        connections_.at(source).playerlessSince = Clock::now();
}

void HostRouting::AnswerRequest(const NetPacket& request, NLsocket source) {
    if (!players_.FindOn(request.B(), source)) return;
    work_ = NetPacket();
    work_.SetKind(request.Kind());
    work_.SetA(request.B());
    work_.SetB(0);
    const std::vector<HostPlayerTable::Named>& named = players_.NamedRows();
    switch (request.Kind()) {
        case kPacketPlayerCount:
            work_.SetPayloadNumber(static_cast<int32_t>(named.size()));
            break;
        case kPacketPlayerId: {
            if (request.Length() < 4) return;
            const auto index = static_cast<std::size_t>(std::max(request.PayloadNumber(), 0));
            work_.SetPayloadNumber(index < named.size() ? named[index].id : 0);
            break;
        }
        case kPacketPlayerName: {
            if (request.Length() < 4) return;
            const NetPlayer* row = players_.Find(request.PayloadNumber());
            if (!row || row->name[0] == '\0') return;
            work_.SetPayloadText(row->name, static_cast<int32_t>(std::strlen(row->name)));
            break;
        }
        case kPacketHello:
            work_.SetPayloadNumber(1);
            break;
        default:
            return;
    }
    Send(source, source);
}
