// Display lists: the converted vertices of a draw, indexed as triangles, with the flags that say
// which attributes they carry. Lists are recorded once and replayed with DisplayList::Draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/fixed_point.h"

struct FxContext;

// Eleven 16.16 values, 44 bytes; colours run 0..1.0 per channel.
struct ListVertex {
    Fixed16_16 x, y, z;
    Fixed16_16 nx, ny, nz;
    Fixed16_16 r, g, b;
    Fixed16_16 u, v;
};
static_assert(sizeof(ListVertex) == 44, "a list vertex is eleven 32-bit values");

// Index into a list's vertices or, inside the geometry processor, its batch; -1 drops a primitive.
using VertexIndex = int32_t;

// Storage of lists grows in steps of 128 from a first capacity of 512, so that steady drawing and
// re-recording reuse what they have.
constexpr size_t kListFirstCapacity = 512;
constexpr size_t kListGrowthStep = 128;

// The capacity for a count that has reached the old capacity: the first capacity when the count
// fits in it, else the count rounded down to a whole step plus one step.
inline size_t GrowCapacity(size_t count, size_t step = kListGrowthStep,
                           size_t first = kListFirstCapacity) {
    return count <= first ? first : count / step * step + step;
}

// Makes room for count elements by the growth rule, keeping the elements already held.
template <class T>
void ReserveByGrowthRule(std::vector<T>& storage, size_t count) {
    if (count >= storage.capacity()) storage.reserve(GrowCapacity(count));
}

// Error codes of FxGetError.
constexpr int kFxNoError = 0;
constexpr int kFxOutOfMemory = 0x0505;

// The error noted since the last call (a list or draw whose storage could not be obtained; that
// list is left empty and the draw draws nothing), then kFxNoError again.
int FxGetError();

// The bytes of list table that FxGenLists(n) would newly allocate: 0 when freed numbers or the
// table's spare room take the n lists. Lets a caller with a memory budget charge the table's
// growth (each growth copies the whole table) before it asks.
size_t FxGenListsNewBytes(int n);

struct DisplayList {
    std::vector<ListVertex> vertices;
    std::vector<VertexIndex> indices;  // three per triangle
    int32_t hasUv = 0;
    int32_t hasColour = 0;
    int32_t hasNormal = 0;

    // Draws the list's complete triangles with the context's current state; a list without
    // indices changes nothing.
    void Draw(FxContext& context) const;
};
