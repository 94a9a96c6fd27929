// The path finder's node pool, ring buffer and closed-set hash table.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "pathfind/fixed_deque.h"
#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"

namespace {

// The deque's entries from head to tail.
std::vector<int> Entries(const FixedDeque<int>& d) {
    std::vector<int> out;
    for (uint32_t i = 0; i < d.Count(); ++i) out.push_back(d.At(i));
    return out;
}

// Capacity 4 holding 30, 31, 32 at array indices 3, 0, 1 (head 3, tail 2).
void FillWrapped(FixedDeque<int>& d) {
    d.Resize(4);
    for (int v : {0, 0, 0, 30}) d.PushBack(v);
    d.Remove(0);
    d.Remove(0);
    d.Remove(0);  // head 3, tail 0
    d.PushBack(31);
    d.PushBack(32);
}

}  // namespace

TEST(FixedDeque, FillsToCapacityAndRefusesMore) {
    FixedDeque<int> d;
    d.Resize(4);
    for (int v = 1; v <= 4; ++v) EXPECT_TRUE(d.PushBack(v));
    EXPECT_TRUE(d.Full());
    EXPECT_FALSE(d.Empty());
    EXPECT_EQ(d.Head(), d.Tail());
    EXPECT_FALSE(d.Insert(0, 9));
    EXPECT_FALSE(d.Insert(2, 9));
    EXPECT_FALSE(d.PushBack(9));
    EXPECT_EQ(Entries(d), (std::vector<int>{1, 2, 3, 4}));
}

TEST(FixedDeque, RemovingAtEitherEndOfAWrappedBuffer) {
    struct Case { uint32_t index; uint32_t head, tail; std::vector<int> left; };
    const Case cases[] = {
        {2, 3, 1, {30, 31}},  // the entry at array index 1
        {0, 0, 2, {31, 32}},  // the entry at array index 3; head wraps to 0
        {1, 0, 2, {30, 32}},  // middle: copied into the spare array from index 0
    };
    for (const Case& c : cases) {
        FixedDeque<int> d;
        FillWrapped(d);
        ASSERT_EQ(d.Head(), 3u);
        ASSERT_EQ(d.Tail(), 2u);
        EXPECT_TRUE(d.Remove(c.index));
        EXPECT_EQ(d.Head(), c.head) << c.index;
        EXPECT_EQ(d.Tail(), c.tail) << c.index;
        EXPECT_EQ(Entries(d), c.left) << c.index;
        EXPECT_FALSE(d.Remove(2));
    }
}

TEST(FixedDeque, InsertingAtTheFrontAndInTheMiddle) {
    FixedDeque<int> d;
    d.Resize(4);
    d.PushBack(10);
    EXPECT_TRUE(d.Insert(0, 5));  // head 0 wraps to 3
    EXPECT_EQ(d.Head(), 3u);
    d.PushBack(20);
    EXPECT_TRUE(d.Insert(2, 15));  // the middle insertion that fills the buffer
    EXPECT_EQ(d.Head(), 0u);
    EXPECT_EQ(d.Tail(), 0u);
    EXPECT_FALSE(d.Empty());
    EXPECT_EQ(Entries(d), (std::vector<int>{5, 10, 15, 20}));
    EXPECT_EQ(d.PopBack(), 20);
    EXPECT_EQ(d.PopBack(), 15);
    EXPECT_EQ(d.PopBack(), 10);
    EXPECT_EQ(d.PopBack(), 5);
    EXPECT_TRUE(d.Empty());
    EXPECT_FALSE(d.Insert(1, 1));  // past the count
}

TEST(FixedDeque, SortedInsertionKeepsMatchingAModel) {
    // Ends and middles mixed on a wrapping buffer, checked against a plain vector.
    FixedDeque<int> d;
    d.Resize(7);
    std::vector<int> model;
    uint32_t seed = 12345;
    for (int step = 0; step < 400; ++step) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = seed >> 16;
        if ((r & 3) != 0 && model.size() < 7) {
            const uint32_t at = r % (model.size() + 1);
            ASSERT_TRUE(d.Insert(at, step));
            model.insert(model.begin() + at, step);
        } else if (!model.empty()) {
            const uint32_t at = r % model.size();
            ASSERT_TRUE(d.Remove(at));
            model.erase(model.begin() + at);
        }
        ASSERT_EQ(Entries(d), model) << "step " << step;
    }
}

