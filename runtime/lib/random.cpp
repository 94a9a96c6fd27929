// ISAAC random numbers: the published cycle and mix, the system's seeding, RandomInteger.
#include "runtime/lib/random.h"

#include "platform/host/integer_convert.h"

IsaacState gIsaac = {};

namespace {

constexpr uint32_t kGoldenRatio = 0x9e3779b9u;

// The eight-word mix of the published initialisation.
void Mix(uint32_t w[8]) {
    w[0] ^= w[1] << 11; w[3] += w[0]; w[1] += w[2];
    w[1] ^= w[2] >> 2;  w[4] += w[1]; w[2] += w[3];
    w[2] ^= w[3] << 8;  w[5] += w[2]; w[3] += w[4];
    w[3] ^= w[4] >> 16; w[6] += w[3]; w[4] += w[5];
    w[4] ^= w[5] << 10; w[7] += w[4]; w[5] += w[6];
    w[5] ^= w[6] >> 4;  w[0] += w[5]; w[6] += w[7];
    w[6] ^= w[7] << 8;  w[1] += w[6]; w[7] += w[0];
    w[7] ^= w[0] >> 9;  w[2] += w[7]; w[0] += w[1];
}

// Memory word picked by bits 2 to 9 of x.
uint32_t Indirect(const uint32_t* memory, uint32_t x) { return memory[(x >> 2) & 0xFFu]; }

// Adds a source block by block into the working words, mixing after each block and storing the
// words into memory.
void SeedPass(IsaacState& s, uint32_t w[8], const uint32_t* source) {
    for (int g = 0; g < 256; g += 8) {
        for (int k = 0; k < 8; ++k) w[k] += source[g + k];
        Mix(w);
        for (int k = 0; k < 8; ++k) s.memory[g + k] = w[k];
    }
}

}  // namespace

uint32_t IsaacGenerate() {
    IsaacState& s = gIsaac;
    uint32_t a = s.a;
    uint32_t b = s.b + (++s.c);
    for (int i = 0; i < 256; ++i) {
        const uint32_t x = s.memory[i];
        switch (i & 3) {
            case 0: a ^= a << 13; break;
            case 1: a ^= a >> 6; break;
            case 2: a ^= a << 2; break;
            default: a ^= a >> 16; break;
        }
        a += s.memory[(i + 128) & 0xFF];
        const uint32_t y = Indirect(s.memory, x) + a + b;
        s.memory[i] = y;
        b = Indirect(s.memory, y >> 8) + x;
        s.results[i] = b;
    }
    s.a = a;
    s.b = b;
    return s.results[0];
}

void IsaacSeed(uint32_t seed) {
    IsaacState& s = gIsaac;
    s.a = s.b = s.c = 0;
    uint32_t w[8];
    for (uint32_t& word : w) word = kGoldenRatio;

    // The seed enters here alone, added to the first word of each block.
    for (int g = 0; g < 256; g += 8) {
        w[0] += seed;
        Mix(w);
        for (int k = 0; k < 8; ++k) s.memory[g + k] = w[k];
    }
    for (int i = 0; i < 4; ++i) Mix(w);
    SeedPass(s, w, s.results);
    SeedPass(s, w, s.memory);
    IsaacGenerate();
    s.count = 256;
}

double RandomInteger(double n) {
    if (n <= 0) return 0;
    const uint32_t top = ToUInt32(n);
    const uint32_t word = IsaacGenerate();
    // top + 1 would wrap to 0: every word is already in range.
    if (top == UINT32_MAX) return word;
    return word % (top + 1u);
}
