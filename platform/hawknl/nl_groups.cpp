// Poll groups: sets of sockets polled together for readable data. A socket whose peer closed
// or broke counts as readable, so the caller's read learns about it, and so does a packet socket
// whose inbox already holds a frame (the kernel may have nothing more for it). A thread with
// nothing to do waits on its groups, a wake-up descriptor of its own and the nearest frame's
// time, so an idle session costs no processor.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <vector>

#include "platform/hawknl/nl_state.h"

using hawknl::SetError;
using hawknl::Socket;
using hawknl::State;
using Clock = std::chrono::steady_clock;

namespace {

// The members of a group, or null with NL_INVALID_GROUP set. The caller holds the library lock.
std::vector<NLsocket>* FindGroup(hawknl::LibraryState& state, NLint group) {
    const auto found = state.groups.find(group);
    if (found == state.groups.end()) {
        SetError(NL_INVALID_GROUP);
        return nullptr;
    }
    return &found->second;
}

}  // namespace

NLint nlGroupCreate() {
    hawknl::LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.initCount == 0) {
        SetError(NL_NO_NETWORK);
        return NL_INVALID;
    }
    if (static_cast<NLint>(state.groups.size()) >= NL_MAX_GROUPS) {
        SetError(NL_OUT_OF_GROUPS);
        return NL_INVALID;
    }
    for (;;) {
        const NLint id = state.nextGroup;
        state.nextGroup = state.nextGroup == INT32_MAX ? 0 : state.nextGroup + 1;
        if (state.groups.emplace(id, std::vector<NLsocket>()).second) return id;
    }
}

NLboolean nlGroupDestroy(NLint group) {
    hawknl::LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.groups.erase(group) == 0) {
        SetError(NL_INVALID_GROUP);
        return NL_FALSE;
    }
    return NL_TRUE;
}

NLboolean nlGroupAddSocket(NLint group, NLsocket socket) {
    hawknl::LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<NLsocket>* found = FindGroup(state, group);
    if (!found) return NL_FALSE;
    if (state.sockets.count(socket) == 0) {
        SetError(NL_INVALID_SOCKET);
        return NL_FALSE;
    }
    auto& members = *found;
    if (std::find(members.begin(), members.end(), socket) != members.end()) return NL_TRUE;
    if (static_cast<NLint>(members.size()) >= NL_MAX_GROUP_SOCKETS) {
        SetError(NL_OUT_OF_GROUP_SOCKETS);
        return NL_FALSE;
    }
    members.push_back(socket);
    return NL_TRUE;
}

NLboolean nlGroupDeleteSocket(NLint group, NLsocket socket) {
    hawknl::LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<NLsocket>* found = FindGroup(state, group);
    if (!found) return NL_FALSE;
    auto& members = *found;
    const auto it = std::find(members.begin(), members.end(), socket);
    if (it == members.end()) {
        SetError(NL_SOCKET_NOT_FOUND_IN_GROUP);
        return NL_FALSE;
    }
    members.erase(it);
    return NL_TRUE;
}

namespace {

// Appends the sockets of a group that are still open, with their numbers; false with
// NL_INVALID_GROUP when there is no such group.
bool GroupMembers(NLint group, std::vector<NLsocket>* ids, std::vector<std::shared_ptr<Socket>>* records) {
    hawknl::LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::vector<NLsocket>* members = FindGroup(state, group);
    if (!members) return false;
    for (NLsocket id : *members) {
        const auto socket = state.sockets.find(id);
        if (socket == state.sockets.end()) continue;
        ids->push_back(id);
        records->push_back(socket->second);
    }
    return true;
}

// Packets waiting for a slow peer move on whenever the group is polled. True when some still
// wait for room.
bool MoveUnsentOn(Socket& record) {
    if (record.type != NL_RELIABLE_PACKETS || record.blocking) return false;
    std::lock_guard<std::mutex> lock(record.writeMutex);
    hawknl::FlushPendingOutput(record);
    return record.pending.size() > record.pendingStart;
}

// Whether a read of a packet socket hands something over without the kernel.
bool HasFrameToHand(Socket& record) { return record.type == NL_RELIABLE_PACKETS && hawknl::HasWaitingFrame(record); }

int PollEntries(std::vector<pollfd>& entries, int timeout) {
    int rc;
    do {
        rc = poll(entries.data(), entries.size(), timeout);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) SetError(NL_SYSTEM_ERROR);
    return rc;
}

// Milliseconds from now until `deadline`, rounded up so that a wait never ends before it; -1
// for no deadline.
int MillisecondsUntil(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int>(std::min<long long>((left + 999) / 1000, INT_MAX));
}

}  // namespace

NLint nlPollGroup(NLint group, NLenum name, NLsocket* sockets, NLint number, NLint timeout) {
    if (name != NL_READ_STATUS) {
        SetError(NL_INVALID_ENUM);
        return NL_INVALID;
    }
    if (!sockets) {
        SetError(NL_NULL_POINTER);
        return NL_INVALID;
    }
    std::vector<NLsocket> ids;
    std::vector<std::shared_ptr<Socket>> records;
    if (!GroupMembers(group, &ids, &records)) return NL_INVALID;
    std::vector<pollfd> entries;
    std::vector<bool> waiting;
    bool anyWaiting = false;
    for (auto& record : records) {
        MoveUnsentOn(*record);
        entries.push_back(pollfd{record->fd, POLLIN, 0});
        waiting.push_back(HasFrameToHand(*record));
        anyWaiting = anyWaiting || waiting.back();
    }
    const int rc = PollEntries(entries, anyWaiting ? 0 : (timeout < 0 ? -1 : timeout));
    if (rc < 0) return NL_INVALID;
    NLint count = 0;
    for (std::size_t i = 0; i < entries.size() && count < number; ++i) {
        if (waiting[i] || (entries[i].revents & (POLLIN | POLLHUP | POLLERR))) sockets[count++] = ids[i];
    }
    return count;
}

NLint nlGroupsWait(const NLint* groups, NLint count, NLint wake, NLint timeout) {
    if (!groups && count > 0) {
        SetError(NL_NULL_POINTER);
        return NL_INVALID;
    }
    std::vector<NLsocket> ids;
    std::vector<std::shared_ptr<Socket>> records;
    for (NLint i = 0; i < count; ++i) {
        if (!GroupMembers(groups[i], &ids, &records)) return NL_INVALID;
    }
    Clock::time_point deadline = timeout < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeout);
    bool ready = false;
    std::vector<pollfd> entries;
    for (auto& record : records) {
        const short roomWanted = MoveUnsentOn(*record) ? POLLOUT : 0;
        entries.push_back(pollfd{record->fd, static_cast<short>(POLLIN | roomWanted), 0});
        ready = ready || HasFrameToHand(*record);
        Clock::time_point frameEnd;
        if (record->type == NL_RELIABLE_PACKETS && hawknl::OpenFrameDeadline(*record, &frameEnd)) {
            deadline = std::min(deadline, frameEnd);
        }
    }
    if (wake >= 0) entries.push_back(pollfd{wake, POLLIN, 0});
    const int rc = PollEntries(entries, ready ? 0 : MillisecondsUntil(deadline));
    if (rc < 0) return NL_INVALID;
    if (ready || rc > 0) return 1;
    // The time that ran out may have been a frame's.
    return std::any_of(records.begin(), records.end(), [](const auto& record) { return HasFrameToHand(*record); }) ? 1 : 0;
}
