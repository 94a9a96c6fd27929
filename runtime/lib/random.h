// The language's random numbers: the ISAAC generator (Bob Jenkins' published 256-word form)
// with this system's seeding, and RandomInteger on top. One generator, gIsaac, main thread only.
#pragma once

#include <cstdint>

struct IsaacState {
    uint32_t count;         // set by IsaacSeed; nothing reads it
    uint32_t results[256];  // the words of the last cycle
    uint32_t memory[256];
    uint32_t a;
    uint32_t b;
    uint32_t c;
};

// All zero until the engine's start-up seeds it.
extern IsaacState gIsaac;

// Seeds gIsaac: the seed is added into the first working word of every block of the first pass,
// which replaces the published start; the results of the last cycle feed the next pass.
void IsaacSeed(uint32_t seed);

// Runs one complete ISAAC cycle and returns its first result word.
uint32_t IsaacGenerate();

// 0 for n <= 0 (the generator untouched); else a generated word modulo truncu(n) + 1, an integer
// from 0 to truncu(n). For n of 4294967295 or more the raw word comes back.
double RandomInteger(double n);
