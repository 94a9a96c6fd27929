// ByteArray: the language's array of unsigned bytes, up to four dimensions, first index
// fastest, storage in blocks of 64 bytes. Sizes and index check: array_shape.h.
#pragma once

#include <cstdint>

#include "runtime/array/array_shape.h"

class ByteArray : public ArrayShape {
public:
    static constexpr int32_t kBlockSize = 64;

    uint8_t* data = nullptr;

    ByteArray() = default;
    ByteArray(const ByteArray& other);
    ByteArray(ByteArray&& other) noexcept;
    ByteArray& operator=(const ByteArray& other);
    ByteArray& operator=(ByteArray&& other) noexcept;
    ~ByteArray();

    // (Re)dimensions with sizes s1 to s4; the elements become 0. Storage not obtained (or a size
    // that does not fit 32 bits, or is not a number) is runtime error 7.
    void Dimension(double s1, double s2 = 0, double s3 = 0, double s4 = 0);

    // Element (i, j, k, l) after the index check (runtime error 9).
    uint8_t& At(int32_t i, int32_t j = 0, int32_t k = 0, int32_t l = 0) {
        return data[ElementIndex(data != nullptr, i, j, k, l)];
    }
    const uint8_t& At(int32_t i, int32_t j = 0, int32_t k = 0, int32_t l = 0) const {
        return data[ElementIndex(data != nullptr, i, j, k, l)];
    }

private:
    void SwapWith(ByteArray& other) noexcept;
};
