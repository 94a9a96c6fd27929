// String functions on BasicString; searching leans on the C library's strstr, strpbrk, strspn.
#include "runtime/string/string_functions.h"

#include <cstring>

#include "runtime/lib/integer_convert.h"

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

}  // namespace

BasicString LowerCase(const BasicString& text) { return ShiftRange(text, 'A', 'Z', 32); }

BasicString UpperCase(const BasicString& text) { return ShiftRange(text, 'a', 'z', -32); }

double FirstCharCode(const BasicString& text) { return text.CharAt(0); }

void TrimControlTail(BasicString& text) {
    int32_t end = text.Length();
    while (end > 0 && static_cast<unsigned char>(text.Data()[end - 1]) < 32) --end;
    if (end != text.Length()) text.Truncate(static_cast<uint32_t>(end));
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

double FindText(const BasicString& text, const BasicString& needle) {
    return FindText(text.Data(), needle.Data());
}
double FindText(const BasicString& text, const char* needle) { return FindText(text.Data(), needle); }
double FindText(const char* text, const BasicString& needle) { return FindText(text, needle.Data()); }

BasicString Substring(const BasicString& text, double start, double count) {
    BasicString result;
    const double length = text.LengthValue();
    const uint32_t end = ToUInt32(start + count);
    if (length < end) count = length - start;
    // Written so that a NaN start or count also gives the empty text.
    if (!(count > 0) || !(start <= length) || !(start >= 0)) return result;

    const uint32_t from = ToUInt32(start);
    result.Assign(text.Data() + from);
    uint32_t cut = ToUInt32(count);
    if (cut > static_cast<uint32_t>(result.Length())) cut = static_cast<uint32_t>(result.Length());
    result.Truncate(cut);
    return result;
}

BasicString ReplaceText(BasicString text, const BasicString& search,
                        const BasicString& replacement) {
    const uint32_t searchLength = static_cast<uint32_t>(search.Length());
    // An empty search text would be found at every position without end.
    if (searchLength == 0) return text;

    if (static_cast<uint32_t>(replacement.Length()) == searchLength) {
        // Same length: overwrite in place, no allocation.
        if (text.Length() == 0) return text;
        char* at = text.GetBuffer(static_cast<uint32_t>(text.Length()));
        while ((at = std::strstr(at, search.Data())) != nullptr) {
            std::memcpy(at, replacement.Data(), searchLength);
            at += searchLength;
        }
        return text;
    }

    BasicString result("");
    const char* rest = text.Data();
    const char* found;
    while ((found = std::strstr(rest, search.Data())) != nullptr) {
        result.AppendBytes(rest, static_cast<uint32_t>(found - rest));
        result.Append(replacement);
        rest = found + searchLength;
    }
    result.Append(rest);
    return result;
}
