// The path finder's node pool, open list and closed-set hash table.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"
#include "pathfind/open_list.h"

// Capacity four takes nodes 0 to 3, and node 4 is refused even though its f of 0.5 is the
// smallest, so a full list rejects new entries rather than evicting one, and node 4 never comes
// out of PopFirst.
TEST(OpenList, TakesSmallestFThenEarliestEntryAndRefusesWhenFull) {
    Node nodes[5];
    const float fs[5] = {2.0f, 1.0f, 2.0f, 1.0f, 0.5f};
    for (int i = 0; i < 5; ++i) nodes[i].f = fs[i];
    OpenList open;
    ASSERT_TRUE(open.Resize(4));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(open.Push(&nodes[i]));
    EXPECT_FALSE(open.Push(&nodes[4]));
    EXPECT_FALSE(open.Contains(&nodes[4]));
    EXPECT_EQ(open.Count(), 4u);

    // Node 1 leaves and enters again: it now comes after node 3 of the same f.
    open.Remove(&nodes[1]);
    EXPECT_FALSE(open.Contains(&nodes[1]));
    EXPECT_TRUE(open.Push(&nodes[1]));
    // Smallest f comes first, and ties go by order of entry. Nodes 3 and 1 share f 1, but node 1
    // re-entered last, so 3 precedes it. Nodes 0 and 2 share f 2 and keep their entry order.
    const Node* expected[] = {&nodes[3], &nodes[1], &nodes[0], &nodes[2]};
    for (const Node* n : expected) EXPECT_EQ(open.PopFirst(), n);
    EXPECT_TRUE(open.Empty());
}

// Pushes, removals from anywhere and pops mixed, against a plain list sorted by (f, entry).
TEST(OpenList, MixedOperationsMatchASortedModel) {
    constexpr int kNodes = 64;
    std::vector<Node> nodes(kNodes);
    OpenList open;
    ASSERT_TRUE(open.Resize(40));
    // Pairs compare f first and then the entry counter, so min_element on the model names exactly
    // the node the open list must pop.
    std::vector<std::pair<std::pair<float, int>, Node*>> model;  // ((f, entry), node)
    int entry = 0;
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        const uint32_t r = random();
        Node* n = &nodes[r % kNodes];
        // A node not yet in the list is pushed on about two steps in three; on the other third the
        // step falls through to the pop branch.
        if (!open.Contains(n) && r % 3 != 0) {
            n->f = static_cast<float>(random() % 6);  // few values: many ties
            const bool pushed = open.Push(n);
            // Push must fail exactly when the model already holds 40 entries, the capacity given
            // to Resize.
            ASSERT_EQ(pushed, model.size() < 40);
            // The entry counter advances only on a successful push, so a refused push takes no
            // place in the tie order.
            if (pushed) model.push_back({{n->f, entry++}, n});
        } else if (open.Contains(n)) {
            open.Remove(n);
            model.erase(std::find_if(model.begin(), model.end(), [n](const auto& e) { return e.second == n; }));
        } else if (!model.empty()) {
            const auto first = std::min_element(model.begin(), model.end());
            ASSERT_EQ(open.PopFirst(), first->second) << "step " << step;
            model.erase(first);
        }
        ASSERT_EQ(open.Count(), model.size());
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
    // Init(0) returns 0 but leaves the three-node block and the hand-out position as they were.
    EXPECT_EQ(pool.Init(0), 0);
    EXPECT_EQ(pool.Size(), 3);
    EXPECT_EQ(pool.NextFree(), 3);
    // Five GiveBack calls against three taken nodes leave NextFree at 0, not below it, and the
    // next Take hands out the first node again.
    for (int i = 0; i < 5; ++i) pool.GiveBack();
    EXPECT_EQ(pool.NextFree(), 0);
    EXPECT_EQ(pool.Take(), first);
}

