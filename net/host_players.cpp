// The host's player table: rows by id, ids by connection, named rows in order.
#include "net/host_players.h"

#include <algorithm>
#include <utility>

// The pointer points into rows_ and stays valid until that row is erased.
const NetPlayer* HostPlayerTable::Find(int32_t id) const {
    const auto row = rows_.find(id);
    return row == rows_.end() ? nullptr : &row->second;
}

// Null both for an unknown id and for a row registered over another connection.
const NetPlayer* HostPlayerTable::FindOn(int32_t id, NLsocket connection) const {
    const NetPlayer* row = Find(id);
    return row && row->socket == connection ? row : nullptr;
}

int HostPlayerTable::CountOn(NLsocket connection) const {
    const auto ids = byConnection_.find(connection);
    return ids == byConnection_.end() ? 0 : static_cast<int>(ids->second.size());
}

void HostPlayerTable::Add(const NetPlayer& player) {
    rows_.emplace(player.id, player);
    byConnection_[player.socket].push_back(player.id);
    // Rows with a name are appended, so named_ stays sorted by id only while each id added is
    // higher than every earlier one.
    if (player.nameEmpty == 0) named_.push_back(Named{player.id, player.socket});
}

// Named rows are sorted by id, so one is found by halving.
void HostPlayerTable::Unname(int32_t id) {
    // Finds the first named row with id at or above the wanted one. It is erased only on an exact
    // match, so an unnamed id changes nothing.
    const auto it = std::lower_bound(named_.begin(), named_.end(), id,
                                     [](const Named& row, int32_t wanted) { return row.id < wanted; });
    if (it != named_.end() && it->id == id) named_.erase(it);
}

bool HostPlayerTable::Remove(int32_t id, NLsocket connection) {
    // FindOn makes sure the row belongs to this connection, so the byConnection_ entry exists and
    // holds the id for the erase below.
    if (!FindOn(id, connection)) return false;
    rows_.erase(id);
    Unname(id);
    const auto ids = byConnection_.find(connection);
    ids->second.erase(std::find(ids->second.begin(), ids->second.end(), id));
    // An emptied list is erased, so CountOn answers 0 from the entry being absent.
    if (ids->second.empty()) byConnection_.erase(ids);
    return true;
}

std::vector<int32_t> HostPlayerTable::RemoveConnection(NLsocket connection) {
    const auto ids = byConnection_.find(connection);
    if (ids == byConnection_.end()) return {};
    for (int32_t id : ids->second) rows_.erase(id);
    // Named rows are filtered by socket rather than looked up by id, in one pass that keeps their
    // order.
    named_.erase(std::remove_if(named_.begin(), named_.end(), [connection](const Named& row) { return row.socket == connection; }),
                 named_.end());
    // The ids are moved out before their entry is erased. An unknown connection has already
    // returned an empty vector.
    std::vector<int32_t> removed = std::move(ids->second);
    byConnection_.erase(ids);
    return removed;
}

void HostPlayerTable::clear() {
    rows_.clear();
    byConnection_.clear();
    named_.clear();
}
