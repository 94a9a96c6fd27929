// NumberArray dimensioning, copying and re-dimensioning.
#include "runtime/array/number_array.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/host/integer_convert.h"
#include "runtime/lib/runtime_error.h"

namespace {

// The smaller of a requested size and an old size; a NaN request counts as nothing to keep.
int32_t KeptExtent(double requested, int32_t oldSize) {
    // Example: a request of 3.7 against an old size of 5 keeps 3 after truncation; a request of 10
    // against 5 keeps 5.
    return ToInt32(requested >= oldSize ? static_cast<double>(oldSize) : requested);
}

// Elements a dimensioning with these stored sizes covers (sizes below 1 count as 1).
int32_t CoveredElements(const ArrayShape& shape) {
    // Sizes below 1 count as 1 only after the first: stored sizes 3, 0, 2, 0 cover 3 x 1 x 2 x 1 =
    // 6 elements, and a first size of 0 covers none.
    const auto atLeastOne = [](int32_t size) { return size < 1 ? 1.0 : static_cast<double>(size); };
    return ToInt32(static_cast<double>(shape.d1) * atLeastOne(shape.d2) * atLeastOne(shape.d3) *
                   atLeastOne(shape.d4));
}

}  // namespace

NumberArray::NumberArray(const NumberArray& other) : ArrayShape(other) {
    if (other.data == nullptr) return;
    // The copy points at its own inlineStorage and receives the other's values the same way an
    // allocation would.
    if (other.UsesInlineStorage()) {
        data = inlineStorage;
    } else {
        data = new (std::nothrow) double[static_cast<size_t>(capacity)];
        if (data == nullptr) {
            static_cast<ArrayShape&>(*this) = ArrayShape();
            RaiseRuntimeError(kErrorBadValue);
        }
    }
    std::copy(other.data, other.data + capacity, data);
}

NumberArray::NumberArray(NumberArray&& other) noexcept { SwapWith(other); }

NumberArray& NumberArray::operator=(const NumberArray& other) {
    if (this != &other) {
        NumberArray copy(other);
        SwapWith(copy);
    }
    return *this;
}

NumberArray& NumberArray::operator=(NumberArray&& other) noexcept {
    if (this != &other) SwapWith(other);
    return *this;
}

NumberArray::~NumberArray() { FreeStorage(); }

void NumberArray::FreeStorage() {
    // Inline storage belongs to the record, so only an allocation is freed.
    if (!UsesInlineStorage()) delete[] data;
    data = nullptr;
}

void NumberArray::SwapWith(NumberArray& other) noexcept {
    // Inline use is judged before the swap, because afterwards each data pointer still points into
    // the record it came from and must be re-pointed at its new owner's inlineStorage.
    const bool thisInline = UsesInlineStorage();
    const bool otherInline = other.UsesInlineStorage();
    std::swap(static_cast<ArrayShape&>(*this), static_cast<ArrayShape&>(other));
    std::swap(inlineStorage, other.inlineStorage);
    std::swap(data, other.data);
    if (otherInline) data = inlineStorage;
    if (thisInline) other.data = other.inlineStorage;
}

void NumberArray::Dimension(double s1, double s2, double s3, double s4) {
    const ArrayStoragePlan plan = PlanArrayStorage(capacity, s1, s2, s3, s4, kBlockSize, sizeof(double));
    if (plan.renew) {
        FreeStorage();
        capacity = 0;
        // Example: Dimension(10) plans 10 / 8 * 8 + 8 = 16 elements, which fit inline;
        // Dimension(17) plans 24 and allocates.
        if (plan.elements <= kInlineCapacity) {
            data = inlineStorage;
        } else {
            data = new (std::nothrow) double[static_cast<size_t>(plan.elements)];
        }
        if (data == nullptr) {
            static_cast<ArrayShape&>(*this) = ArrayShape();
            RaiseRuntimeError(kErrorBadValue);
        }
        capacity = plan.elements;
    }
    // The whole storage is zeroed, not only the planned count, so reused storage keeps no old
    // values past the new elements.
    std::fill(data, data + capacity, 0.0);
    SetSizes(s1, s2, s3, s4);
}

double NumberArray::DimensionSize(double k) const {
    // The argument is truncated first, so 1.9 selects case 1 and answers d2.
    switch (ToInt32(k)) {
        case 0: return d1;
        case 1: return d2;
        case 2: return d3;
        case 3: return d4;
        default: return 0;
    }
}

void NumberArray::FromList(int32_t n, const double* list) {
    Dimension(n, 0, 0, 0);
    // At checks each index against the sizes just set; with n below 1 the loop does not run.
    for (int32_t c = 0; c < n; ++c) At(c, 0, 0, 0) = list[c];
}

NumberArray& NumberArray::CopyFrom(const NumberArray& other) {
    // Dimensioning clears this array first, which would wipe the source of a self-copy.
    if (&other == this) return *this;
    Dimension(other.d1, other.d2, other.d3, other.d4);
    // The count comes from the sizes as stored, so a source with a first size of 0 copies nothing.
    const int32_t count = CoveredElements(*this);
    if (count > 0) std::copy(other.data, other.data + count, data);
    return *this;
}

void NumberArray::Redimension(double s1, double s2, double s3, double s4) {
    NumberArray fresh;
    // Dimensioning `fresh` first raises any size error before this array changes.
    fresh.Dimension(s1, s2, s3, s4);

    const int32_t e1 = KeptExtent(s1, d1);
    const int32_t e2 = KeptExtent(s2, d2);
    const int32_t e3 = KeptExtent(s3, d3);
    const int32_t e4 = KeptExtent(s4, d4);
    // An extent of 0 below the first fixes that index at 0; a negative one keeps nothing there.
    if (dimensions > 0 && e1 > 0) {
        // Example: old sizes 3 x 4 redimensioned to (5, 2) give extents 3, 2, 0, 0, so (i, j) is
        // copied for i below 3 and j below 2.
        for (int32_t i = 0; i < e1; ++i) {
            if (e2 == 0) { fresh.At(i, 0, 0, 0) = At(i, 0, 0, 0); continue; }
            for (int32_t j = 0; j < e2; ++j) {
                if (e3 == 0) { fresh.At(i, j, 0, 0) = At(i, j, 0, 0); continue; }
                for (int32_t k = 0; k < e3; ++k) {
                    if (e4 == 0) { fresh.At(i, j, k, 0) = At(i, j, k, 0); continue; }
                    for (int32_t l = 0; l < e4; ++l) fresh.At(i, j, k, l) = At(i, j, k, l);
                }
            }
        }
    }

    // A pointer swap cannot move inline storage, so in that case the kept values are copied by
    // CopyFrom, which dimensions this array again with fresh's stored sizes.
    if (UsesInlineStorage() || fresh.UsesInlineStorage()) {
        CopyFrom(fresh);
    } else {
        // Both storages are allocated: take the new one and let `fresh` free the old.
        std::swap(data, fresh.data);
        std::swap(static_cast<ArrayShape&>(*this), static_cast<ArrayShape&>(fresh));
    }
}
