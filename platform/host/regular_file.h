// Opening a file of the host for reading without ever waiting on it: the name's kind is looked
// at with stat before the open, and the open itself never blocks, so a FIFO or device at a name
// is seen for what it is instead of waited on. Leans on POSIX files only.
#pragma once

// Opens a regular file for reading as it is named: a descriptor that reads blocking, or -1 with
// `error` set: EISDIR for a folder, EINVAL for a FIFO, device or socket, else the errno of stat
// or open.
int OpenRegular(const char* name, int& error);

// The same, a folder opening too (to see whether a name can be read at all); only a FIFO,
// device or socket is refused, with EINVAL.
int OpenRegularOrFolder(const char* name, int& error);
