// The member's side of every pass. Only packets that arrive over this machine's own connection
// to the host count as the host's. Packets reach the main thread in small batches, each under
// the mutex once, so a program that reads continuously is never shut out for a whole flood.
#include "net/member_routing.h"

#include <algorithm>
#include <cstdio>

#include "net/network_thread.h"
#include "net/packet_io.h"
#include "runtime/lib/device_links.h"

namespace {

// Packets taken, and frames read, from the host's connection in one pass, so a flood cannot
// hold the thread away from its stop check. Empty frames are cheap to read (the layer keeps
// what it took from the kernel), so many more of them may be drained in a pass.
constexpr int kMaxPeerPacketsPerPass = 4096;
constexpr int kMaxPeerReadsPerPass = 16384;
// In a run of reads that give no packet, how often to ask whether more is waiting.
constexpr int kEmptyReadsBetweenChecks = 64;
// Packets handed to the main thread under one hold of the mutex.
constexpr std::size_t kHandOverBatch = 32;
// Texts dropped from full message queues are said in the device log at most this often.
constexpr std::chrono::seconds kDropReportInterval{1};

// Appends a packet to a capped queue, dropping the oldest when it is full.
void AppendBounded(NetQueue& queue, const NetQueueNode& node, std::size_t cap) {
    if (queue.size() >= cap) queue.pop_front();
    queue.push_back(node);
}

}  // namespace

MemberRouting::MemberRouting(NetworkSession& session) : s_(session) {
    peerGroup_ = nlGroupCreate();
    if (peerGroup_ != NL_INVALID && !nlGroupAddSocket(peerGroup_, s_.peerSocket)) {
        // Without the host's connection in it the group would never say more waits.
        nlGroupDestroy(peerGroup_);
        peerGroup_ = NL_INVALID;
    }
}

MemberRouting::~MemberRouting() {
    ReportDrops(true);
    if (peerGroup_ != NL_INVALID) nlGroupDestroy(peerGroup_);
}

void MemberRouting::RegisterLocalPlayers() {
    SessionLock lock(s_);
    for (auto it = s_.localPlayers.begin(); it != s_.localPlayers.end();) {
        if (it->id == kIdGivenUp) {
            it = s_.localPlayers.erase(it);
            continue;
        }
        if (it->id == kIdNew) {
            work_ = NetPacket();
            work_.SetKind(kPacketRegister);
            EncodePlayerRecord(it->nameEmpty != 0, it->name, work_.Payload());
            work_.SetLength(kPlayerRecordSize);
            htMutexUnlock(&s_.mutex);
            const WriteOutcome outcome = TryWritePacket(s_.peerSocket, work_);
            htMutexLock(&s_.mutex);
            // No room on the connection (the program's own burst fills it): the next pass tries
            // again, this one and those after it, in order.
            if (outcome == WriteOutcome::kNoRoom) break;
            const uint64_t serial = s_.nextRegistration++;
            it->registration = serial;
            if (outcome == WriteOutcome::kSent) s_.pendingRegistrations.push_back(serial);
            // The waiting command may have given up meanwhile; a given-up player stays so.
            if (it->id == kIdNew) it->id = kIdRegistering;
        }
        ++it;
    }
}

// After a read that gives no packet (nothing there, an empty frame, one too short) reading goes
// on only while more waits, so a stream of empty frames is drained without holding the thread.
bool MemberRouting::ReadFromHost() {
    const NLsocket peer = s_.peerSocket;
    bool open = true;
    if (HostHasMore(true)) {
        int packets = 0;
        int emptyRun = 0;
        for (int reads = 0; reads < kMaxPeerReadsPerPass && packets < kMaxPeerPacketsPerPass; ++reads) {
            NLint n = 0;
            if (ReadPacket(peer, work_, &n)) {
                if (!ending_) {
                    s_.incoming.push_back(NetQueueNode{work_, peer, NL_INVALID});
                } else if (work_.Kind() == kPacketText) {
                    ++textsReadAtEnd_;
                }
                if (s_.incoming.size() >= kHandOverBatch) HandOver(s_.incoming);
                ++packets;
                emptyRun = 0;
                continue;
            }
            if (n == NL_INVALID) {
                open = !ConnectionEnded(nlGetError());
                break;
            }
            if (emptyRun++ % kEmptyReadsBetweenChecks == 0 && !HostHasMore(false)) break;
        }
    }
    HandOver(s_.incoming);
    return open;
}

