// How every whole-file save (INI store, line file, mesh, file copy, images) reaches the disk
// without ever losing the old file: the new contents go to a temporary file beside the target,
// and only when every write, the flush, the sync and the close worked is it renamed over the
// target. A failed save leaves the old file as it was and no temporary file behind.
//
// The target is an existing file whose name differs only in case, when there is one, else the
// name as given. A symbolic link at the target is replaced by the new file, never written
// through. The new file keeps the old one's permission bits.
//
// Temporary names: ".quorbel-save-<hash>-<pid>" in the target's folder, where <hash> is 16 hex
// digits of a hash of the target's last name component. The name is short whatever the target
// is called, tells its target apart, and one process uses one name per target. A process killed
// in mid-save leaves its temporary file; the next save of the same target, by any process,
// removes every such leftover first, so they never pile up.
//
// Leans on the case-insensitive resolution of file_names.h and POSIX files.
#pragma once

#include <cstdio>
#include <string>

class ReplacingFile {
public:
    ReplacingFile() = default;
    // For a file of the host that the virtual device writes (snapshots, screenshots): the path is
    // taken as it is, without the case-insensitive look-up, and nothing is printed, since the
    // engine's trace is not the device's to write; the caller reports a failure itself.
    struct HostFile {};
    explicit ReplacingFile(HostFile) : hostFile_(true) {}
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Chooses the target, removes its leftovers and creates the temporary file. False, after
    // "can't write to file: %s\n", when it could not be created.
    // reportPlainOpen: print "ok, write mode - simply fopen now (%d)\n" unless the name resolved
    // to an existing file in another case (the write-open rule's trace).
    bool Open(const char* name, bool reportPlainOpen = true);
    FILE* file() const { return file_; }
    // Notes a failure the stream cannot know of (a library error); Commit then fails.
    void MarkFailed() { failed_ = true; }
    // Flushes, syncs and closes the temporary file and renames it over the target. False, after
    // "can't write to file: %s\n", with the temporary file removed and the old file untouched,
    // when any write or any of these steps failed.
    bool Commit();

    // The temporary name for a target path; the same for every save of it by this process.
    static std::string TemporaryName(const std::string& target);

private:
    void Discard();

    FILE* file_ = nullptr;
    bool hostFile_ = false;
    bool failed_ = false;
    std::string name_;  // as the caller gave it, for the messages
    std::string target_;
    std::string temp_;
};
