// GrowArray: the engine's one growable array. Storage is an array of constructed elements that
// grows by a per-array rule (a first capacity, then whole growth steps) and never shrinks;
// elements move into new storage one by one. Leans on runtime_error.h: storage that cannot be
// obtained, or a count that does not fit 32 bits, is runtime error 7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "runtime/lib/runtime_error.h"

// Capacity for a needed count by the growth rule: the first capacity while the count fits in
// it, else the count rounded down to a multiple of the step, plus one step. Computed in 64 bits;
// the caller checks the result against the 32-bit limit.
inline int64_t GrowArrayCapacityFor(int64_t needed, int32_t growthStep, int32_t firstCapacity) {
    if (needed <= firstCapacity) return firstCapacity;
    return needed / growthStep * growthStep + growthStep;
}

template <typename T>
class GrowArray {
public:
    explicit GrowArray(int32_t growthStep = 128, int32_t firstCapacity = 512) {
        SetGrowth(growthStep, firstCapacity);
    }
    GrowArray(const GrowArray& other) : growthStep_(other.growthStep_), firstCapacity_(other.firstCapacity_) {
        CopyElementsFrom(other);
    }
    GrowArray(GrowArray&& other) noexcept { Swap(other); }
    ~GrowArray() { Release(); }

    // Copy rule: when the source's capacity is at least ours, take fresh storage sized by our
    // growth rule for that capacity; then copy the source's count of elements.
    GrowArray& operator=(const GrowArray& other) {
        if (this != &other) CopyElementsFrom(other);
        return *this;
    }
    GrowArray& operator=(GrowArray&& other) noexcept {
        Swap(other);
        return *this;
    }

    // Step and first capacity for later growth; values below 1 (step) or 0 (first) are raised
    // to them so the rule stays defined. Step 1 and first 1 keep storage nearly exact.
    void SetGrowth(int32_t growthStep, int32_t firstCapacity) {
        growthStep_ = growthStep < 1 ? 1 : growthStep;
        firstCapacity_ = firstCapacity < 0 ? 0 : firstCapacity;
    }

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    int32_t GrowthStep() const { return growthStep_; }
    int32_t FirstCapacity() const { return firstCapacity_; }
    bool Empty() const { return count_ == 0; }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](int32_t i) { return data_[i]; }
    const T& operator[](int32_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    // Room for n elements: when n reaches the capacity, new storage by the growth rule replaces
    // the old and the elements move over. The count is unchanged.
    void Reserve(int64_t n) {
        if (!TryReserve(n)) RaiseRuntimeError(kErrorBadValue);
    }

    // Reserve that reports storage it cannot obtain by returning false (the array unchanged),
    // for callers with a failure path of their own.
    bool TryReserve(int64_t n) {
        if (n < capacity_) return true;
        const int64_t wanted = GrowArrayCapacityFor(n, growthStep_, firstCapacity_);
        if (wanted == capacity_) return true;  // the rule gave the room we already have
        return TryReallocate(wanted);
    }

    // Count := n, growing first. Elements past the old count keep whatever the storage holds
    // (default-constructed, or an earlier element's value).
    void SetCount(int64_t n) {
        if (n < 0) n = 0;
        Reserve(n);
        count_ = static_cast<int32_t>(n);
    }

    T& Append(const T& value) {
        T copy(value);  // value may live inside the storage that Reserve replaces
        Reserve(static_cast<int64_t>(count_) + 1);
        data_[count_] = std::move(copy);
        return data_[count_++];
    }
    T& Append(T&& value) {
        T moved(std::move(value));
        Reserve(static_cast<int64_t>(count_) + 1);
        data_[count_] = std::move(moved);
        return data_[count_++];
    }

    // Count 0; the storage and its elements stay for reuse.
    void Clear() { count_ = 0; }

    // Frees the storage: data null, count and capacity 0.
    void Release() {
        delete[] data_;
        data_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

private:
    void Reallocate(int64_t newCapacity) {
        if (!TryReallocate(newCapacity)) RaiseRuntimeError(kErrorBadValue);
    }

    bool TryReallocate(int64_t newCapacity) {
        if (newCapacity > INT32_MAX) return false;
        T* fresh = new (std::nothrow) T[static_cast<size_t>(newCapacity)];
        if (fresh == nullptr) return false;
        for (int32_t i = 0; i < count_; ++i) fresh[i] = std::move(data_[i]);
        delete[] data_;
        data_ = fresh;
        capacity_ = static_cast<int32_t>(newCapacity);
        return true;
    }

    void CopyElementsFrom(const GrowArray& other) {
        if (other.capacity_ >= capacity_ && other.capacity_ > 0) {
            const int64_t wanted = GrowArrayCapacityFor(other.capacity_, growthStep_, firstCapacity_);
            count_ = 0;  // nothing of ours needs keeping
            Reallocate(wanted);
        }
        for (int32_t i = 0; i < other.count_; ++i) data_[i] = other.data_[i];
        count_ = other.count_;
    }

    void Swap(GrowArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
        std::swap(growthStep_, other.growthStep_);
        std::swap(firstCapacity_, other.firstCapacity_);
    }

    T* data_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t growthStep_ = 128;
    int32_t firstCapacity_ = 512;
};
