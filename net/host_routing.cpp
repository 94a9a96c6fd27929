// The host's side of every pass. Packets from members are checked before use: the tag, n
// against the bytes read, payload sizes per kind, and the sender: a member may speak only for
// players it registered over the same connection. A packet from a connection that is gone is
// not served: no row outlives its connection.
#include "net/host_routing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <tuple>

#include "net/packet_io.h"

namespace {

// Packets read from one member's connection in one pass.
constexpr int kMaxMemberPacketsPerPass = 16;
// Copies (packets written, or handed to the host's own players) one connection's turn may
// cause, and all turns of a pass together (the last turn may pass it by its own share); the
// waiting texts take at most half of a pass, so reading goes on beside them.
constexpr long kCopiesPerTurn = 64;
constexpr long kCopiesPerPass = 1024;
// Broadcasts from one address that may wait in the line at once (the host's own not counted):
// a flood from one address keeps at most this many ahead of anyone else's texts.
constexpr int kFanOutsPerAddress = 2;
// Texts of the host's own program that may wait in the line while its connection is still read.
constexpr int kMaxOwnWaiting = 64;
// Frames read and dropped from one member connection in one pass at the session's end.
constexpr int kMaxEndReadsPerPass = 4096;

// How long a text of the host's own program waits for room at an addressee that takes nothing
// meanwhile: a reader held up for a moment keeps its place, and the program's sends are not
// refused for long for a member that has stopped.
constexpr std::chrono::seconds kOwnTextPatience{2};
// How often the host looks at what each member has taken.
constexpr std::chrono::milliseconds kIntakeCheckPeriod{250};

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
    for (const auto& connection : connections_) {
        if (connection.second.cut) {
            nlCloseReset(connection.first);
        } else {
            nlClose(connection.first);
        }
    }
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
    // What a caller sent with its connect (a member's first registration) is read at once, so
    // a member is known to speak before a crowd of silent callers can push it out.
    if (!own) ServeTurn(socket, kCopiesPerTurn);
}

// Whether a newcomer from `newcomer` gets a place; false when it is to be closed instead. A
// connection with a player is never closed for it. A caller about to be closed for being silent
// is read first, so one whose registration came since it was accepted keeps its place.
bool HostRouting::MakeRoom(NLuint newcomer, bool own) {
    if (own) return true;  // its place was kept
    for (;;) {
        bool fits = false;
        const NLsocket replaced = PlaceFor(newcomer, &fits);
        if (replaced == NL_INVALID) return fits;
        if (SpeaksNow(replaced)) continue;
        Drop(replaced);
        return true;
    }
}

// The connection a newcomer from `newcomer` is to replace, or NL_INVALID with `fits` telling
// whether it gets a place without one. At its address's cap: that address's oldest connection
// without a player that never spoke (none: no place). In a full table: a connection without a
// player from the address holding the most of them, never-spoken ones first, then the oldest;
// so a crowd from many addresses gives up its own places before a lone joiner's.
NLsocket HostRouting::PlaceFor(NLuint newcomer, bool* fits) {
    held_.clear();
    playerless_.clear();
    for (const auto& connection : connections_) {
        const Connection& c = connection.second;
        if (c.own) continue;
        ++held_[c.address];
        if (players_.CountOn(connection.first) == 0) ++playerless_[c.address];
    }
    const bool atCap = held_[newcomer] >= kMaxConnectionsPerAddress;
    // Until the host's own connection comes, one place waits for it.
    const bool keepOwnPlace = ownAwaited_ && s_.ownAddress.valid;
    *fits = !atCap && static_cast<int>(connections_.size()) < kMaxHostConnections - (keepOwnPlace ? 1 : 0);
    if (*fits) return NL_INVALID;
    NLsocket chosen = NL_INVALID;
    std::tuple<int, bool, uint64_t> best{INT_MAX, true, UINT64_MAX};
    for (const auto& connection : connections_) {
        const Connection& c = connection.second;
        const bool heard = c.spoke && !c.closing;
        // A closing connection whose players left is read to its end, not replaced.
        if (c.own || players_.CountOn(connection.first) != 0 || !c.formerIds.empty()) continue;
        if (atCap && (c.address != newcomer || heard)) continue;
        const std::tuple<int, bool, uint64_t> key{-playerless_[c.address], heard, c.serial};
        if (key < best) {
            chosen = connection.first;
            best = key;
        }
    }
    return chosen;
}

