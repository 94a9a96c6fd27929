// NumberArray: the language's array of doubles, up to four dimensions, first index fastest.
// Storage of up to 16 numbers lives inside the record; larger storage is allocated in blocks
// of 8. Shares its sizes, strides and index check with the other arrays (array_shape.h).
#pragma once

#include <cstdint>

#include "runtime/array/array_shape.h"

class NumberArray : public ArrayShape {
public:
    static constexpr int32_t kInlineCapacity = 16;
    static constexpr int32_t kBlockSize = 8;

    // Element storage: inlineStorage, an allocation, or null before the first dimensioning.
    double* data = nullptr;
    double inlineStorage[kInlineCapacity] = {};

    NumberArray() = default;
    // Copies and moves keep data pointing into their own record when the storage is inline.
    NumberArray(const NumberArray& other);
    NumberArray(NumberArray&& other) noexcept;
    NumberArray& operator=(const NumberArray& other);
    NumberArray& operator=(NumberArray&& other) noexcept;
    ~NumberArray();

    // (Re)dimensions with sizes s1 to s4; every element becomes 0.0. Storage not obtained (or a
    // size that does not fit 32 bits, or is not a number) is runtime error 7.
    void Dimension(double s1, double s2 = 0, double s3 = 0, double s4 = 0);

    // Element (i, j, k, l) after the index check (runtime error 9).
    double& At(int32_t i, int32_t j = 0, int32_t k = 0, int32_t l = 0) {
        return data[ElementIndex(data != nullptr, i, j, k, l)];
    }
    const double& At(int32_t i, int32_t j = 0, int32_t k = 0, int32_t l = 0) const {
        return data[ElementIndex(data != nullptr, i, j, k, l)];
    }

    // Size of dimension k + 1 (k truncated); 0 for k outside 0..3.
    double DimensionSize(double k) const;

    // Dimensions as (n) and stores list[0..n-1]; n below 1 leaves the array empty.
    void FromList(int32_t n, const double* list);

    // The language's array assignment: dimensions this array with the other's sizes and copies
    // its elements in storage order. Copying an array onto itself leaves it as it is.
    NumberArray& CopyFrom(const NumberArray& other);

    // Changes the sizes keeping every element whose indexes lie inside both the old and the
    // new sizes; the rest become 0.0.
    void Redimension(double s1, double s2 = 0, double s3 = 0, double s4 = 0);

private:
    bool UsesInlineStorage() const { return data == inlineStorage; }
    void FreeStorage();
    // Exchanges contents with another array, re-pointing inline storage at its new record.
    void SwapWith(NumberArray& other) noexcept;
};
