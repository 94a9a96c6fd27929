// The disk order of saves, watched: while a DiskOrderRecorder lives, every save's file sync,
// rename and folder sync is recorded (in words) before it is done for real, so a test can check
// that the whole file was synced, then renamed over its target, then the folder synced.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/atomic_replace.h"

class DiskOrderRecorder {
public:
    // failFolderSync, failFileSync: that sync reports EIO after it is recorded.
    explicit DiskOrderRecorder(bool failFolderSync = false, bool failFileSync = false)
        : previous_(SetDiskOrderCalls(
              {failFileSync ? FailFileSync : SyncFile, Rename, failFolderSync ? FailFolderSync : SyncFolder})) {
        Calls().clear();
    }
    ~DiskOrderRecorder() { SetDiskOrderCalls(previous_); }
    DiskOrderRecorder(const DiskOrderRecorder&) = delete;
    DiskOrderRecorder& operator=(const DiskOrderRecorder&) = delete;

    // "sync file of N bytes", "rename temporary to TARGET", "sync folder FOLDER".
    static std::vector<std::string>& Calls() {
        static std::vector<std::string> calls;
        return calls;
    }

private:
    static int SyncFile(int fd) {
        struct stat file;
        fstat(fd, &file);
        Calls().push_back("sync file of " + std::to_string(file.st_size) + " bytes");
        return fsync(fd);
    }
    static int FailFileSync(int fd) {
        SyncFile(fd);
        errno = EIO;
        return -1;
    }
    static int Rename(const char* from, const char* to) {
        const bool temporary = std::strstr(from, ".quorbel-save-") != nullptr;
        Calls().push_back(std::string("rename ") + (temporary ? "temporary" : from) + " to " + to);
        return std::rename(from, to);
    }
    static int SyncFolder(const char* folder) {
        Calls().push_back(std::string("sync folder ") + folder);
        return 0;
    }
    static int FailFolderSync(const char* folder) {
        SyncFolder(folder);
        errno = EIO;
        return -1;
    }

    DiskOrderCalls previous_;
};
