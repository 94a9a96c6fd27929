// SplitText over FirstOf / FirstNotOf; the fields land in a StringArray.
#include "runtime/string/split_text.h"

#include <utility>
#include <vector>

#include "runtime/array/string_array.h"
#include "runtime/string/string_functions.h"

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

    const char* bytes = text.Data();
    const char* set = delimiters.Data();
    std::vector<BasicString> fields;
    int32_t cursor = 0;
    for (;;) {
        const int32_t skip = FirstNotOf(bytes + cursor, set);
        const int32_t start = skip < 0 ? cursor : cursor + skip;
        const int32_t end = FirstOf(bytes + start, set);
        MakeRoomForOneMore(fields);
        if (end >= 0) {
            BasicString field("");
            field.AppendBytes(bytes + start, static_cast<uint32_t>(end));
            fields.push_back(std::move(field));
            cursor = start + end + 1;
        } else {
            if (bytes[start] != 0) fields.emplace_back(bytes + start);
            break;
        }
    }

    const int32_t count = static_cast<int32_t>(fields.size());
    target.Dimension(count, 0, 0, 0);
    for (int32_t i = 0; i < count; ++i) target.At(i) = std::move(fields[static_cast<size_t>(i)]);
    return count;
}
