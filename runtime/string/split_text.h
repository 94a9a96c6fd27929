// Splitting a text into a string array at any of a set of delimiter bytes.
#pragma once

#include "runtime/string/basic_string.h"

class StringArray;

// Fills target (dimensioned afresh, one dimension) with the fields of text and returns their
// count. Delimiters before a field are skipped, so empty fields appear only where a field
// would start at the end of the text: "a,,b" gives a, b; "a,," gives a and one empty field;
// "," gives one empty field; the empty text none.
double SplitText(BasicString text, StringArray& target, const BasicString& delimiters);
