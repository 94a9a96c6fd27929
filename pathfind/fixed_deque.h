// FixedDeque: a ring buffer of fixed capacity with insertion and removal at any logical index.
// The ends cost O(1); the middle is one linear copy into a spare array of the same capacity,
// which then becomes the buffer, so nothing is allocated after Resize. The open list of the
// path finder keeps its nodes here, sorted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

template <typename T>
class FixedDeque {
public:
    FixedDeque() = default;
    virtual ~FixedDeque() = default;
    FixedDeque(const FixedDeque&) = delete;
    FixedDeque& operator=(const FixedDeque&) = delete;

    // Frees both arrays and allocates two of the new capacity (none for 0); empties the buffer.
    // Returns false when the storage cannot be obtained, leaving a buffer of capacity 0.
    bool Resize(uint32_t capacity) {
        items_.reset();
        spare_.reset();
        capacity_ = 0;
        head_ = tail_ = 0;
        empty_ = 1;
        if (capacity == 0) return true;
        items_.reset(new (std::nothrow) T[capacity]);
        spare_.reset(new (std::nothrow) T[capacity]);
        if (items_ == nullptr || spare_ == nullptr) {
            items_.reset();
            spare_.reset();
            return false;
        }
        capacity_ = capacity;
        return true;
    }

    uint32_t Capacity() const { return capacity_; }
    uint32_t Head() const { return head_; }
    uint32_t Tail() const { return tail_; }
    bool Empty() const { return empty_ != 0; }
    bool Full() const { return head_ == tail_ && empty_ == 0; }
    uint32_t Count() const {
        if (empty_) return 0;
        return tail_ > head_ ? tail_ - head_ : tail_ + capacity_ - head_;
    }

    // Entry at logical index i (0 is the head), i below the count.
    T& At(uint32_t i) { return items_[ArrayIndex(i)]; }
    const T& At(uint32_t i) const { return items_[ArrayIndex(i)]; }

    // Inserts before logical index `index` (index = count appends). False when full or when the
    // index lies past the count.
    bool Insert(uint32_t index, const T& item) {
        const uint32_t count = Count();
        if (capacity_ == 0 || index > count) return false;
        const uint32_t pos = ArrayIndex(index);
        if (pos == tail_) {
            if (Full()) return false;
            items_[pos] = item;
            tail_ = Next(tail_);
            empty_ = 0;
            return true;
        }
        if (pos == head_) {
            head_ = head_ == 0 ? capacity_ - 1 : head_ - 1;
            items_[head_] = item;
            empty_ = 0;
            return true;
        }
        if (Full()) return false;
        CopyOut(0, index, spare_.get());
        spare_[index] = item;
        CopyOut(index, count, spare_.get() + index + 1);
        items_.swap(spare_);
        head_ = 0;
        tail_ = count + 1 == capacity_ ? 0 : count + 1;
        empty_ = 0;
        return true;
    }

    bool PushBack(const T& item) { return Insert(Count(), item); }

    // Removes the entry at logical index `index`; false when there is none.
    bool Remove(uint32_t index) {
        const uint32_t count = Count();
        if (index >= count) return false;
        const uint32_t pos = ArrayIndex(index);
        const uint32_t last = tail_ == 0 ? capacity_ - 1 : tail_ - 1;
        if (pos == last) {
            tail_ = last;
            empty_ = head_ == tail_;
            return true;
        }
        if (pos == head_) {
            head_ = Next(head_);
            empty_ = head_ == tail_;
            return true;
        }
        CopyOut(0, index, spare_.get());
        CopyOut(index + 1, count, spare_.get() + index);
        items_.swap(spare_);
        head_ = 0;
        tail_ = count - 1;
        empty_ = tail_ == 0;
        return true;
    }

    // Takes the entry at the tail; the buffer must not be empty.
    T PopBack() {
        const uint32_t last = tail_ == 0 ? capacity_ - 1 : tail_ - 1;
        T item = items_[last];
        tail_ = last;
        empty_ = head_ == tail_;
        return item;
    }

    void Clear() {
        head_ = tail_ = 0;
        empty_ = 1;
    }

private:
    uint32_t ArrayIndex(uint32_t i) const {
        const uint64_t pos = static_cast<uint64_t>(head_) + i;
        return static_cast<uint32_t>(pos >= capacity_ ? pos - capacity_ : pos);
    }
    uint32_t Next(uint32_t pos) const { return pos + 1 == capacity_ ? 0 : pos + 1; }

    // Logical entries [from, to) into out, in order: at most two straight runs of the ring.
    void CopyOut(uint32_t from, uint32_t to, T* out) const {
        if (from >= to) return;
        const uint32_t start = ArrayIndex(from);
        const uint32_t n = to - from;
        const uint32_t firstRun = capacity_ - start < n ? capacity_ - start : n;
        std::copy(items_.get() + start, items_.get() + start + firstRun, out);
        std::copy(items_.get(), items_.get() + (n - firstRun), out + firstRun);
    }

    std::unique_ptr<T[]> items_;
    std::unique_ptr<T[]> spare_;
    uint32_t capacity_ = 0;
    uint32_t head_ = 0;
    uint32_t tail_ = 0;
    uint8_t empty_ = 1;
};
