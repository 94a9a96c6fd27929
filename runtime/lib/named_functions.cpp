// The named-function table and its lookup through the dynamic loader.
#include "runtime/lib/named_functions.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "runtime/lib/debug_report.h"

CoreGlobal<NamedFunctionTable> gNamedFunctions;

namespace {

void LowerCaseInPlace(BasicString& text) {
    const int32_t length = text.Length();
    for (int32_t i = 0; i < length; ++i) {
        const unsigned c = text.CharAt(i);
        if (c >= 'A' && c <= 'Z') text.SetCharAt(i, static_cast<int>(c - 'A' + 'a'));
    }
}

}  // namespace

// Lower-cases the caller's library string itself. The first table entry with the same length and
// bytes then decides: a null handle there ends the search without dlsym and prints the debug
// message, exactly as when no entry matches.
void LookupNamedFunction(BasicString& library, const BasicString& function, NamedFunction& result) {
    result = nullptr;
    LowerCaseInPlace(library);
    NamedFunctionTable& table = *gNamedFunctions;
    for (int32_t i = 0; i < table.names.Count(); ++i) {
        const BasicString& name = table.names[i];
        if (name.Length() != library.Length()) continue;
        if (std::memcmp(name.CStr(), library.CStr(), static_cast<size_t>(library.Length())) != 0) continue;
        if (table.handles[i] == nullptr) break;
        result = reinterpret_cast<NamedFunction>(dlsym(table.handles[i], function.CStr()));
        return;
    }
    if (gDebugReport != 0) {
        std::printf("Failed to load: ");
        std::printf("%s", library.CStr());
    }
}

// There is no duplicate check. Names and handles are appended together, so index i pairs them in
// both arrays, and an earlier entry of the same name shadows this one in lookups.
void AddNamedLibrary(const char* name, void* handle) {
    NamedFunctionTable& table = *gNamedFunctions;
    BasicString lower(name);
    LowerCaseInPlace(lower);
    table.names.Append(lower);
    table.handles.Append(handle);
}

void ReleaseNamedFunctions() {
    NamedFunctionTable& table = *gNamedFunctions;
    // Null handles are skipped. After closing, both arrays are released together, so the pairing
    // stays intact.
    for (int32_t i = 0; i < table.handles.Count(); ++i) {
        if (table.handles[i] != nullptr) dlclose(table.handles[i]);
    }
    table.handles.Release();
    table.names.Release();
}
