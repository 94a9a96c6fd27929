// SplitText over the text's bytes, the searches of FirstOf and FirstNotOf done on counted
// bytes; the fields land in a StringArray.
#include "runtime/string/split_text.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/array/string_array.h"

namespace {

// Room for 512 fields at the first one, then steps of 128.
void MakeRoomForOneMore(std::vector<BasicString>& fields) {
    const size_t needed = fields.size() + 1;
    if (needed < fields.capacity()) return;
    fields.reserve(needed <= 512 ? 512 : (needed & ~size_t{127}) + 128);
}

}  // namespace

double SplitText(BasicString text, StringArray& target, const BasicString& delimiters) {
    target.Dimension(0, 0, 0, 0);

    // The counted bytes of both, so a zero byte is a byte like any other.
    const char* const bytes = text.Data();
    const char* const end = bytes + text.Length();
    const char* const set = delimiters.Data();
    const char* const setEnd = set + delimiters.Length();
    const auto isDelimiter = [set, setEnd](char c) { return std::find(set, setEnd, c) != setEnd; };
    std::vector<BasicString> fields;
    const char* cursor = bytes;
    for (;;) {
        const char* start = std::find_if_not(cursor, end, isDelimiter);
        if (start == end) start = cursor;  // only delimiters are left
        const char* stop = std::find_if(start, end, isDelimiter);
        MakeRoomForOneMore(fields);
        if (stop != end) {
            BasicString field("");
            field.AppendBytes(start, static_cast<uint32_t>(stop - start));
            fields.push_back(std::move(field));
            cursor = stop + 1;
        } else {
            if (start != end) {
                BasicString field("");
                field.AppendBytes(start, static_cast<uint32_t>(end - start));
                fields.push_back(std::move(field));
            }
            break;
        }
    }

    const int32_t count = static_cast<int32_t>(fields.size());
    target.Dimension(count, 0, 0, 0);
    for (int32_t i = 0; i < count; ++i) target.At(i) = std::move(fields[static_cast<size_t>(i)]);
    return count;
}
