// NodeHashTable: the path finder's closed set, search nodes chained through their own hash
// links in 2^bits buckets keyed by the low bits of the cell's x and y. Every node also keeps the
// address of the pointer that points at it, so a node leaves its chain without a walk along it. The table owns only its
// bucket array; the nodes belong to the NodeFactory pool.
#pragma once

#include <cstdint>
#include <memory>

#include "pathfind/node.h"
#include "pathfind/node_factory.h"

class NodeHashTable {
public:
    // A position in the table: bucket, node, and the pointer that points at the node (the bucket
    // slot or the previous node's hash link), so the node can be unlinked in place.
    struct Cursor {
        const NodeHashTable* table = nullptr;
        uint32_t bucket = 0;
        Node* node = nullptr;
        Node** link = nullptr;
    };

    NodeHashTable();
    virtual ~NodeHashTable() = default;
    // Copies share the nodes and start out with the same chains: a view, not a second set.
    NodeHashTable(const NodeHashTable& other);
    NodeHashTable& operator=(const NodeHashTable& other);

    // Bits above 24 become 24 and odd bits go down by one; the buckets start empty. Nodes in
    // the old buckets are not given back. Returns the bits used.
    int32_t SetSize(int32_t bits);
    int32_t Bits() const { return bits_; }
    uint32_t BucketCount() const { return uint32_t{1} << bits_; }
    uint32_t BucketOf(int32_t x, int32_t y) const;

    // Links the node in front of its bucket's chain; false for null or a node already there.
    bool Insert(Node* node);
    // Links a node that the caller knows is in no chain of this table, without walking its
    // bucket's chain to make sure: the search keeps that knowledge in Node::closed.
    void InsertNew(Node* node) { LinkInFront(buckets_[BucketOf(node->x, node->y)], node); }
    // Takes a node out of its chain in place, through the back link its last linking left in
    // it: no walk along the chain. The node must be in a chain of this table (not of a copy).
    static void Remove(Node* node);

    // The node of cell (x, y), or null; the cursor remembers where it was found.
    Node* Find(int32_t x, int32_t y, Cursor& cursor) const;
    // Takes the cursor's node out of its chain and returns it; null when the cursor holds none.
    Node* Unlink(Cursor& cursor) const;

    int32_t Count() const;

    // Gives one node back to the pool per node in the table, then empties every bucket.
    void Clear(NodeFactory& pool);
    // Empties every bucket without touching the pool.
    void Clear();

    // Iteration over all nodes: bucket by bucket, each chain newest first.
    Node* Begin(Cursor& cursor) const;
    Node* Next(Cursor& cursor) const;
    // Returns the cursor's node after moving the cursor on and unlinking the node.
    Node* TakeAndAdvance(Cursor& cursor) const;

private:
    static void LinkInFront(Node*& head, Node* node);
    // Unlinks the node that `link` points at; its follower takes over the link.
    static void UnlinkAt(Node** link, Node* node);
    // The first node at or after the given bucket.
    Node* FirstFrom(uint32_t bucket, Cursor& cursor) const;

    std::unique_ptr<Node*[]> buckets_;
    int32_t bits_ = 0;
};
