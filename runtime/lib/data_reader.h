// The language's DATA / READ / RESTORE: the program owns its blocks of items; one cursor
// reads through the current block, numbers and texts alike. Reading past the end, or before
// any RESTORE, is runtime error 20.
#pragma once

#include <cstdint>

class BasicString;

// One item: a text item when text is not null (value unused), else a number item.
struct DataItem {
    double value;
    const char* text;
};

struct DataBlock {
    const DataItem* items;
    int32_t count;
    int32_t index;  // the next item to read
};

// The current block; null until RestoreData is first called. Never owned by the core.
extern DataBlock* gDataCursor;

// Makes block current and starts it again from its first item.
void RestoreData(DataBlock& block);
// The next item as a number: a text item reads as strtod does (0 when it is no number).
void ReadDataNumber(double& variable);
// The next item as a text: a number item gives its number text.
void ReadDataText(BasicString& variable);
