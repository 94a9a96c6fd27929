// BasicString: the language's string value. A counted, zero-terminated run of bytes that
// owns its buffer alone (no sharing, no small-string storage); a string never given text
// points at the shared empty text and owns nothing. Buffers grow in 512-byte steps.
// Number texts (the int/float/double constructors) follow number_text.h.
#pragma once

#include <cstddef>
#include <cstdint>

// The one shared empty text every unowned string points at. Never written, never freed.
extern char* const gEmptyStringBuffer;

class BasicString {
public:
    BasicString();
    BasicString(const BasicString& other);
    BasicString(BasicString&& other) noexcept;
    BasicString(const char* text);  // NOLINT: string literals convert implicitly, as in the language
    // Number texts. Explicit, so a number never turns into a string (or a literal 0 into a
    // null text) behind the caller's back.
    explicit BasicString(int value);
    explicit BasicString(float value);
    explicit BasicString(double value);
    // A literal 0 would otherwise pick the C-string constructor; say BasicString(0) instead.
    BasicString(std::nullptr_t) = delete;
    ~BasicString();

    BasicString& operator=(const BasicString& other) { return Assign(other); }
    BasicString& operator=(BasicString&& other) noexcept;
    BasicString& operator=(const char* text) { return Assign(text); }
    BasicString& operator=(std::nullptr_t) = delete;
    BasicString& operator=(int value) { return Assign(value); }
    BasicString& operator=(float value) { return Assign(value); }
    BasicString& operator=(double value) { return Assign(value); }

    // Assignment and appending. The source may be this string or lie inside its buffer.
    BasicString& Assign(const char* text);
    BasicString& Assign(const BasicString& other);
    BasicString& Assign(int value);
    BasicString& Assign(float value);
    BasicString& Assign(double value);
    // Frees the buffer and keeps exactly strlen(text) + 1 bytes: compact storage for stores
    // that hold many texts.
    BasicString& AssignExact(const char* text);
    BasicString& Append(const BasicString& other);
    BasicString& Append(const char* text);
    // Appends n bytes (no zero byte among them) from bytes, which may lie in this buffer.
    BasicString& AppendBytes(const char* bytes, uint32_t n);

    // Makes room for n bytes of text plus the terminator: grows to the next multiple of 512
    // above n when n is not below the capacity. Never shrinks.
    void Reserve(uint32_t n);

    // Direct buffer access. After GetBuffer(n) the caller may write up to n bytes and a zero
    // byte, then must call UpdateLength or Truncate.
    char* GetBuffer(uint32_t n);
    void UpdateLength();
    // Writes a zero byte at n and recounts. n must be below the capacity of an owned buffer;
    // any other n leaves the string as it is.
    void Truncate(uint32_t n);
    // Keeps the first n bytes of the text, zero bytes among them included; an n not below the
    // length leaves the string as it is.
    void Shorten(uint32_t n);
    // data[i] := c, unchecked, length unchanged; i must lie inside the owned buffer.
    void SetCharAt(int32_t i, int c) { data_[i] = static_cast<char>(c); }
    // The byte at i as 0..255, or 0 for an empty text; i must lie inside the text.
    unsigned CharAt(int32_t i) const {
        return length_ == 0 ? 0u : static_cast<unsigned char>(data_[i]);
    }

    // The text; an empty text also for an unowned or destroyed string.
    const char* CStr() const { return length_ != 0 ? data_ : ""; }
    // The buffer's text as it stands, read up to its first zero byte (what comparisons read).
    const char* Data() const { return data_ != nullptr ? data_ : ""; }
    int32_t Length() const { return static_cast<int32_t>(length_); }
    double LengthValue() const { return static_cast<double>(length_); }
    uint32_t Capacity() const { return capacity_; }
    bool OwnsBuffer() const { return capacity_ != 0; }
    // Writes the text to standard output, no line end.
    void Print() const;
    // The text read by strtod: leading blanks skipped, the longest numeric prefix, else 0.
    double ToNumber() const;

    BasicString& operator+=(const BasicString& other) { return Append(other); }
    BasicString& operator+=(const char* text) { return Append(text); }
    BasicString& operator+=(int value) { return Append(BasicString(value)); }
    BasicString& operator+=(float value) { return Append(BasicString(value)); }
    BasicString& operator+=(double value) { return Append(BasicString(value)); }

private:
    // Room for n bytes of text plus terminator. When the buffer is replaced, the old one is
    // returned (null if there was none to free) so a source inside it stays readable until
    // the caller has copied it; the caller frees it.
    char* GrowKeepingOld(uint32_t n);
    BasicString& AssignBytes(const char* bytes, uint32_t n);
    void AssignNumberText(double value);
    void AssignIntegerText(int value);

    char* data_;
    uint32_t capacity_;
    uint32_t length_;
};

#include "runtime/string/string_operators.h"