TEST(NodeHashTable, SizesAndBuckets) {
    NodeHashTable table;
    EXPECT_EQ(table.BucketCount(), 1u);
    struct Case { int32_t asked, bits; };
    const Case cases[] = {{8, 8}, {9, 8}, {30, 24}, {0, 0}, {1, 0}};
    // Each expected bit count equals the request rounded down to a multiple of eight: 9 gives 8,
    // 30 gives 24 and 1 gives 0.
    for (const Case& c : cases) EXPECT_EQ(table.SetSize(c.asked), c.bits) << c.asked;
    table.SetSize(8);
    // At SetSize(8) each coordinate adds its low four bits, as 3 | 5 << 4 below shows. 17 differs
    // from 1 only in bit 4, so (1, 1) and (17, 17) share a bucket.
    EXPECT_EQ(table.BucketOf(1, 1), table.BucketOf(17, 17));
    EXPECT_EQ(table.BucketOf(3, 5), 3u | (5u << 4));
}

TEST(NodeHashTable, FindUnlinkAndIterate) {
    NodeFactory pool;
    pool.Init(8);
    NodeHashTable table;
    table.SetSize(8);
    // (1, 1), (17, 17) and (33, 1) all have low four bits 1 in both x and y, so three of the four
    // nodes share one chain.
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
    // Unlink removes and returns the node that the last Find left in the cursor. After a failed
    // Find the cursor holds no node and Unlink returns nullptr.
    EXPECT_EQ(table.Unlink(cursor), nodes[1]);
    EXPECT_EQ(table.Find(17, 17, cursor), nullptr);
    EXPECT_EQ(table.Unlink(cursor), nullptr);
    EXPECT_EQ(table.Find(1, 1, cursor), nodes[0]);
    EXPECT_EQ(table.Count(), 3);

    std::set<Node*> seen;
    // The visiting order is not checked, so the nodes are gathered into a set.
    for (Node* n = table.Begin(cursor); n != nullptr; n = table.Next(cursor)) seen.insert(n);
    EXPECT_EQ(seen, (std::set<Node*>{nodes[0], nodes[2], nodes[3]}));

    // Taking while iterating empties the table and visits every node once.
    seen.clear();
    table.Insert(nodes[1]);
    // TakeAndAdvance returns the cursor's node, takes it out of the table and moves the cursor on;
    // the loop ends once cursor.node is null.
    for (table.Begin(cursor); cursor.node != nullptr;) seen.insert(table.TakeAndAdvance(cursor));
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(table.Count(), 0);

    for (Node* n : nodes) table.Insert(n);
    NodeHashTable view(table);  // shares the chains
    EXPECT_EQ(view.Find(33, 1, cursor), nodes[3]);
    // All four nodes were taken from the pool; after Clear the pool's NextFree is back at 0.
    table.Clear(pool);
    EXPECT_EQ(pool.NextFree(), 0);
    EXPECT_EQ(table.Count(), 0);
}

// Removal through the back links, after unlinks and takes have rewired the chains: the other
// nodes of the chain stay findable and removable.
TEST(NodeHashTable, RemoveTakesANodeOutWithoutAWalk) {
    NodeFactory pool;
    pool.Init(6);
    NodeHashTable table;
    table.SetSize(8);
    std::vector<Node*> nodes;  // one chain: cells that agree in their low four bits
    for (int i = 0; i < 6; ++i) {
        Node* n = pool.Take();
        n->x = 1 + 16 * i;
        n->y = 2;
        table.InsertNew(n);
        nodes.push_back(n);
    }
    NodeHashTable::Cursor cursor;
    ASSERT_EQ(table.Find(nodes[3]->x, 2, cursor), nodes[3]);
    table.Unlink(cursor);            // the chain is now 5 4 2 1 0
    // Remove gets only the node, with no table or cursor, yet Count falls from 5 after the Unlink
    // to 2 after these three calls.
    NodeHashTable::Remove(nodes[2]);  // middle
    NodeHashTable::Remove(nodes[5]);  // head
    NodeHashTable::Remove(nodes[0]);  // last
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Find(nodes[4]->x, 2, cursor), nodes[4]);
    EXPECT_EQ(table.Find(nodes[1]->x, 2, cursor), nodes[1]);
    EXPECT_EQ(table.Find(nodes[2]->x, 2, cursor), nullptr);
    // A node that was removed can be inserted again and is the only one left once nodes 4 and 1
    // go.
    table.InsertNew(nodes[2]);
    NodeHashTable::Remove(nodes[4]);
    NodeHashTable::Remove(nodes[1]);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Begin(cursor), nodes[2]);
    EXPECT_EQ(table.TakeAndAdvance(cursor), nodes[2]);
    EXPECT_EQ(table.Count(), 0);
}
