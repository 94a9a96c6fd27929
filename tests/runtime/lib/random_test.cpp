// ISAAC with this system's seeding, and RandomInteger.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/lib/random.h"

namespace {

// Every test starts from the state at load: all zero.
class Random : public testing::Test {
protected:
    void SetUp() override { gIsaac = IsaacState{}; }
    void TearDown() override { gIsaac = IsaacState{}; }
};

bool SameState(const IsaacState& x, const IsaacState& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

}  // namespace

TEST_F(Random, KnownWordsAfterKnownSeeds) {
    struct Case { uint32_t seed; uint32_t words[3]; };
    const Case cases[] = {
        {0, {0x52F1B2DAu, 0x2BDD209Eu, 0x688C57F1u}},
        {2147483647u, {0x6353F8DDu, 0x3F1EE367u, 0x79762681u}},
    };
    for (const Case& c : cases) {
        gIsaac = IsaacState{};
        IsaacSeed(c.seed);
        EXPECT_EQ(gIsaac.count, 256u);
        for (uint32_t word : c.words) EXPECT_EQ(IsaacGenerate(), word) << "seed " << c.seed;
    }
}

TEST_F(Random, ReseedingFoldsInTheLastResults) {
    IsaacSeed(0);
    IsaacGenerate();
    IsaacSeed(0);  // results of the last cycle are not zero now
    EXPECT_NE(IsaacGenerate(), 0x52F1B2DAu);
}

TEST_F(Random, RandomIntegerRanges) {
    IsaacSeed(2147483647u);
    EXPECT_EQ(RandomInteger(6), 1);
    EXPECT_EQ(RandomInteger(6), 0);
    EXPECT_EQ(RandomInteger(6), 1);

    for (int i = 0; i < 200; ++i) {
        const double r = RandomInteger(9.7);  // truncated to 9
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 9);
        EXPECT_EQ(r, static_cast<int>(r));
    }
}

TEST_F(Random, RandomIntegerAtTheEdges) {
    IsaacSeed(5);
    const IsaacState seeded = gIsaac;
    for (double n : {0.0, -3.0}) {
        EXPECT_EQ(RandomInteger(n), 0);
        EXPECT_TRUE(SameState(gIsaac, seeded)) << n;
    }
    EXPECT_EQ(RandomInteger(0.5), 0);  // in range 0..0, but a cycle ran
    EXPECT_FALSE(SameState(gIsaac, seeded));

    // The whole 32-bit range and beyond: the raw word, no division by zero.
    for (double n : {4294967295.0, 1e12}) {
        IsaacState before = gIsaac;
        const double r = RandomInteger(n);
        gIsaac = before;
        EXPECT_EQ(r, IsaacGenerate()) << n;
    }
    IsaacState before = gIsaac;
    const double r = RandomInteger(4294967294.0);
    gIsaac = before;
    EXPECT_EQ(r, IsaacGenerate() % 4294967295u);
}
