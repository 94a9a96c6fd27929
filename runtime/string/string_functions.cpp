// String functions on BasicString. A string's text is its counted bytes, zero bytes included;
// the searches over them lean on the C library's memmem, those over C strings on strstr,
// strpbrk and strspn.
#include "runtime/string/string_functions.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/host/integer_convert.h"

namespace {

const char* Text(const char* text) { return text ? text : ""; }

// A copy of text with the bytes first..last moved by delta.
BasicString ShiftRange(const BasicString& text, unsigned char first, unsigned char last, int delta) {
    BasicString result(text);
    for (int32_t i = 0; i < result.Length(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(result.Data()[i]);
        if (byte >= first && byte <= last) result.SetCharAt(i, byte + delta);
    }
    return result;
}

constexpr size_t kNotFound = SIZE_MAX;

// First position of the needle's bytes in the haystack's, or -1. The C library's memmem takes
// lengths, so any byte may take part, and needs time linear in the two lengths.
double FindBytes(const char* haystack, size_t haystackLength, const char* needle, size_t needleLength) {
    if (needleLength == 0) return 0.0;
    const void* found = memmem(haystack, haystackLength, needle, needleLength);
    return found ? static_cast<double>(static_cast<const char*>(found) - haystack) : -1.0;
}

// Position of the next whole occurrence of search in bytes[0, length) at or after from.
size_t FindFrom(const char* bytes, size_t length, size_t from, const BasicString& search) {
    const double at = FindBytes(bytes + from, length - from, search.Data(), static_cast<size_t>(search.Length()));
    return at < 0 ? kNotFound : from + static_cast<size_t>(at);
}

}  // namespace

BasicString LowerCase(const BasicString& text) { return ShiftRange(text, 'A', 'Z', 32); }

BasicString UpperCase(const BasicString& text) { return ShiftRange(text, 'a', 'z', -32); }

double FirstCharCode(const BasicString& text) { return text.CharAt(0); }

void TrimControlTail(BasicString& text) {
    int32_t end = text.Length();
    while (end > 0 && static_cast<unsigned char>(text.Data()[end - 1]) < 32) --end;
    text.Shorten(static_cast<uint32_t>(end));
}

BasicString HexOfBytes(const unsigned char* bytes, int32_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    BasicString result("");
    if (n <= 0) return result;
    const uint32_t count = static_cast<uint32_t>(n);
    char* out = result.GetBuffer(2u * count);  // n is at most 2^31 - 1, so 2n fits 32 bits
    for (uint32_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2u * count] = 0;
    result.UpdateLength();
    return result;
}

void SlashPath(BasicString& text) {
    for (int32_t i = 0; i < text.Length(); ++i) {
        if (text.Data()[i] == '\\') text.SetCharAt(i, '/');
    }
}

int32_t FirstOf(const char* text, const char* set) {
    text = Text(text);
    const char* found = std::strpbrk(text, Text(set));
    return found ? static_cast<int32_t>(found - text) : -1;
}

int32_t FirstNotOf(const char* text, const char* set) {
    text = Text(text);
    const size_t span = std::strspn(text, Text(set));
    return text[span] != 0 ? static_cast<int32_t>(span) : -1;
}

double FindText(const char* text, const char* needle) {
    text = Text(text);
    const char* found = std::strstr(text, Text(needle));
    return found ? static_cast<double>(found - text) : -1.0;
}

// A string's text is its Length() bytes, whatever they are; a C string's ends at its first zero.
double FindText(const BasicString& text, const BasicString& needle) {
    return FindBytes(text.Data(), text.Length(), needle.Data(), needle.Length());
}
double FindText(const BasicString& text, const char* needle) {
    needle = Text(needle);
    return FindBytes(text.Data(), text.Length(), needle, std::strlen(needle));
}
double FindText(const char* text, const BasicString& needle) {
    text = Text(text);
    return FindBytes(text, std::strlen(text), needle.Data(), needle.Length());
}

BasicString Substring(const BasicString& text, double start, double count) {
    BasicString result;
    const double length = text.LengthValue();
    const uint32_t end = ToUInt32(start + count);
    if (length < end) count = length - start;
    // Written so that a NaN start or count also gives the empty text.
    if (!(count > 0) || !(start <= length) || !(start >= 0)) return result;

    const uint32_t from = ToUInt32(start);
    const uint32_t rest = static_cast<uint32_t>(text.Length()) - from;
    uint32_t cut = ToUInt32(count);
    if (cut > rest) cut = rest;
    result.AppendBytes(text.Data() + from, cut);
    return result;
}

BasicString ReplaceText(BasicString text, const BasicString& search,
                        const BasicString& replacement) {
    const size_t searchLength = static_cast<size_t>(search.Length());
    // An empty search text would be found at every position without end.
    if (searchLength == 0 || text.Length() == 0) return text;
    const size_t textLength = static_cast<size_t>(text.Length());

    if (static_cast<size_t>(replacement.Length()) == searchLength) {
        // Same length: overwrite in place, no allocation.
        char* bytes = text.GetBuffer(static_cast<uint32_t>(textLength));
        for (size_t at = 0; (at = FindFrom(bytes, textLength, at, search)) != kNotFound; at += searchLength) {
            std::memcpy(bytes + at, replacement.Data(), searchLength);
        }
        return text;
    }

    // Counted first, so the result is sized once and both passes stay linear.
    const char* bytes = text.Data();
    uint64_t occurrences = 0;
    for (size_t at = 0; (at = FindFrom(bytes, textLength, at, search)) != kNotFound; at += searchLength) {
        ++occurrences;
    }
    if (occurrences == 0) return text;
    const uint64_t resultLength = textLength - occurrences * searchLength +
                                  occurrences * static_cast<uint64_t>(replacement.Length());
    if (resultLength >= UINT32_MAX - 512u) throw std::bad_alloc();

    BasicString result("");
    result.Reserve(static_cast<uint32_t>(resultLength));
    size_t copied = 0;
    for (size_t at = 0; (at = FindFrom(bytes, textLength, at, search)) != kNotFound; at += searchLength) {
        result.AppendBytes(bytes + copied, static_cast<uint32_t>(at - copied));
        result.Append(replacement);
        copied = at + searchLength;
    }
    result.AppendBytes(bytes + copied, static_cast<uint32_t>(textLength - copied));
    return result;
}
