// How saved images reach the disk without ever destroying the old file on a failed save: the
// picture is written to a fresh temporary file beside the target and renamed over it only when
// every byte was written. The target is an existing file whose name differs only in case, when
// there is one, else the name as given. Leans on the runtime core's GetNoCaseName4Input.
#pragma once

#include <cstdio>
#include <string>

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Chooses the target and opens the temporary file; false when it could not be created.
    // reportPlainOpen: print "ok, write mode - simply fopen now (%d)\n" unless the name resolved
    // to an existing file in another case (the BMP writer's trace).
    bool Open(const char* name, bool reportPlainOpen);
    FILE* file() const { return file_; }
    // Notes a failed write (a short fwrite or a library error); Commit then fails.
    void MarkFailed() { failed_ = true; }
    // Closes the temporary file and renames it over the target. False, with the temporary file
    // removed and the old file untouched, when anything failed.
    bool Commit();

private:
    void Discard();

    FILE* file_ = nullptr;
    bool failed_ = false;
    std::string target_;
    std::string temp_;
};