// Whether a connection that has not spoken yet does so now: what waits in it is read.
bool HostRouting::SpeaksNow(NLsocket socket) {
    const auto found = connections_.find(socket);
    if (found == connections_.end() || found->second.spoke || found->second.closing || !MayRead(found->second)) {
        return false;
    }
    ServeTurn(socket, kCopiesPerTurn);
    const auto after = connections_.find(socket);
    return after != connections_.end() && after->second.spoke;
}

void HostRouting::CloseIdleConnections() {
    const Clock::time_point now = Clock::now();
    const Clock::time_point limit = now - std::chrono::milliseconds(s_.playerlessConnectionMs);
    std::vector<NLsocket> idle;
    for (auto& connection : connections_) {
        Connection& c = connection.second;
        if (c.closing) {
            // Past its limit: what it still sends is not read, and its end is reset.
            if (!c.drained && now >= c.drainBy) c.drained = c.cut = true;
        } else if (!c.own && c.playerlessSince < limit && players_.CountOn(connection.first) == 0) {
            idle.push_back(connection.first);
        }
    }
    for (NLsocket socket : idle) Drop(socket);
    if (now >= nextIntakeCheck_) {
        nextIntakeCheck_ = now + kIntakeCheckPeriod;
        CutFrozenMembers(now);
    }
}

// A member that takes nothing of what waits for it is cut. Its kernel acknowledges what comes
// while its buffer has room, so acknowledgements do not show that it reads; the right edge of
// the window it advertises does: it stays put while the program reads nothing and its buffer
// no longer grows. So a connection is cut once bytes have waited beyond that edge, unmoved, for
// frozenMemberMs. A member that reads, however slowly, moves its edge; an idle one answers the
// keep-alive probes with its window well within the bound. The cut resets the connection.
void HostRouting::CutFrozenMembers(Clock::time_point now) {
    for (auto& connection : connections_) {
        Connection& c = connection.second;
        NLintake intake;
        if (c.own || c.closing || !nlGetIntake(connection.first, &intake)) continue;
        if (intake.edge != c.edge) {
            c.edge = intake.edge;
            c.acknowledgedAtEdge = intake.acknowledged;
            c.stalled = false;
            continue;
        }
        const bool waits = intake.waiting > 0 || intake.acknowledged > c.acknowledgedAtEdge;
        if (!waits || !c.stalled) {
            c.stalled = waits;
            c.stalledSince = now;
            continue;
        }
        if (now - c.stalledSince >= std::chrono::milliseconds(s_.frozenMemberMs)) {
            Close(connection.first, false);
            c.cut = c.untilQuiet = true;
        }
    }
}

HostRouting::Clock::time_point HostRouting::NextPassBy() const {
    if (!line_.empty()) return Clock::time_point::min();
    Clock::time_point by = Clock::time_point::max();
    for (const auto& connection : connections_) {
        const Connection& c = connection.second;
        if (c.closing) {
            // Its players are to leave, it is to be dropped, or it is to be read until quiet.
            if (c.drained || c.untilQuiet || players_.CountOn(connection.first) != 0) return Clock::time_point::min();
            by = std::min(by, c.drainBy);  // what it sends wakes the thread before
            continue;
        }
        if (c.own) continue;
        by = std::min(by, nextIntakeCheck_);  // a member's intake is looked at while it is connected
        if (players_.CountOn(connection.first) == 0) {
            by = std::min(by, c.playerlessSince + std::chrono::milliseconds(s_.playerlessConnectionMs));
        }
    }
    return by;
}

void HostRouting::ServeMembers() {
    NLint k = nlPollGroup(group_, NL_READ_STATUS, ready_, kMaxHostConnections, 0);
    if (k == NL_INVALID) {
        nlGetError();
        k = 0;
    }
    readyCount_ = k;
    ++pass_;
    const auto own = connections_.find(ownDirect_);
    if (own != connections_.end() &&
        (own->second.closing || std::find(ready_, ready_ + k, ownDirect_) != ready_ + k)) {
        ServeTurn(ownDirect_, LONG_MAX);
    }
    ownSide_.FlushFromHost();
    const long start = copies_;
    AdvanceLine(kCopiesPerPass / 2);
    ServeInTurn(k, std::max(kCopiesPerPass - (copies_ - start), kCopiesPerTurn));
    DropClosed();
    ownSide_.FlushFromHost();
}

