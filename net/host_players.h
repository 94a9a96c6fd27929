// The host's table of every member's players. Rows are found by id and a connection's rows by
// connection in constant time, so routing a packet costs the same with 6,000 players as with
// ten; the named rows are also kept in registration order (ids rise with it) for the count and
// index requests and for broadcasts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/net_player.h"

class HostPlayerTable {
public:
    // A named row as a broadcast or an index request sees it.
    struct Named {
        int32_t id;
        NLsocket socket;
    };

    const NetPlayer* Find(int32_t id) const;
    // The row with that id only when it was registered over `connection`.
    const NetPlayer* FindOn(int32_t id, NLsocket connection) const;
    // Rows registered over a connection.
    int CountOn(NLsocket connection) const;
    // Named rows in registration order.
    const std::vector<Named>& NamedRows() const { return named_; }

    // Adds a row; its id must be above every id added before.
    void Add(const NetPlayer& player);
    // Removes the row with that id registered over `connection`; false when there is none.
    bool Remove(int32_t id, NLsocket connection);
    // Removes every row registered over a connection; their ids.
    std::vector<int32_t> RemoveConnection(NLsocket connection);
    void clear();
    std::size_t size() const { return rows_.size(); }

private:
    void Unname(int32_t id);

    std::unordered_map<int32_t, NetPlayer> rows_;
    std::unordered_map<NLsocket, std::vector<int32_t>> byConnection_;
    std::vector<Named> named_;
};
