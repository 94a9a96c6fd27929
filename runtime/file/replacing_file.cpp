// ReplacingFile (replacing_file.h): the case-insensitive choice of the target and the trace lines
// around the host's atomic replace.
#include "runtime/file/replacing_file.h"

#include <cstdio>

#include "runtime/file/file_names.h"

bool ReplacingFile::Open(const char* name, bool reportPlainOpen) {
    name_ = name;
    std::string resolved;
    const bool existing = name[0] != '\0' && FindNameToReplace(name, resolved);
    // The trace tells when the file is written under the plain name, not one found in another case.
    const bool otherCase = existing && resolved != name_;
    const bool opened = replace_.Open(existing ? resolved : name_);
    if (reportPlainOpen && !otherCase) std::printf("ok, write mode - simply fopen now (%d)\n", opened ? 1 : 0);
    if (!opened) std::printf("can't write to file: %s\n", name);
    return opened;
}

bool ReplacingFile::Commit() {
    if (!replace_.file()) return false;
    const bool committed = replace_.Commit();
    if (!committed) std::printf("can't write to file: %s\n", name_.c_str());
    return committed;
}