// The lowest row any of the first `count` waiting texts has still to reach.
int32_t HostRouting::LineFrontier(std::size_t count) const {
    int32_t frontier = INT32_MAX;
    for (std::size_t i = 0; i < count; ++i) frontier = std::min(frontier, line_[i].nextId);
    return frontier;
}

// The waiting texts go on in read order, each by at most kCopiesPerTurn at a time, round after
// round, until `budget` copies were made or none can go on; each only to rows every earlier one
// has passed.
void HostRouting::AdvanceLine(long budget) {
    const long start = copies_;
    bool moved = true;
    while (moved && copies_ - start < budget) {
        moved = false;
        int32_t below = INT32_MAX;
        for (auto text = line_.begin(); text != line_.end() && copies_ - start < budget;) {
            const int32_t was = text->nextId;
            if (Advance(*text, below, std::min(kCopiesPerTurn, budget - (copies_ - start)))) {
                Finish(*text);
                text = line_.erase(text);
                moved = true;
                continue;
            }
            moved = moved || text->nextId != was;
            below = std::min(below, text->nextId);
            ++text;
        }
    }
}

// Forwards a waiting text to the rows below `below` it has still to reach, at most `budget`
// copies; true when every addressee has had it.
bool HostRouting::Advance(Waiting& text, int32_t below, long budget) {
    if (!text.broadcast) {
        if (text.nextId >= below || budget <= 0) return false;
        if (const NetPlayer* addressee = players_.Find(text.nextId)) {
            work_ = text.packet;
            if (!Send(addressee->socket, text.source, text.own)) return false;
        }
        return true;
    }
    const std::vector<HostPlayerTable::Named>& named = players_.NamedRows();
    auto row = std::lower_bound(named.begin(), named.end(), text.nextId,
                                [](const HostPlayerTable::Named& r, int32_t id) { return r.id < id; });
    for (long sent = 0; row != named.end(); ++row) {
        if (row->id == text.packet.B()) continue;
        if (row->id >= below || sent == budget) {
            text.nextId = row->id;
            return false;
        }
        work_ = text.packet;
        work_.SetA(row->id);
        if (!Send(row->socket, text.source, text.own)) {
            text.nextId = row->id;
            return false;
        }
        ++sent;
    }
    return true;
}

// A text is through: its sender may be read again.
void HostRouting::Finish(const Waiting& text) {
    const auto sender = connections_.find(text.source);
    if (sender != connections_.end()) --sender->second.waiting;
    if (text.broadcast && !text.own) {
        const auto count = lineBroadcasts_.find(text.address);
        if (count != lineBroadcasts_.end() && --count->second <= 0) lineBroadcasts_.erase(count);
    }
}

bool HostRouting::MayRead(const Connection& c) const {
    if (c.drained) return false;
    // The host's own program may go on with its requests while some of its texts wait.
    if (c.own) return c.waiting < kMaxOwnWaiting;
    if (c.waiting > 0) return false;
    const auto count = lineBroadcasts_.find(c.address);
    return count == lineBroadcasts_.end() || count->second < kFanOutsPerAddress;
}

// The connections other than the host's own that have packets waiting or are being drained, in
// accept order from where the last pass stopped, until they have caused `budget` copies.
void HostRouting::ServeInTurn(NLint ready, long budget) {
    std::vector<std::pair<uint64_t, NLsocket>> turn;
    const auto add = [&](NLsocket socket, const Connection& c) {
        if (!c.own && MayRead(c)) turn.emplace_back(c.serial, socket);
    };
    for (NLint i = 0; i < ready; ++i) {
        const auto found = connections_.find(ready_[i]);
        if (found != connections_.end() && !found->second.closing) add(ready_[i], found->second);
    }
    for (const auto& connection : connections_) {
        if (connection.second.closing) add(connection.first, connection.second);
    }
    std::sort(turn.begin(), turn.end());
    const auto first = std::lower_bound(turn.begin(), turn.end(), std::make_pair(resumeSerial_, NLsocket{NL_INVALID}));
    std::rotate(turn.begin(), first, turn.end());
    const long start = copies_;
    for (const auto& next : turn) {
        if (copies_ - start >= budget) {
            resumeSerial_ = next.first;
            return;
        }
        // The next pass begins after the last one that was read, so that when reading frees a
        // place in the line, the connections after it come first.
        if (ServeTurn(next.second, kCopiesPerTurn)) resumeSerial_ = next.first + 1;
    }
}

