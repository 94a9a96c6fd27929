// How every whole-file save of the language (INI store, line file, mesh, file copy, images,
// downloads) reaches the disk: through AtomicReplace (platform/host/atomic_replace.h), which never
// loses the old file and gives the new one no more access than the old one had (nor what belonged
// to its bytes: set-id bits, capabilities, integrity labels), under the language's rules for names
// and its trace. The target is an existing file whose name differs only in case, when there is one,
// else the name as given (file_names.h).
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/atomic_replace.h"

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Chooses the target, removes its leftovers and creates the temporary file. False, after
    // "can't write to file: %s\n", when it could not be created.
    // reportPlainOpen: print "ok, write mode - simply fopen now (%d)\n" unless the name resolved
    // to an existing file in another case (the write-open rule's trace).
    bool Open(const char* name, bool reportPlainOpen = true);
    FILE* file() const { return replace_.file(); }
    // Notes a failure the stream cannot know of (a library error); Commit then fails.
    void MarkFailed() { replace_.MarkFailed(); }
    // Flushes, syncs and closes the temporary file, renames it over the target and syncs the
    // folder. False, after "can't write to file: %s\n", with the temporary file removed and the
    // old file untouched, when any write or any of these steps up to the rename failed; a failed
    // folder sync is reported the same way, though the new file is then in place.
    bool Commit();

    // A fresh temporary name for a target path, beside it; no two calls give the same.
    static std::string TemporaryName(const std::string& target) { return AtomicReplace::TemporaryName(target); }

private:
    AtomicReplace replace_;
    std::string name_;  // as the caller gave it, for the messages
};
