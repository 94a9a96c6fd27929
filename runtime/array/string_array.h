// StringArray: the language's array of BasicString, up to four dimensions, first index
// fastest, storage in blocks of 64 strings. Sizes and index check: array_shape.h.
#pragma once

#include <cstdint>

#include "runtime/array/array_shape.h"
#include "runtime/string/basic_string.h"

class StringArray : public ArrayShape {
public:
    static constexpr int32_t kBlockSize = 64;

    BasicString* data = nullptr;

    StringArray() = default;
    StringArray(const StringArray& other);
    StringArray(StringArray&& other) noexcept;
    StringArray& operator=(const StringArray& other);
    StringArray& operator=(StringArray&& other) noexcept;
    ~StringArray();

    // (Re)dimensions with sizes s1 to s4; the elements become empty strings. Storage that is
    // large enough is reused and its strings keep their buffers. Storage not obtained (or a size
    // that does not fit 32 bits, or is not a number) is runtime error 7.
    void Dimension(double s1, double s2 = 0, double s3 = 0, double s4 = 0);

    // Element (i, j, k, l) after the index check (runtime error 9).
    BasicString& At(int32_t i, int32_t j = 0, int32_t k = 0, int32_t l = 0) {
        return data[ElementIndex(data != nullptr, i, j, k, l)];
    }
    const BasicString& At(int32_t i, int32_t j = 0, int32_t k = 0, int32_t l = 0) const {
        return data[ElementIndex(data != nullptr, i, j, k, l)];
    }

private:
    void SwapWith(StringArray& other) noexcept;
};