// One connection's turn: its packets are read and served until they have caused `share`
// copies, one of its texts has to wait, or kMaxMemberPacketsPerPass packets were read. A closing
// connection is read so until its end (or, cut for taking nothing, until nothing waits). True
// when a packet was read.
bool HostRouting::ServeTurn(NLsocket socket, long share) {
    const long start = copies_;
    bool read = false;
    if (const auto found = connections_.find(socket); found != connections_.end()) {
        found->second.turnPass = pass_;
        found->second.dry = false;
    }
    for (int taken = 0; taken < kMaxMemberPacketsPerPass && copies_ - start < share; ++taken) {
        const auto found = connections_.find(socket);
        if (found == connections_.end() || !MayRead(found->second)) return read;
        Connection& c = found->second;
        NLint n = 0;
        if (!ReadPacket(socket, read_, &n)) {
            c.dry = true;
            if (n == NL_INVALID && ConnectionEnded(nlGetError())) {
                Close(socket, true);
            } else if (c.closing && c.untilQuiet && n == 0) {
                c.drained = true;  // nothing more waits
            }
            return read;
        }
        read = true;
        c.spoke = true;
        // Kept in the session too, so a member streaming when the end begins is seen to be.
        c.reads[c.nextRead] = Clock::now();
        c.nextRead = (c.nextRead + 1) % kQuietReads;
        s_.incoming.push_back(NetQueueNode{read_, socket, NL_INVALID});
        turnShare_ = share - (copies_ - start);
        Route();
    }
    return read;
}

// A connection is found ended (nothing more can come) or its write failed: nothing more is
// written to it; its players leave (see DropClosed); it is read to its end, for
// kSessionEndLimit at most, and dropped once its texts are through.
void HostRouting::Close(NLsocket socket, bool ended) {
    const auto found = connections_.find(socket);
    if (found == connections_.end()) return;
    Connection& c = found->second;
    if (!c.closing) c.drainBy = Clock::now() + kSessionEndLimit;
    c.closing = true;
    c.drained = c.drained || ended;
}

// The players of closing connections leave here, after the routing step that closed them (a
// broadcast may be walking the rows); their ids stay with the connection for what it still
// sends. Closing connections read to their end, with no text waiting, are dropped.
void HostRouting::DropClosed() {
    std::vector<NLsocket> done;
    for (auto& connection : connections_) {
        Connection& c = connection.second;
        if (!c.closing) continue;
        if (players_.CountOn(connection.first) != 0) {
            std::vector<int32_t> ids = players_.RemoveConnection(connection.first);
            c.formerIds.insert(c.formerIds.end(), ids.begin(), ids.end());
        }
        if (c.drained && c.waiting == 0) done.push_back(connection.first);
    }
    for (NLsocket socket : done) Drop(socket);
}