bool MemberRouting::EndSending(Clock::time_point now) {
    if (sendingEnded_ != Clock::time_point::max()) return true;
    const NLint ended = nlEndSending(s_.peerSocket);
    if (ended == NL_INVALID) nlGetError();
    if (ended != 0) sendingEnded_ = now;
    return ended != 0;
}

bool MemberRouting::FinishWithHost(Clock::time_point now, Clock::time_point* by) {
    const bool ended = EndSending(now);
    hostClosed_ = hostClosed_ || !ReadFromHost();
    if (hostClosed_) return true;
    if (!ended) return false;  // room for what waits wakes the thread
    if (now - sendingEnded_ >= kCloseGrace && PeerTookAll(s_.peerSocket)) return true;
    *by = std::min(*by, std::max(sendingEnded_ + kCloseGrace, now + kTakenLookPeriod));
    return false;
}

void MemberRouting::CountEndDrops(EndDrops* drops) {
    drops->forLocalPlayers += textsReadAtEnd_;
    textsReadAtEnd_ = 0;
    SessionLock lock(s_);
    const NLsocket peer = s_.peerSocket;
    if (peer == NL_INVALID) return;
    const NLint untaken = nlUntakenCounted(peer);
    if (untaken == NL_INVALID) nlGetError();
    if (untaken <= 0) return;
    drops->ownUntaken += static_cast<uint64_t>(untaken);
    nlCloseReset(peer);
    s_.peerSocket = NL_INVALID;
}

// Without a poll group (the library had none left) every pass reads once and stops at the
// first read that gives no packet.
bool MemberRouting::HostHasMore(bool beforeFirstRead) {
    if (peerGroup_ == NL_INVALID) return beforeFirstRead;
    NLsocket ready[1];
    return nlPollGroup(peerGroup_, NL_READ_STATUS, ready, 1, 0) > 0;
}

void MemberRouting::TakeFromHost(const NetPacket& packet, NLsocket sender) {
    if (ending_) {
        textsReadAtEnd_ += packet.Kind() == kPacketText;
        return;
    }
    fromHost_.push_back(NetQueueNode{packet, s_.peerSocket, sender});
    // Terminated as a packet read from the connection is.
    NetPacket& taken = fromHost_.back().packet;
    if (taken.Length() >= 0 && taken.Length() <= kNetMaxPayload) taken.Payload()[taken.Length()] = 0;
    if (fromHost_.size() >= kHandOverBatch) HandOver(fromHost_);
}

std::vector<int32_t> MemberRouting::NamedIds() {
    SessionLock lock(s_);
    std::vector<int32_t> ids;
    for (const NetPlayer& player : s_.localPlayers) {
        if (player.id > 0 && player.nameEmpty == 0) ids.push_back(player.id);
    }
    return ids;
}

void MemberRouting::FlushFromHost() { HandOver(fromHost_); }

void MemberRouting::HandOver(NetQueue& packets) {
    if (packets.empty()) return;
    {
        SessionLock lock(s_);
        DeliverMessages(packets);
        TakeHostAnswers(packets);
    }
    packets.clear();
    ReportDrops(false);
}

// (Mutex held.) Past the machine's bound, the fullest queue gives way.
void MemberRouting::KeepMachineBound() {
    std::size_t total = 0;
    for (const NetPlayer& player : s_.localPlayers) total += player.messages.bytes();
    while (total > kMaxQueuedMessageBytesPerMachine) {
        NetPlayer* fullest = nullptr;
        for (NetPlayer& player : s_.localPlayers) {
            if (!fullest || player.messages.bytes() > fullest->messages.bytes()) fullest = &player;
        }
        const std::size_t before = fullest->messages.bytes();
        fullest->messages.DropFromLoudest();
        total -= before - fullest->messages.bytes();
        ++unreportedDrops_;
    }
}

