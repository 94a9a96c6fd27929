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

// A full table makes room for a newcomer from `newcomer` by closing a connection of an address
// that holds more than the newcomer's; false when the newcomer is to be closed instead.
bool HostRouting::MakeRoom(NLuint newcomer, bool own) {
    if (static_cast<int>(connections_.size()) < kMaxHostConnections) return true;
    std::unordered_map<NLuint, int> held;
    for (const auto& connection : connections_) {
        if (!connection.second.own) ++held[connection.second.address];
    }
    // The host's own connection is owed a place: it counts as an address holding nothing.
    const int mine = own ? -2 : (held.count(newcomer) ? held[newcomer] : 0);
    const std::pair<const NLuint, int>* largest = nullptr;
    for (const auto& address : held) {
        if (!own && address.first == newcomer) continue;
        if (!largest || address.second > largest->second) largest = &address;
    }
    // The oldest connection that passes `allowed`, preferring one without a player.
    const auto oldest = [&](const auto& allowed, bool playerlessOnly) -> NLsocket {
        NLsocket found = NL_INVALID;
        uint64_t serial = UINT64_MAX;
        bool foundPlayerless = false;
        for (const auto& connection : connections_) {
            const Connection& c = connection.second;
            if (c.own || !allowed(c)) continue;
            const bool playerless = players_.CountOn(connection.first) == 0;
            if (playerlessOnly && !playerless) continue;
            if (found == NL_INVALID || (playerless && !foundPlayerless) ||
                (playerless == foundPlayerless && c.serial < serial)) {
                found = connection.first;
                serial = c.serial;
                foundPlayerless = playerless;
            }
        }
        return found;
    };
    NLsocket victim = NL_INVALID;
    if (largest && largest->second >= mine + 2) {
        const NLuint address = largest->first;
        victim = oldest([address](const Connection& c) { return c.address == address; }, false);
    } else {
        victim = oldest(
            [&](const Connection& c) { return c.address == newcomer || held[c.address] >= mine + 1; }, true);
    }
    if (victim == NL_INVALID) return false;
    Drop(victim);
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
            s_.incoming.push_back(NetQueueNode{read_, socket, NL_INVALID});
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

// Writes the working packet; a connection the write finds closed, or holding its bound of
// packets untaken, is dropped once the packet at hand is served, so no packet is ever skipped on
// a connection that stays. The host's own players take it
// without a write.
void HostRouting::Send(NLsocket socket, NLsocket from) {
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
        for (const HostPlayerTable::Named& row : players_.NamedRows()) {
            if (row.id == packet.B()) continue;
            work_ = packet;
            work_.SetA(row.id);
            Send(row.socket, source);
        }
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
