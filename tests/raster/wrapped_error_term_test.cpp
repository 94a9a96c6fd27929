// The error term of an edge whose 32-bit set-up wrapped, jumped many rows at once: each way of
// jumping (a rotation arc, runs, passes around the circle straight and mirrored, powers of the map,
// powers with too many arcs to square further) must leave the term and count the carries exactly
// as stepping it row by row does.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "raster/wrapped_error_term.h"
#include "runtime/lib/integer_convert.h"

namespace {

uint32_t StepRowByRow(int32_t& error, int32_t errorStep, int32_t denominator, uint32_t rows) {
    uint32_t carries = 0;
    for (uint32_t n = 0; n < rows; ++n) {
        const int32_t next = WrapAdd(error, errorStep);
        const bool carried = next >= denominator;
        error = carried ? WrapSub(next, denominator) : next;
        carries += carried ? 1u : 0u;
    }
    return carries;
}

void ExpectJumpEqualsSteps(const char* name, int32_t error, int32_t errorStep, int32_t denominator, uint32_t rows) {
    int32_t jumped = error, stepped = error;
    const uint32_t carries = swr::JumpWrappedErrorTerm(jumped, errorStep, denominator, rows);
    EXPECT_EQ(carries, StepRowByRow(stepped, errorStep, denominator, rows)) << name << " rows " << rows;
    EXPECT_EQ(jumped, stepped) << name << " rows " << rows;
}

TEST(WrappedErrorTermTest, JumpEqualsSteppingRowByRow) {
    const struct {
        const char* name;
        int32_t error, errorStep, denominator;
    } cases[] = {
        {"rotation from 0, reached from below it", -5, 7, 1000},
        {"rotation from 2^31, reached after a long run", 0, -300, -1000000},
        {"passes forward around the circle", -400000, 16112, -996784},
        {"passes backward around the circle", -17, -6541904, -6534720},
        {"passes six levels deep", 1828995680, -7476432, -7423632},
        {"short runs, powers of the map", 5, 0x3FFFFFF0, 0x60000000},
        {"powers with too many arcs to square", 1025748811, 803660995, 1661149633},
        {"denominator -2^31: every row carries", 12345, 999, INT32_MIN},
        {"denominator 0", -1, 1, 0},
        {"no step", 77, 0, -5},
    };
    for (const auto& c : cases)
        for (uint32_t rows : {0u, 1u, 63u, 5000u, 1u << 20, (1u << 24) + 12345u})
            ExpectJumpEqualsSteps(c.name, c.error, c.errorStep, c.denominator, rows);
}

TEST(WrappedErrorTermTest, SeededTermsJumpAsTheyStep) {
    std::mt19937 random(20261215);
    for (int trial = 0; trial < 300; ++trial) {
        // Every other one in multiples of 16, as a set-up gives them.
        const uint32_t mask = trial % 2 == 0 ? ~15u : ~0u;
        const int32_t denominator = static_cast<int32_t>(random() & mask);
        const int32_t errorStep = static_cast<int32_t>(random() & mask);
        const int32_t error = static_cast<int32_t>(random());
        ExpectJumpEqualsSteps("seeded", error, errorStep, denominator, random() % (1u << 16));
    }
}

}  // namespace
