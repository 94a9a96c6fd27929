// ByteArray dimensioning and copying.
#include "runtime/array/byte_array.h"

#include <algorithm>
#include <new>
#include <utility>

#include "runtime/lib/runtime_error.h"

// The base copy brings the other's sizes and capacity, and all capacity bytes are copied,
// including any past the dimensioned elements.
ByteArray::ByteArray(const ByteArray& other) : ArrayShape(other) {
    if (other.data == nullptr) return;
    data = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)];
    if (data == nullptr) {
        // Resetting the shape before raising leaves a null data pointer and capacity 0, which the
        // destructor can free.
        static_cast<ArrayShape&>(*this) = ArrayShape();
        RaiseRuntimeError(kErrorBadValue);
    }
    std::copy(other.data, other.data + capacity, data);
}

// The members start empty, so after the swap `other` holds a null pointer and zero sizes.
ByteArray::ByteArray(ByteArray&& other) noexcept { SwapWith(other); }

ByteArray& ByteArray::operator=(const ByteArray& other) {
    if (this != &other) {
        // The copy is built first, so a failed allocation raises before this array changes; the
        // old storage goes with `copy`.
        ByteArray copy(other);
        SwapWith(copy);
    }
    return *this;
}

ByteArray& ByteArray::operator=(ByteArray&& other) noexcept {
    if (this != &other) SwapWith(other);
    return *this;
}

ByteArray::~ByteArray() { delete[] data; }

void ByteArray::SwapWith(ByteArray& other) noexcept {
    std::swap(static_cast<ArrayShape&>(*this), static_cast<ArrayShape&>(other));
    std::swap(data, other.data);
}

void ByteArray::Dimension(double s1, double s2, double s3, double s4) {
    // Example: Dimension(100) plans 100 / 64 * 64 + 64 = 128 bytes; the old storage stays when s1
    // is at least 1 and it holds 128 or more.
    const ArrayStoragePlan plan = PlanArrayStorage(capacity, s1, s2, s3, s4, kBlockSize, 1);
    if (plan.renew) {
        delete[] data;
        capacity = 0;
        data = new (std::nothrow) uint8_t[static_cast<size_t>(plan.elements)];
        if (data == nullptr) {
            static_cast<ArrayShape&>(*this) = ArrayShape();
            RaiseRuntimeError(kErrorBadValue);
        }
        capacity = plan.elements;
    }
    std::fill(data, data + plan.elements, uint8_t{0});
    SetSizes(s1, s2, s3, s4);
}
