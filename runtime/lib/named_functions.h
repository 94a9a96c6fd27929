// Library functions by name: the table of loaded libraries (dynamic-loader handles and their
// lower-case names) and the lookup of a function in one of them with dlsym. Nothing in the
// system loads a library, so the table stays empty and every lookup fails.
#pragma once

#include "runtime/array/grow_array.h"
#include "runtime/lib/core_startup.h"
#include "runtime/string/basic_string.h"

using NamedFunction = void (*)();

struct NamedFunctionTable {
    GrowArray<void*> handles;      // entry i belongs to names[i]
    GrowArray<BasicString> names;  // lower case
};

extern CoreGlobal<NamedFunctionTable> gNamedFunctions;

// result := null; lower-cases `library` in place; when a loaded library of exactly that name has
// a handle, result := dlsym(handle, function). Otherwise, with gDebugReport set, prints
// "Failed to load: " and the lower-cased name without a line end.
void LookupNamedFunction(BasicString& library, const BasicString& function, NamedFunction& result);

// Adds a loaded library under its name, lower-cased; the table owns the handle from then on.
void AddNamedLibrary(const char* name, void* handle);

// Exit clean-up: dlclose of every handle, first to last, then both arrays freed.
void ReleaseNamedFunctions();
