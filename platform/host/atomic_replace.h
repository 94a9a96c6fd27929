// How a file of the host is replaced without ever losing the old one: the new contents go to a
// temporary file beside the target, and only when every write, the flush, the sync and the close
// worked is it renamed over the target; then the folder is synced, so that the rename itself
// survives a power cut. A failed replace leaves the old file as it was and no temporary file
// behind. The target is the path as given: no look-up, and nothing printed.
//
// A symbolic link at the target is replaced by the new file, never written through, so a link
// planted in a shared folder never sends a save elsewhere; the new file takes the access of the
// file the link leads to, where the data came from. A folder, FIFO, device or socket there is
// never replaced (the replace fails). The new file gets the old one's access and never more, and
// nothing bound to the old bytes (file_access.h). A hard link to the old file is broken, and a
// read-only file in a writable folder is replaced.
//
// A folder that would keep the temporary file for good (append-only or immutable) is refused
// before anything is written, also one the saver may write but not list. A target that is a mount point of its own (one file bind-mounted)
// cannot be renamed over: a whole-file save fails there and keeps the old file.
//
// The temporary file (temporary_names.h) is created exclusively, without following links, and a
// lock (flock) is held on it while it lives. A process killed in mid-save leaves its temporary
// file, and its lock dies with it; the next replace of the same target, by any process, removes
// every such leftover whose lock it can take (leftover_index.h), never the temporary file of a
// save still running.
#pragma once

#include <cstdio>
#include <string>

class AtomicReplace {
public:
    AtomicReplace() = default;
    ~AtomicReplace();
    AtomicReplace(const AtomicReplace&) = delete;
    AtomicReplace& operator=(const AtomicReplace&) = delete;

    // Removes the target's leftovers and creates the temporary file. False when it could not be
    // created or the target cannot be replaced.
    bool Open(const std::string& target);
    FILE* file() const { return file_; }
    // Notes a failure the stream cannot know of (a library error); Commit then fails.
    void MarkFailed() { failed_ = true; }
    // Flushes, syncs and closes the temporary file, renames it over the target and syncs the
    // folder. False, with the temporary file removed and the old file untouched, when any write
    // or any of these steps up to the rename failed; a failed folder sync is false as well,
    // though the new file is then in place.
    bool Commit();

    // A fresh temporary name for a target path, beside it; no two calls give the same.
    static std::string TemporaryName(const std::string& target);

    // For writers that keep the file open (file channels, archive members): a new empty file
    // that takes the place of `target` at once, so that nothing is removed before it is open;
    // the folder is synced after the rename. Access as for a replace. Where the folder takes no
    // new file or keeps every file, or the target is a mount point, an existing regular file the
    // saver may adopt and write is emptied in place (its contents are gone at the open either
    // way); so is another user's file that a sticky folder keeps the saver from replacing but
    // the saver may write, keeping its owner, group and mode. Null when nothing could be opened or the target is not a regular file or a link.
    // Whoever writes it syncs it (DiskOrder().syncFile) before the close that reports success.
    static FILE* CreateInPlace(const std::string& target);

private:
    void Discard();

    FILE* file_ = nullptr;
    int lock_ = -1;  // a second descriptor of the temporary file: its lock outlives the stream's close
    bool failed_ = false;
    std::string target_;
    std::string temp_;
};

// The calls that put a save in its order on the disk. Tests replace them to watch that order;
// everything else uses the real ones.
struct DiskOrderCalls {
    int (*syncFile)(int fd);                            // fsync
    int (*rename)(const char* from, const char* to);    // rename
    int (*syncFolder)(const char* folder);              // opens the folder and fsyncs it
};
// Installs `calls` and returns the ones they replace.
DiskOrderCalls SetDiskOrderCalls(const DiskOrderCalls& calls);
// The calls in use.
const DiskOrderCalls& DiskOrder();
