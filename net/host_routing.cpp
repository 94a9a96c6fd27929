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

// Accept failures that pass once descriptors or memory are free again.
bool IsTransientSystemError(NLint error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

}  // namespace

HostRouting::HostRouting(NetworkSession& session, MemberRouting& own)
    : s_(session), players_(session.hostPlayers), ownSide_(own) {
    group_ = nlGroupCreate();
    ownAddressKnown_ = nlGetLocalAddr(s_.peerSocket, &ownAddress_);
}

HostRouting::~HostRouting() {
    for (const auto& connection : connections_) nlClose(connection.first);
    if (group_ != NL_INVALID) nlGroupDestroy(group_);
}

bool HostRouting::IsOwnConnection(NLsocket socket) const {
    if (!ownAwaited_) return false;
    if (!ownAddressKnown_) return true;
    NLaddress remote;
    return nlGetRemoteAddr(socket, &remote) && remote.host == ownAddress_.host && remote.port == ownAddress_.port;
}

bool HostRouting::AcceptOne() {
    const NLsocket socket = nlAcceptConnection(s_.listenSocket);
    if (socket == NL_INVALID) {
        const NLenum error = nlGetError();
        if (error == NL_SYSTEM_ERROR && IsTransientSystemError(nlGetSystemError())) return true;
        return error != NL_NOT_LISTEN && error != NL_SYSTEM_ERROR;
    }
    if (!MakeRoom() || !nlGroupAddSocket(group_, socket)) {
        nlClose(socket);
        return true;
    }
    const bool own = IsOwnConnection(socket);
    if (own) {
        ownAwaited_ = false;
        if (ownAddressKnown_) ownDirect_ = socket;
    }
    connections_.emplace(socket, Connection{nextSerial_++, Clock::now(), own});
    return true;
}

// A full table makes room by closing its oldest connection without a registered player; false
// when every connection has one.
bool HostRouting::MakeRoom() {
    if (static_cast<int>(connections_.size()) < kMaxHostConnections) return true;
    const std::pair<const NLsocket, Connection>* oldest = nullptr;
    for (const auto& connection : connections_) {
        if (connection.second.own || players_.CountOn(connection.first) > 0) continue;
        if (!oldest || connection.second.serial < oldest->second.serial) oldest = &connection;
    }
    if (!oldest) return false;
    Drop(oldest->first);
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
        if (connections_.count(ready_[i]) == 0) continue;  // dropped by an earlier one's packets
        ReadMember(ready_[i]);
        Route();
    }
    ownSide_.FlushFromHost();
}

void HostRouting::ReadMember(NLsocket socket) {
    for (int taken = 0; taken < kMaxMemberPacketsPerPass; ++taken) {
        NLint n = 0;
        if (ReadPacket(socket, read_, &n)) {
            s_.incoming.push_back(NetQueueNode{read_, socket});
            continue;
        }
        if (n == NL_INVALID) {
            if (ConnectionEnded(nlGetError())) Drop(socket);
        }
        return;
    }
}

// A member's connection is gone: so is every player it registered, and whatever it sent that
// is still waiting to be served.
void HostRouting::Drop(NLsocket socket) {
    nlGroupDeleteSocket(group_, socket);
    nlClose(socket);
    players_.RemoveConnection(socket);
    connections_.erase(socket);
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

// Writes the working packet; a connection the write finds closed (it broke, or did not take
// its packets) is dropped once the packet at hand is served. The host's own players take it
// without a write.
void HostRouting::Send(NLsocket socket) {
    if (socket != NL_INVALID && socket == ownDirect_) {
        ownSide_.TakeFromHost(work_);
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
        if (players_.FindOn(packet.B(), source)) RouteText(packet);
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

void HostRouting::RouteText(const NetPacket& packet) {
    if (packet.A() == -1) {
        for (const HostPlayerTable::Named& row : players_.NamedRows()) {
            if (row.id == packet.B()) continue;
            work_ = packet;
            work_.SetA(row.id);
            Send(row.socket);
        }
        return;
    }
    if (const NetPlayer* addressee = players_.Find(packet.A())) {
        work_ = packet;
        Send(addressee->socket);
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
    Send(source);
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
    Send(source);
}
