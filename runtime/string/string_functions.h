// The language's string functions: case, first byte, trimming, hexadecimal dump, path
// separators, searching, parts of a text and replacing. Byte by byte, no encoding or locale;
// positions count from 0 and -1 means not found. Splitting is in split_text.h.
#pragma once

#include <cstdint>

#include "runtime/string/basic_string.h"

// Every function takes a BasicString as its counted bytes, zero bytes included.

// Copies with 'A'..'Z' raised to 'a'..'z' (LowerCase) or the reverse (UpperCase); other bytes
// stay as they are.
BasicString LowerCase(const BasicString& text);
BasicString UpperCase(const BasicString& text);

// The first byte as 0..255; 0 for an empty text.
double FirstCharCode(const BasicString& text);

// Removes the bytes 0..31 from the end of the text; a blank stays.
void TrimControlTail(BasicString& text);

// Two upper-case hexadecimal digits per byte, high half first. n below 0 gives the empty text.
BasicString HexOfBytes(const unsigned char* bytes, int32_t n);

// Turns every backslash into a slash.
void SlashPath(BasicString& text);

// Position of the first byte of text that is in set (FirstOf) or not in set (FirstNotOf);
// -1 for none.
int32_t FirstOf(const char* text, const char* set);
int32_t FirstNotOf(const char* text, const char* set);

// Position of the first occurrence of needle in text (an empty needle is at 0); -1 for none.
// A BasicString takes part with all its bytes, zero bytes included; a C string up to its zero.
double FindText(const BasicString& text, const BasicString& needle);
double FindText(const BasicString& text, const char* needle);
double FindText(const char* text, const BasicString& needle);
double FindText(const char* text, const char* needle);

// count bytes from position start, fewer where the text ends; the empty text when count is
// not above 0 or start lies outside the text. Fractional arguments are truncated late, as the
// language does: "abcdef" from 2.5 for 10 gives "cde".
BasicString Substring(const BasicString& text, double start, double count);

// text with every occurrence of search replaced, left to right, without overlaps and without
// searching inserted text again. An empty search text leaves the text unchanged. All three are
// taken as their counted bytes, zero bytes included; the time is linear in their lengths.
BasicString ReplaceText(BasicString text, const BasicString& search,
                        const BasicString& replacement);