TEST(NodeFactory, HandsOutInOrderAndKeepsItsPoolOnZero) {
    NodeFactory pool;
    EXPECT_EQ(pool.Take(), nullptr);
    ASSERT_EQ(pool.Init(3), 1);
    Node* first = pool.Take();
    Node* second = pool.Take();
    EXPECT_EQ(second, first + 1);  // one contiguous block
    EXPECT_NE(pool.Take(), nullptr);
    EXPECT_EQ(pool.Take(), nullptr);
    EXPECT_EQ(pool.Init(0), 0);
    EXPECT_EQ(pool.Size(), 3);
    EXPECT_EQ(pool.NextFree(), 3);
    for (int i = 0; i < 5; ++i) pool.GiveBack();
    EXPECT_EQ(pool.NextFree(), 0);
    EXPECT_EQ(pool.Take(), first);
}

TEST(NodeHashTable, SizesAndBuckets) {
    NodeHashTable table;
    EXPECT_EQ(table.BucketCount(), 1u);
    struct Case { int32_t asked, bits; };
    const Case cases[] = {{8, 8}, {9, 8}, {30, 24}, {0, 0}, {1, 0}};
    for (const Case& c : cases) EXPECT_EQ(table.SetSize(c.asked), c.bits) << c.asked;
    table.SetSize(8);
    EXPECT_EQ(table.BucketOf(1, 1), table.BucketOf(17, 17));
    EXPECT_EQ(table.BucketOf(3, 5), 3u | (5u << 4));
}

TEST(NodeHashTable, FindUnlinkAndIterate) {
    NodeFactory pool;
    pool.Init(8);
    NodeHashTable table;
    table.SetSize(8);
    const int32_t cells[][2] = {{1, 1}, {17, 17}, {2, 3}, {33, 1}};
    std::vector<Node*> nodes;
    for (const auto& cell : cells) {
        Node* n = pool.Take();
        n->x = cell[0];
        n->y = cell[1];
        EXPECT_TRUE(table.Insert(n));
        nodes.push_back(n);
    }
    EXPECT_FALSE(table.Insert(nodes[1]));  // already chained
    EXPECT_FALSE(table.Insert(nullptr));
    EXPECT_EQ(table.Count(), 4);

    NodeHashTable::Cursor cursor;
    EXPECT_EQ(table.Find(1, 1, cursor), nodes[0]);  // shares its bucket with (17, 17)
    EXPECT_EQ(table.Find(17, 17, cursor), nodes[1]);
    EXPECT_EQ(table.Unlink(cursor), nodes[1]);
    EXPECT_EQ(table.Find(17, 17, cursor), nullptr);
    EXPECT_EQ(table.Unlink(cursor), nullptr);
    EXPECT_EQ(table.Find(1, 1, cursor), nodes[0]);
    EXPECT_EQ(table.Count(), 3);

    std::set<Node*> seen;
    for (Node* n = table.Begin(cursor); n != nullptr; n = table.Next(cursor)) seen.insert(n);
    EXPECT_EQ(seen, (std::set<Node*>{nodes[0], nodes[2], nodes[3]}));

    // Taking while iterating empties the table and visits every node once.
    seen.clear();
    table.Insert(nodes[1]);
    for (table.Begin(cursor); cursor.node != nullptr;) seen.insert(table.TakeAndAdvance(cursor));
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(table.Count(), 0);

    for (Node* n : nodes) table.Insert(n);
    NodeHashTable view(table);  // shares the chains
    EXPECT_EQ(view.Find(33, 1, cursor), nodes[3]);
    table.Clear(pool);
    EXPECT_EQ(pool.NextFree(), 0);
    EXPECT_EQ(table.Count(), 0);
}
