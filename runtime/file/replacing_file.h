// How every whole-file save (INI store, line file, mesh, file copy, images, downloads) reaches
// the disk without ever losing the old file: the new contents go to a temporary file beside the
// target, and only when every write, the flush, the sync and the close worked is it renamed over
// the target, and the folder is synced so that the rename itself survives a power cut. A failed
// save leaves the old file as it was and no temporary file behind.
//
// The target is an existing file whose name differs only in case, when there is one, else the
// name as given. A symbolic link at the target is replaced by the new file, never written
// through; a folder, FIFO, device or socket there is never replaced (the save fails). The new
// file keeps the old one's owner, group and permission bits where the process may set them;
// where it may not keep owner and group, the setuid and setgid bits are dropped, as cp does.
// A hard link to the old file is broken, and a read-only file in a writable folder is replaced.
//
// Temporary names: ".quorbel-save-<hash>-<pid>-<token>" in the target's folder, where <hash> is
// 16 hex digits of a hash of the target's last name component and <token> 16 random hex digits,
// so that two processes with the same process id (separate PID namespaces sharing a folder)
// never share one. A save holds a lock (flock) on its temporary file while it lives. A process
// killed in mid-save leaves its temporary file, and its lock dies with it; the next save of the
// same target, by any process, removes every such leftover whose lock it can take, and never
// the temporary file of a save still running. A process looks through a folder for leftovers
// once, at its first save there, so that many saves into one folder stay cheap; a leftover made
// after that look is removed by a later run.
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
    // Flushes, syncs and closes the temporary file, renames it over the target and syncs the
    // folder. False, after "can't write to file: %s\n", with the temporary file removed and the
    // old file untouched, when any write or any of these steps up to the rename failed; a failed
    // folder sync is reported the same way, though the new file is then in place.
    bool Commit();

    // A fresh temporary name for a target path, beside it; no two calls give the same.
    static std::string TemporaryName(const std::string& target);

    // For writers that keep the file open (file channels, archive members): a new empty file
    // that takes the place of `target` at once, so that nothing is removed before it is open.
    // Owner and permissions as for a save. Where the folder takes no new file but an existing
    // regular file may be written, that file is emptied in place. Null, without a message, when
    // nothing could be opened or the target is not a regular file or a link.
    static FILE* CreateInPlace(const std::string& target);

private:
    void Discard();

    FILE* file_ = nullptr;
    bool hostFile_ = false;
    int lock_ = -1;  // a second descriptor of the temporary file: its lock outlives the stream's close
    bool failed_ = false;
    std::string name_;  // as the caller gave it, for the messages
    std::string target_;
    std::string temp_;
};

// The calls that put a save in its order on the disk. Tests replace them to watch that order;
// the engine uses the real ones.
struct DiskOrderCalls {
    int (*syncFile)(int fd);                            // fsync
    int (*rename)(const char* from, const char* to);    // rename
    int (*syncFolder)(const char* folder);              // opens the folder and fsyncs it
};
// Installs `calls` and returns the ones they replace.
DiskOrderCalls SetDiskOrderCalls(const DiskOrderCalls& calls);
