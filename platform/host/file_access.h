// Who may do what with a file that replaces another: never anyone the old file did not let. The
// new file takes the old one's owner, group, permission bits, access ACL and other extended
// attributes where the process may set them. Where it may not keep the owner or the group, the
// setuid and setgid bits go (cp's rule); where it may not keep the group, or the old ACL cannot
// be carried over, the group's bits go too, so another group (or, under an ACL, named users and
// groups, whom its mask covers) gains nothing. Leans on POSIX files and Linux extended attributes.
#pragma once

#include <sys/stat.h>

#include <string>

// The permission bits a file is made with while it is written: only the owner's when it is to
// replace an old file (the old file's own are given at the end), else the usual 0666 less umask.
mode_t WritingMode(bool replacesOld);

// Gives the file open on `fd` the access of the old file at `oldPath`, whose status is `old`.
void TakeOldFilesAccess(int fd, const std::string& oldPath, const struct stat& old);
