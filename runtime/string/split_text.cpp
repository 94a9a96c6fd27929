// SplitText over the text's bytes in one pass: a byte table answers "is this a delimiter", and
// the end of the last field-bearing byte is found once, so a tail of delimiters costs no rescan.
#include "runtime/string/split_text.h"

#include <new>
#include <utility>
#include <vector>

#include "runtime/array/string_array.h"
#include "runtime/lib/runtime_error.h"

double SplitText(BasicString text, StringArray& target, const BasicString& delimiters) {
    target.Dimension(0, 0, 0, 0);

    // The counted bytes of both, so a zero byte is a byte like any other.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.Data());
    const auto* const end = bytes + text.Length();
    const auto* const set = reinterpret_cast<const unsigned char*>(delimiters.Data());
    bool isDelimiter[256] = {};
    for (int32_t i = 0; i < delimiters.Length(); ++i) isDelimiter[set[i]] = true;

    // Past the last byte that is not a delimiter: from there on only delimiters are left.
    const unsigned char* tail = end;
    while (tail != bytes && isDelimiter[tail[-1]]) --tail;

    // Every field owns a string buffer of at least 512 bytes, so a long text of delimiters asks
    // for a great deal of storage: storage that cannot be had is runtime error 7, as for arrays.
    std::vector<BasicString> fields;
    try {
        const auto addField = [&fields](const unsigned char* from, const unsigned char* to) {
            BasicString field("");
            field.AppendBytes(reinterpret_cast<const char*>(from), static_cast<uint32_t>(to - from));
            fields.push_back(std::move(field));
        };
        const unsigned char* cursor = bytes;
        while (cursor < tail) {
            while (isDelimiter[*cursor]) ++cursor;  // stops before tail: tail[-1] is no delimiter
            const unsigned char* stop = cursor;
            while (stop != end && !isDelimiter[*stop]) ++stop;
            addField(cursor, stop);
            cursor = stop == end ? end : stop + 1;
        }
        // Only delimiters from the cursor on: each one ends an empty field.
        for (; cursor < end; ++cursor) addField(cursor, cursor);
    } catch (const std::bad_alloc&) {
        RaiseRuntimeError(kErrorBadValue);
    }

    const int32_t count = static_cast<int32_t>(fields.size());
    target.Dimension(count, 0, 0, 0);
    for (int32_t i = 0; i < count; ++i) target.At(i) = std::move(fields[static_cast<size_t>(i)]);
    return count;
}