bool HostRouting::SpeaksFor(NLsocket socket, int32_t id) const {
    if (players_.FindOn(id, socket)) return true;
    const auto found = connections_.find(socket);
    if (found == connections_.end()) return false;
    const std::vector<int32_t>& ids = found->second.formerIds;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// What members sent before the end began is forwarded as in the session: the end does not stop
// reading them until each has gone quiet, though a member may be far ahead of the host (its
// kernel and the layer hold megabytes).
bool HostRouting::ForwardToEnd(Clock::time_point now, Clock::time_point* by) {
    if (!ending_) ownIdsAtEnd_ = ownSide_.NamedIds();
    ending_ = true;
    ServeMembers();
    CloseIdleConnections();
    *by = std::min(*by, NextPassBy());
    bool done = ownDirect_ == NL_INVALID && line_.empty();
    for (auto& connection : connections_) done = GoneQuiet(connection.first, connection.second, now, by) && done;
    return done;
}

// Quiet: none of its texts waits in the line, its last turn found no packet to take (or it had
// nothing to read), and fewer than kQuietReads packets came in the last kQuietTime; so a peer
// that streams only empty frames is quiet. Once quiet, it stays so for the end. A closing
// connection is read to its end and dropped once its texts are through.
bool HostRouting::GoneQuiet(NLsocket socket, Connection& c, Clock::time_point now, Clock::time_point* by) const {
    if (c.own || c.quiet) return true;
    if (c.closing) return false;
    const bool ready = std::find(ready_, ready_ + readyCount_, socket) != ready_ + readyCount_;
    if (c.waiting > 0 || (ready && (c.turnPass != pass_ || !c.dry))) {
        *by = now;  // read in this pass: looked at again in the next
        return false;
    }
    const Clock::time_point quietFrom = c.reads[c.nextRead] + kQuietTime;
    if (quietFrom > now) {
        *by = std::min(*by, quietFrom);
        return false;
    }
    c.quiet = true;
    return true;
}

bool HostRouting::FinishMembers(Clock::time_point now, Clock::time_point* by) {
    std::vector<NLsocket> done;
    for (auto& connection : connections_) {
        const NLsocket socket = connection.first;
        Connection& c = connection.second;
        if (c.closing) {
            done.push_back(socket);  // nothing more is written to it, and what it sends is not read
            continue;
        }
        if (c.sendingEnded == Clock::time_point::max()) {
            const NLint ended = nlEndSending(socket);
            if (ended == NL_INVALID) nlGetError();
            if (ended != 0) c.sendingEnded = now;
        }
        const bool closed = ReadToEnd(socket, kMaxEndReadsPerPass, SIZE_MAX);
        if (c.sendingEnded == Clock::time_point::max()) continue;
        if (closed || (now - c.sendingEnded >= kCloseGrace && PeerTookAll(socket))) {
            done.push_back(socket);
        } else {
            *by = std::min(*by, std::max(c.sendingEnded + kCloseGrace, now + kTakenLookPeriod));
        }
    }
    for (NLsocket socket : done) Drop(socket);
    return connections_.empty();
}

// Reads and drops what a connection sends, at most `frames` frames or until the packets read
// hold `bytes` bytes, counting the texts its players sent; true at its end (or when it can no
// longer be read).
bool HostRouting::ReadToEnd(NLsocket socket, int frames, std::size_t bytes) {
    std::size_t taken = 0;
    for (int reads = 0; reads < frames && taken < bytes; ++reads) {
        NLint n = 0;
        const bool packet = ReadPacket(socket, read_, &n);
        taken += static_cast<std::size_t>(std::max<NLint>(n, 1));
        if (packet) {
            if (read_.Kind() == kPacketText && SpeaksFor(socket, read_.B())) ++drops_.readUnforwarded;
            continue;
        }
        if (n == 0) return false;
        if (n == NL_INVALID && nlGetError() != NL_BUFFER_SIZE) return true;
    }
    return false;
}

// A connection still read is to be closed at the session's end: everything that has come is
// read and its texts counted, since the close drops it and the peer's kernel took it. The peer
// is asked to send nothing more first, so a member still sending cannot outrun the count. The
// packets hold fewer bytes than their frames: their sum reaches what had come only once all of
// it is read.
void HostRouting::CountWhatCame(NLsocket socket) {
    const NLint unread = nlStopIntake(socket);
    if (unread == NL_INVALID) nlGetError();
    if (unread > 0) ReadToEnd(socket, INT_MAX, static_cast<std::size_t>(unread));
}

void HostRouting::CutUnfinished() {
    ending_ = true;
    std::vector<NLsocket> left;
    for (auto& connection : connections_) {
        Connection& c = connection.second;
        // Packets still wait for a peer that does not take them: no end stays open behind them.
        c.cut = c.cut || (!c.closing && !c.own && !PeerTookAll(connection.first));
        left.push_back(connection.first);
    }
    for (NLsocket socket : left) Drop(socket);
}

// A member's connection is gone: so is every player it registered, and any text of its own
// still waiting (only a connection without a player, closed for a newcomer or for idling, can
// go with one, and it has none).
void HostRouting::Drop(NLsocket socket) {
    nlGroupDeleteSocket(group_, socket);
    const auto found = connections_.find(socket);
    if (ending_ && found != connections_.end() && !found->second.drained) CountWhatCame(socket);
    if (found != connections_.end() && found->second.cut) {
        if (ending_) {
            const NLint untaken = nlUntakenCounted(socket);
            if (untaken > 0) drops_.untakenByReset += static_cast<uint64_t>(untaken);
            if (untaken == NL_INVALID) nlGetError();
        }
        nlCloseReset(socket);
    } else {
        nlClose(socket);
    }
    players_.RemoveConnection(socket);
    for (auto text = line_.begin(); text != line_.end();) {
        if (text->source == socket) {
            if (ending_) ++drops_.stillWaiting;
            Finish(*text);
            text = line_.erase(text);
        } else {
            ++text;
        }
    }
    connections_.erase(socket);
    if (socket == ownDirect_) ownDirect_ = NL_INVALID;
}

// Serves every packet of the incoming queue and empties it.
void HostRouting::Route() {
    for (const NetQueueNode& node : s_.incoming) {
        if (connections_.count(node.source) == 0) continue;
        RoutePacket(node.packet, node.source);
    }
    s_.incoming.clear();
}

// Writes the working packet; a connection the write finds closed, or holding its bound of
// packets untaken, is closed (no packet is ever skipped on a connection that stays), and nothing
// more is written to a closing one. The host's own players take it without a write. A text of
// the host's own program (`mayWait`) that finds no room is not written and waits instead (false),
// its program's further sends refused by value meanwhile, until the addressee has had no room
// for kOwnTextPatience.
bool HostRouting::Send(NLsocket socket, NLsocket from, bool mayWait) {
    if (socket != NL_INVALID && socket == ownDirect_) {
        ++copies_;
        ownSide_.TakeFromHost(work_, from);
        return true;
    }
    const auto target = connections_.find(socket);
    if (target != connections_.end() && target->second.closing) {
        ++copies_;
        return true;
    }
    const WriteOutcome outcome = TryWritePacket(socket, work_);
    if (target != connections_.end()) {
        Connection& c = target->second;
        const Clock::time_point now = outcome == WriteOutcome::kNoRoom ? Clock::now() : Clock::time_point{};
        if (outcome != WriteOutcome::kNoRoom || !c.full) c.fullSince = now;
        c.full = outcome == WriteOutcome::kNoRoom;
        if (c.full && mayWait && now - c.fullSince < kOwnTextPatience) return false;
    }
    ++copies_;
    if (outcome != WriteOutcome::kSent) {
        Close(socket, false);
        if (target != connections_.end()) target->second.cut = true;
    }
    return true;
}

void HostRouting::RoutePacket(const NetPacket& packet, NLsocket source) {
    const uint8_t kind = packet.Kind();
    if (kind == kPacketText) {
        if (SpeaksFor(source, packet.B())) RouteText(packet, source);
        return;
    }
    // Other kinds only as requests (A = 0); whatever else a member sent is dropped here. A
    // closing connection registers no one.
    const auto from = connections_.find(source);
    if (from == connections_.end() || packet.A() != 0 || (kind == kPacketRegister && from->second.closing)) return;
    if (kind == kPacketRegister) {
        Register(packet, source);
    } else if (kind == kPacketLeave) {
        Leave(packet, source);
    } else if (kind >= kPacketPlayerCount && kind <= kPacketHello) {
        AnswerRequest(packet, source);
    }
}

// A text joins the line of waiting texts and goes as far as the texts read before it let it
// in this turn; one that has to wait holds back its sender's later packets.
void HostRouting::RouteText(const NetPacket& packet, NLsocket source) {
    const bool broadcast = packet.A() == -1;
    const auto from = connections_.find(source);
    if (from == connections_.end()) return;
    // The host's own players leave the table with its own connection at the session's end:
    // what still comes for them is counted as theirs, a copy each.
    for (int32_t id : ownIdsAtEnd_) {
        if ((broadcast ? id != packet.B() : id == packet.A()) && !players_.Find(id)) ++drops_.forLocalPlayers;
    }
    if (!broadcast && !players_.Find(packet.A())) return;
    Connection& sender = from->second;
    Waiting text{packet, source, sender.address, broadcast ? INT32_MIN : packet.A(), broadcast, sender.own};
    if (Advance(text, LineFrontier(line_.size()), turnShare_)) return;
    line_.push_back(text);
    ++sender.waiting;
    if (broadcast && !sender.own) ++lineBroadcasts_[sender.address];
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
    const auto from = connections_.find(source);
    if (from == connections_.end()) return;
    Connection& c = from->second;
    // A player of a closing connection that leaves sends nothing more.
    c.formerIds.erase(std::remove(c.formerIds.begin(), c.formerIds.end(), packet.B()), c.formerIds.end());
    // Only a leave that removed a row starts the player-less time: a leave for an id the
    // connection does not hold must not keep an idle connection alive.
    if (players_.Remove(packet.B(), source) && players_.CountOn(source) == 0) c.playerlessSince = Clock::now();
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
