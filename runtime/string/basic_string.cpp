// BasicString storage: the 512-byte growth rule, copies, appends and direct buffer access.
// Sources that alias the target's own buffer are read before the old buffer is freed.
#include "runtime/string/basic_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/string/number_text.h"

namespace {
char gEmptyText[1] = {0};

// strlen that reads a null text as empty.
uint32_t TextLength(const char* text) {
    return text ? static_cast<uint32_t>(std::strlen(text)) : 0;
}
}  // namespace

char* const gEmptyStringBuffer = gEmptyText;

BasicString::BasicString() : data_(gEmptyStringBuffer), capacity_(0), length_(0) {}

BasicString::BasicString(const BasicString& other) : BasicString() {
    AssignBytes(other.data_, other.length_);
}

BasicString::BasicString(BasicString&& other) noexcept
    : data_(other.data_), capacity_(other.capacity_), length_(other.length_) {
    other.data_ = gEmptyStringBuffer;
    other.capacity_ = 0;
    other.length_ = 0;
}

BasicString::BasicString(const char* text) : BasicString() {
    AssignBytes(text ? text : "", TextLength(text));
}

BasicString::BasicString(int value) : BasicString() { AssignIntegerText(value); }

BasicString::BasicString(float value) : BasicString() {
    AssignNumberText(static_cast<double>(value));
}

BasicString::BasicString(double value) : BasicString() { AssignNumberText(value); }

BasicString::~BasicString() {
    if (data_ != gEmptyStringBuffer && data_ != nullptr) delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
    length_ = 0;
}

BasicString& BasicString::operator=(BasicString&& other) noexcept {
    if (this != &other) {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(length_, other.length_);
    }
    return *this;
}

char* BasicString::GrowKeepingOld(uint32_t n) {
    if (capacity_ > n) return nullptr;
    // The next multiple of 512 above n must still fit the 32-bit capacity.
    if (n >= UINT32_MAX - 511u) throw std::bad_alloc();
    const uint32_t newCapacity = (n & ~511u) + 512u;
    char* buffer = new char[newCapacity];
    char* old = nullptr;
    if (data_ == gEmptyStringBuffer || data_ == nullptr) {
        buffer[0] = 0;
    } else {
        // The whole old buffer: its text up to the first zero byte, and anything a caller of
        // GetBuffer wrote there, whatever the recorded length says.
        std::memcpy(buffer, data_, capacity_);
        old = data_;
    }
    data_ = buffer;
    capacity_ = newCapacity;
    return old;
}

void BasicString::Reserve(uint32_t n) { delete[] GrowKeepingOld(n); }

BasicString& BasicString::AssignBytes(const char* bytes, uint32_t n) {
    char* old = GrowKeepingOld(n);
    std::memmove(data_, bytes, n);
    data_[n] = 0;
    length_ = n;
    delete[] old;
    return *this;
}

BasicString& BasicString::AppendBytes(const char* bytes, uint32_t n) {
    const uint32_t start = length_;
    if (n > UINT32_MAX - 1u - start) throw std::bad_alloc();
    char* old = GrowKeepingOld(start + n);
    std::memmove(data_ + start, bytes, n);
    length_ = start + n;
    data_[length_] = 0;
    delete[] old;
    return *this;
}

BasicString& BasicString::Assign(const char* text) {
    return AssignBytes(text ? text : "", TextLength(text));
}

BasicString& BasicString::Assign(const BasicString& other) {
    return AssignBytes(other.data_, other.length_);
}

BasicString& BasicString::Assign(int value) {
    AssignIntegerText(value);
    return *this;
}

BasicString& BasicString::Assign(float value) {
    AssignNumberText(static_cast<double>(value));
    return *this;
}

BasicString& BasicString::Assign(double value) {
    AssignNumberText(value);
    return *this;
}

BasicString& BasicString::AssignExact(const char* text) {
    const uint32_t n = TextLength(text);
    if (n == UINT32_MAX) throw std::bad_alloc();
    char* buffer = new char[n + 1u];
    if (n != 0) std::memcpy(buffer, text, n);
    buffer[n] = 0;
    // Freed only now: the text may lie inside the old buffer.
    if (data_ != gEmptyStringBuffer && data_ != nullptr) delete[] data_;
    data_ = buffer;
    capacity_ = n + 1u;
    length_ = n;
    return *this;
}

BasicString& BasicString::Append(const BasicString& other) {
    return AppendBytes(other.data_, other.length_);
}

BasicString& BasicString::Append(const char* text) {
    return AppendBytes(text ? text : "", TextLength(text));
}

char* BasicString::GetBuffer(uint32_t n) {
    Reserve(n);
    return data_;
}

void BasicString::UpdateLength() {
    length_ = capacity_ == 0 ? 0 : static_cast<uint32_t>(strnlen(data_, capacity_));
}

void BasicString::Truncate(uint32_t n) {
    if (n >= capacity_) return;  // never write the shared empty text or past the buffer
    data_[n] = 0;
    UpdateLength();
}

void BasicString::Shorten(uint32_t n) {
    if (n >= length_) return;  // so also never the shared empty text
    data_[n] = 0;
    length_ = n;
}

void BasicString::Print() const { std::printf("%s", CStr()); }

double BasicString::ToNumber() const { return std::strtod(data_ ? data_ : "", nullptr); }

void BasicString::AssignNumberText(double value) {
    char* buffer = GetBuffer(kNumberTextReserve);
    FormatNumberText(value, buffer, capacity_);
    UpdateLength();
}

void BasicString::AssignIntegerText(int value) {
    char* buffer = GetBuffer(kNumberTextReserve);
    std::snprintf(buffer, capacity_, "%d", value);
    UpdateLength();
}
