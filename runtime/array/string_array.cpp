// StringArray dimensioning and copying.
#include "runtime/array/string_array.h"

#include <new>
#include <utility>

#include "runtime/lib/runtime_error.h"

StringArray::StringArray(const StringArray& other) : ArrayShape(other) {
    if (other.data == nullptr) return;
    // The array form of new constructs capacity strings, which are then assigned one by one from
    // the source, including those past the dimensioned elements.
    data = new (std::nothrow) BasicString[static_cast<size_t>(capacity)];
    if (data == nullptr) {
        // Resetting the shape leaves a null data pointer and capacity 0, so the destructor has
        // nothing to free.
        static_cast<ArrayShape&>(*this) = ArrayShape();
        RaiseRuntimeError(kErrorBadValue);
    }
    for (int32_t i = 0; i < capacity; ++i) data[i] = other.data[i];
}

StringArray::StringArray(StringArray&& other) noexcept { SwapWith(other); }

StringArray& StringArray::operator=(const StringArray& other) {
    if (this != &other) {
        // The copy is built before the swap, so a failed allocation leaves this array as it was.
        StringArray copy(other);
        SwapWith(copy);
    }
    return *this;
}

StringArray& StringArray::operator=(StringArray&& other) noexcept {
    if (this != &other) SwapWith(other);
    return *this;
}

// delete[] destroys the strings from the last to the first.
StringArray::~StringArray() { delete[] data; }

void StringArray::SwapWith(StringArray& other) noexcept {
    std::swap(static_cast<ArrayShape&>(*this), static_cast<ArrayShape&>(other));
    std::swap(data, other.data);
}

void StringArray::Dimension(double s1, double s2, double s3, double s4) {
    const ArrayStoragePlan plan = PlanArrayStorage(capacity, s1, s2, s3, s4, kBlockSize, sizeof(BasicString));
    if (plan.renew) {
        // Renewed storage holds freshly constructed strings, so only reused storage needs clearing
        // below.
        delete[] data;
        capacity = 0;
        data = new (std::nothrow) BasicString[static_cast<size_t>(plan.elements)];
        if (data == nullptr) {
            static_cast<ArrayShape&>(*this) = ArrayShape();
            RaiseRuntimeError(kErrorBadValue);
        }
        capacity = plan.elements;
    } else {
        // Only the planned count is cleared. Example: Dimension(100) plans 128 strings; a later
        // Dimension(50) plans 64, reuses the 128 and clears the first 64.
        for (int32_t i = 0; i < plan.elements; ++i) data[i] = "";
    }
    SetSizes(s1, s2, s3, s4);
}
