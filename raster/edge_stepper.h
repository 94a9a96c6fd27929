// The exact edge stepper shared by both triangle paths: on every pixel row an edge yields the
// first column whose top-left sample point lies on or right of it, with no rounding error, by a
// floor-division set-up and an error term per row. Also the 64-bit gradient product both paths
// use.
#pragma once

#include <cstdint>

#include "platform/host/integer_convert.h"
#include "raster/fixed_reciprocal.h"
#include "raster/raster_vertex.h"

namespace swr {

struct EdgeStepper {
    int32_t x;            // first column at or right of the edge on row y
    int32_t xStep;        // whole columns per row (floor)
    int32_t errorStep;    // remainder added to error per row
    int32_t denominator;  // 16 x the edge's height in Fixed28_4 units
    int32_t error;        // 0 <= error < denominator
    int32_t y;            // current row
    int32_t rowsLeft;     // rows still to walk

    // Sets up the edge from s down to t. An edge without rows gets only y and rowsLeft.
    void SetUp(const RasterVertex& s, const RasterVertex& t) {
        y = WrapAdd(s.y, 15) >> 4;
        rowsLeft = WrapSub(WrapAdd(t.y, 15) >> 4, y);
        if (rowsLeft == 0) return;
        const int32_t dx = WrapSub(t.x, s.x);
        const int32_t dy = WrapSub(t.y, s.y);
        denominator = WrapMul(16, dy);
        // ceil(Xc / 16) as a floor division: Xc = s.x + dx * (16*y - s.y) / dy.
        int32_t numerator = WrapMul(s.x, dy);
        numerator = WrapAdd(numerator, WrapMul(WrapMul(16, y), dx));
        numerator = WrapSub(numerator, WrapMul(dx, s.y));
        numerator = WrapSub(WrapAdd(numerator, denominator), 1);
        FloorDivMod(numerator, denominator, x, error);
        // An edge steeper than 45 degrees moves less than a column a row: no division needed.
        const int32_t across = WrapMul(16, dx);
        if (denominator > 0 && across >= 0 && across < denominator) {
            xStep = 0;
            errorStep = across;
        } else {
            FloorDivMod(across, denominator, xStep, errorStep);
        }
    }

    // One row down; returns true when the error carried one more column.
    bool Advance() {
        x = WrapAdd(x, xStep);
        error = WrapAdd(error, errorStep);
        bool carried = false;
        if (error >= denominator) {
            x = WrapAdd(x, 1);
            error = WrapSub(error, denominator);
            carried = true;
        }
        y = WrapAdd(y, 1);
        rowsLeft = WrapSub(rowsLeft, 1);
        return carried;
    }

    // Steps `rows` rows down at once (rows >= 0), leaving the edge exactly as that many Advance
    // calls would, and returns how many of them carried (modulo 2^32). Only for an edge whose
    // error term is exact (below): the triangle drawer walks no other.
    uint32_t Jump(int32_t rows) {
        const int64_t total = error + static_cast<int64_t>(rows) * errorStep;
        const uint32_t carries = static_cast<uint32_t>(total / denominator);
        error = static_cast<int32_t>(total % denominator);
        x = WrapAdd(WrapAdd(x, WrapMul(rows, xStep)), static_cast<int32_t>(carries));
        y = WrapAdd(y, rows);
        rowsLeft = WrapSub(rowsLeft, rows);
        return carries;
    }

    // Whether the walks may step this edge: it has no rows, or its error term is exact.
    bool Walkable() const { return rowsLeft <= 0 || ErrorTermExact(); }

    // Whether error + errorStep stays below 2^31 with both inside [0, denominator): then each row
    // adds errorStep and takes away the denominator once it is reached, as in exact arithmetic.
    // Every edge between vertices of the input range (raster_vertex.h) is exact, whatever its
    // numerator did: its denominator is below 2^24. Only an edge far outside that range can have
    // an error term that wraps, and the triangle drawer draws none of its rows.
    bool ErrorTermExact() const {
        return denominator > 0 && error >= 0 && error < denominator && errorStep >= 0 && errorStep < denominator &&
               static_cast<int64_t>(denominator) + errorStep <= (static_cast<int64_t>(1) << 31);
    }
};

// (difference x reciprocal) >> 28 with the low 64 bits of the signed product kept, as the plane
// gradients are formed: positions carry 4 fraction bits, the area 8, its reciprocal 24.
inline int32_t GradientProduct(int64_t difference, int32_t reciprocal) {
    const uint64_t product = static_cast<uint64_t>(difference) * static_cast<uint64_t>(static_cast<int64_t>(reciprocal));
    return Low32(static_cast<int64_t>(product) >> 28);
}

// Offset of the sample point of pixel (x, y) from vertex s, then the value there:
// start + ((ddx * ex) >> 4) + ((ddy * ey) >> 4), each product in 32 bits.
inline int32_t ValueAtPixel(int32_t start, int32_t ddx, int32_t ddy, int32_t ex, int32_t ey) {
    return WrapAdd(WrapAdd(start, WrapMul(ddx, ex) >> 4), WrapMul(ddy, ey) >> 4);
}

}  // namespace swr
