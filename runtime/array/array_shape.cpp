// Dimensioning rule and index check of the language's arrays.
#include "runtime/array/array_shape.h"

#include <cmath>

#include "platform/host/integer_convert.h"
#include "runtime/lib/runtime_error.h"

namespace {

// A size below 1 counts as 1 in the element count.
double AtLeastOne(double size) { return size < 1 ? 1.0 : size; }

// A first size below 1 leaves the array without elements.
double FirstSize(double s1) { return s1 < 1 ? 0.0 : s1; }

bool IndexFits(int32_t index, int32_t size) { return size != 0 ? index < size : index == 0; }

}  // namespace

int32_t ArrayShape::ElementIndex(bool hasStorage, int32_t i, int32_t j, int32_t k, int32_t l) const {
    if (i < 0 || j < 0 || k < 0 || l < 0 || !hasStorage) RaiseRuntimeError(kErrorIndexRange);
    if (i >= d1 || !IndexFits(j, d2) || !IndexFits(k, d3) || !IndexFits(l, d4)) RaiseRuntimeError(kErrorIndexRange);
    // Within the sizes the offset stays below the element count, which fits 32 bits.
    const int64_t offset = static_cast<int64_t>(i) + static_cast<int64_t>(j) * stride1 +
                           static_cast<int64_t>(k) * stride2 + static_cast<int64_t>(l) * stride3;
    return static_cast<int32_t>(offset);
}

void ArrayShape::SetSizes(double s1, double s2, double s3, double s4) {
    const double first = FirstSize(s1);
    // The count compares the sizes as given, so a size of 0.5 still counts as a dimension.
    if (s4 != 0) {
        dimensions = 4;
    } else if (s3 != 0) {
        dimensions = 3;
    } else if (s2 != 0) {
        dimensions = 2;
    } else {
        dimensions = first != 0 ? 1 : 0;
    }
    d1 = ToInt32(first);
    d2 = ToInt32(s2);
    d3 = ToInt32(s3);
    d4 = ToInt32(s4);
    // Only negative sizes, which make every access fail, can push these past 32 bits.
    stride1 = d1;
    stride2 = WrapMul(d1, d2);
    stride3 = WrapMul(stride2, d3);
}

ArrayStoragePlan PlanArrayStorage(int32_t capacity, double s1, double s2, double s3, double s4,
                                  int32_t blockSize, size_t elementSize) {
    // A size that is not a number sizes nothing: the element count would read it as 0 while
    // the stored size saturates, so accesses would pass the index check beyond the storage.
    if (std::isnan(s1) || std::isnan(s2) || std::isnan(s3) || std::isnan(s4)) RaiseRuntimeError(kErrorBadValue);
    const double product = ((FirstSize(s1) * AtLeastOne(s2)) * AtLeastOne(s3)) * AtLeastOne(s4);
    if (product >= 2147483648.0) RaiseRuntimeError(kErrorBadValue);  // a zero first size times +inf is NaN: 0
    const int64_t count = ToInt32(product);
    const int64_t elements = count / blockSize * blockSize + blockSize;
    if (elements > INT32_MAX || static_cast<uint64_t>(elements) * elementSize > UINT32_MAX) {
        RaiseRuntimeError(kErrorBadValue);
    }
    ArrayStoragePlan plan;
    plan.elements = static_cast<int32_t>(elements);
    plan.renew = s1 < 1 || plan.elements > capacity;
    return plan;
}