// Says in the device log how many texts full queues dropped since it last did, at most once per
// kDropReportInterval unless `last`.
void MemberRouting::ReportDrops(bool last) {
    if (unreportedDrops_ == 0) return;
    const Clock::time_point now = Clock::now();
    if (!last && now < NextDropReport()) return;
    reportedDrops_ += unreportedDrops_;
    char line[200];
    std::snprintf(line, sizeof line,
                  "network: %llu texts for local players were dropped: their message queues were full "
                  "(%zu bytes a player, %zu a machine); %llu in this session",
                  static_cast<unsigned long long>(unreportedDrops_), kMaxQueuedMessageBytes,
                  kMaxQueuedMessageBytesPerMachine, static_cast<unsigned long long>(reportedDrops_));
    gDeviceLinks.logLine(line);
    unreportedDrops_ = 0;
    lastDropReport_ = now;
}

MemberRouting::Clock::time_point MemberRouting::NextDropReport() const {
    return reportedDrops_ == 0 ? Clock::time_point::min() : lastDropReport_ + kDropReportInterval;
}

MemberRouting::Clock::time_point MemberRouting::NextPassBy() const {
    return unreportedDrops_ > 0 ? NextDropReport() : Clock::time_point::max();
}

// (Mutex held.) Text packets go to the local player they name. The anonymous requester reads no
// messages, so texts for it are dropped rather than kept.
void MemberRouting::DeliverMessages(NetQueue& packets) {
    bool delivered = false;
    for (auto it = packets.begin(); it != packets.end();) {
        const NetPacket& packet = it->packet;
        if (packet.Kind() != kPacketText || packet.A() < 0) {
            ++it;
            continue;
        }
        const auto player = std::find_if(s_.localPlayers.begin(), s_.localPlayers.end(),
                                         [&](const NetPlayer& p) { return p.id == packet.A(); });
        if (player != s_.localPlayers.end()) {
            if (player->nameEmpty == 0) {
                unreportedDrops_ += player->messages.Append(*it);
                delivered = true;
            }
            it = packets.erase(it);
        } else {
            ++it;
        }
    }
    if (delivered) KeepMachineBound();
}

// (Mutex held.) Ids and replies from the host.
void MemberRouting::TakeHostAnswers(NetQueue& packets) {
    for (auto it = packets.begin(); it != packets.end();) {
        const NetPacket& packet = it->packet;
        if (packet.B() != 0) {
            ++it;
            continue;
        }
        if (packet.Kind() == kPacketIdAssigned && !s_.pendingRegistrations.empty()) {
            const uint64_t serial = s_.pendingRegistrations.front();
            s_.pendingRegistrations.pop_front();
            const auto player = std::find_if(s_.localPlayers.begin(), s_.localPlayers.end(),
                                             [&](const NetPlayer& p) { return p.registration == serial; });
            const bool waiting = player != s_.localPlayers.end() && player->id == kIdRegistering;
            if (packet.A() < 0) {
                if (waiting) player->id = kIdRefused;
            } else if (waiting) {
                player->id = packet.A();
            } else {
                // Its player gave up waiting: hand the id back so the host forgets the row.
                unwantedIds_.push_back(packet.A());
            }
        } else if (packet.Kind() > 99 && s_.awaitingReply) {
            AppendBounded(s_.replies, *it, kMaxQueuedReplies);
        }
        it = packets.erase(it);
    }
}

// A leave that finds no room on the connection waits for a later pass.
void MemberRouting::SendUnwantedLeaves() {
    std::size_t sent = 0;
    for (; sent < unwantedIds_.size(); ++sent) {
        work_ = NetPacket();
        work_.SetKind(kPacketLeave);
        work_.SetB(unwantedIds_[sent]);
        if (TryWritePacket(s_.peerSocket, work_) == WriteOutcome::kNoRoom) break;
    }
    unwantedIds_.erase(unwantedIds_.begin(), unwantedIds_.begin() + static_cast<std::ptrdiff_t>(sent));
}
