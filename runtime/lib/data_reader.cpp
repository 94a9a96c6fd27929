// DATA reading over program-owned blocks; ends the program with runtime error 20 when the
// items run out.
#include "runtime/lib/data_reader.h"

#include <cstdlib>

#include "runtime/lib/runtime_error.h"
#include "runtime/string/basic_string.h"

DataBlock* gDataCursor = nullptr;

namespace {

// The item to read next; raises runtime error 20 (and does not return) when there is none.
const DataItem& NextItem() {
    DataBlock* block = gDataCursor;
    if (block == nullptr || block->items == nullptr || block->index < 0 ||
        block->index >= block->count) {
        RaiseRuntimeError(kErrorNoMoreData);
    }
    return block->items[block->index];
}

}  // namespace

void RestoreData(DataBlock& block) {
    block.index = 0;
    gDataCursor = &block;
}

void ReadDataNumber(double& variable) {
    const DataItem& item = NextItem();
    variable = item.text != nullptr ? std::strtod(item.text, nullptr) : item.value;
    ++gDataCursor->index;
}

void ReadDataText(BasicString& variable) {
    const DataItem& item = NextItem();
    if (item.text != nullptr) {
        variable.Assign(item.text);
    } else {
        variable.Assign(item.value);
    }
    ++gDataCursor->index;
}
