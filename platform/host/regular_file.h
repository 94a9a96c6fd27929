// Opening a file of the host for reading without ever waiting on it: the name's kind is looked
// at with stat before the open, and the open itself never blocks, so a FIFO or device at a name
// is seen for what it is instead of waited on. The one place that tells a name's kind from its
// status, for every loader and look-up of the engine. Leans on POSIX files only.
#pragma once

struct stat;

// Why a name of this status is not opened: 0 for a regular file (and a folder when foldersToo),
// EISDIR for a folder, EINVAL for a FIFO, device or socket.
int KindRefused(const struct stat& info, bool foldersToo = false);

// Whether the path names something that exists but is no regular file. A stat, which never
// waits: the name resolvers open a name to see whether it exists, and the open of a FIFO waits
// for a writer, so a load asks this first.
bool NamesNoRegularFile(const char* path);

// Opens a regular file for reading as it is named: a descriptor that reads blocking, or -1 with
// `error` set: EISDIR for a folder, EINVAL for a FIFO, device or socket, else the errno of stat
// or open.
int OpenRegular(const char* name, int& error);

// The same, a folder opening too (to see whether a name can be read at all); only a FIFO,
// device or socket is refused, with EINVAL.
int OpenRegularOrFolder(const char* name, int& error);
