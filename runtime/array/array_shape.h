// The sizes, strides and index check shared by the language's three array types, and the
// dimensioning rule that decides how much storage they need. Leans on integer_convert.h for
// the number-to-integer truncation and on runtime_error.h for errors 7 and 9.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayShape {
    int32_t stride1 = 0;  // d1
    int32_t stride2 = 0;  // d1 x d2
    int32_t stride3 = 0;  // d1 x d2 x d3
    int32_t d1 = 0;
    int32_t d2 = 0;
    int32_t d3 = 0;
    int32_t d4 = 0;
    int32_t dimensions = 0;  // 0 to 4
    int32_t capacity = 0;    // elements in the storage

    // Storage position of element (i, j, k, l), the first index fastest. Runtime error 9 for a
    // negative index, an array without storage, i not below d1, or a later index not below its
    // size (or not 0 where the size is 0).
    int32_t ElementIndex(bool hasStorage, int32_t i, int32_t j, int32_t k, int32_t l) const;

    // Stores the sizes, strides and dimension count of a dimensioning with sizes s1 to s4.
    void SetSizes(double s1, double s2, double s3, double s4);
};

// What a dimensioning needs of the storage.
struct ArrayStoragePlan {
    int32_t elements;  // the element count rounded down to a multiple of the block, plus a block
    bool renew;        // the old storage must be replaced (first size below 1, or too small)
};

// Sizes the storage for a dimensioning with sizes s1 to s4 into blocks of blockSize elements of
// elementSize bytes. Counts and storage sizes are computed in 64 bits; one that does not fit
// (more than 2147483647 elements, or more than 4294967295 bytes, as on the 32-bit device), or a
// size that is not a number, is runtime error 7 before anything changes.
ArrayStoragePlan PlanArrayStorage(int32_t capacity, double s1, double s2, double s3, double s4,
                                  int32_t blockSize, size_t elementSize);
