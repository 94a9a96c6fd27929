// The reciprocals' seed comes from a precomputed table: both Newton variants must equal a plain
// restatement (seed picked by the leading-zero count and the three bits below the leading one,
// then two Newton steps) for every leading-zero count, every three-bit pattern and a spread of low
// bits, both signs, and a large random sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "raster/fixed_reciprocal.h"

namespace {

int32_t PlainSeed(uint32_t m) {
    const int leading = m == 0 ? 31 : __builtin_clz(m);
    const uint32_t index = leading > 28 ? 0u : (m >> (28 - leading)) & 7u;
    const uint32_t seed = static_cast<uint32_t>(kReciprocalSeeds[index]) << 2;
    return static_cast<int32_t>(leading > 16 ? seed << (leading - 16) : seed >> (16 - leading));
}

// fractionBits 16: FixedReciprocal; 24: AreaReciprocal.
int32_t PlainReciprocal(int32_t a, int fractionBits) {
    if (a == 0) return INT32_MAX;
    const uint32_t mu = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
    const int64_t m = static_cast<int32_t>(mu);
    int32_t x = PlainSeed(mu);
    const int64_t two = int64_t{2} << fractionBits;
    for (int step = 0; step < 2; ++step) {
        const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(two - static_cast<int32_t>((m * x) >> (32 - fractionBits))));
        x = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((static_cast<int64_t>(x) * e) >> fractionBits)));
    }
    return a < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : x;
}

void ExpectBothMatch(uint32_t bits) {
    const int32_t a = static_cast<int32_t>(bits);
    ASSERT_EQ(FixedReciprocal(a), PlainReciprocal(a, 16)) << "argument " << a;
    ASSERT_EQ(AreaReciprocal(a), PlainReciprocal(a, 24)) << "argument " << a;
    if (a != 0) {
        ASSERT_EQ(FixedReciprocalUnchecked(a), FixedReciprocal(a)) << "argument " << a;
    }
}

TEST(ReciprocalSeedTest, TableSeedAgreesWithThePlainSeed) {
    EXPECT_EQ(FixedReciprocalUnchecked(0), 0);
    for (int top = 0; top < 32; ++top) {
        const uint32_t leadingOne = 1u << top;
        for (uint32_t pattern = 0; pattern < 8; ++pattern) {
            const uint32_t high = leadingOne | (top >= 3 ? pattern << (top - 3) : (pattern & (leadingOne - 1)));
            const uint32_t below = top >= 3 ? (1u << (top - 3)) - 1 : 0u;
            for (uint32_t low : {0u, 1u, below / 2, below}) {
                const uint32_t m = high | (low & below);
                ExpectBothMatch(m);
                ExpectBothMatch(0u - m);
            }
        }
    }
    for (uint32_t m : {0u, 1u, 2u, 3u, 7u, 8u, 15u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu}) ExpectBothMatch(m);
    std::mt19937 random(2718);
    for (int i = 0; i < 300000; ++i) {
        const uint32_t value = random();
        ExpectBothMatch(value >> (random() % 32));  // spread over every magnitude
    }
}

}  // namespace
