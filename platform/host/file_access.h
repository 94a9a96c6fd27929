// Who may do what with a file that replaces another: never anyone the old file did not let. The
// new file takes the old one's owner, group, permission bits, access ACL and the extended
// attributes that say who may reach it or how it is labelled ("user.*", "security.selinux"),
// where the process may set them. What belongs to the old bytes never goes over: the set-id bits,
// file capabilities, integrity hashes and signatures ("security.ima", "security.evm") and
// "trusted.*" attributes, as a write into the old file would drop them.
//
// Where the owner or the group cannot be kept, access narrows, never widens: the ACL is not
// carried (a user_obj or group_obj entry would name someone else), and each class of the new file
// (owner, group, other) gets only the bits that everyone who may fall into it had on the old file
// (the old owner, its group's members, the users and groups its ACL named, and everyone else),
// and nothing the umask takes away: read and write no wider than a fresh file's (0666 less
// umask), execute only where the old file had it.
//
// The file whose access counts is the one the data came from: for a symbolic link at the target,
// the file it leads to. In a sticky folder (a shared /tmp), a file (or link) at the name owned by
// neither the saver nor the folder's owner is not adopted: whoever created the name first does
// not get the saver's file; the new file is the saver's own, its bits narrowed as above. Leans on
// POSIX files and Linux extended attributes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// What a save finds at its target before it writes.
struct OldFile {
    bool replaceable = true;  // false for a folder, FIFO, device or socket at the name
    bool exists = false;      // a regular file whose access counts: `access` is set
    bool adopted = false;     // the new file takes `access`'s owner, group and attributes
    bool regular = false;     // a regular file at the name itself, not a link
    bool throughLink = false; // `access` is that of the file a link at the name leads to
    struct stat access{};     // status of the file the data came from
};

// Looks at the target as it is now.
OldFile LookAtOldFile(const std::string& target);

// The permission bits a file is made with while it is written: only the owner's when an old
// file's access is to be given at the end, else the usual 0666 less umask.
mode_t WritingMode(const OldFile& old);

// Gives the file open on `fd` the access of the old file at `target`: all of it where it is
// adopted and its owner and group could be kept, else the narrowed bits.
void TakeOldFilesAccess(int fd, const std::string& target, const OldFile& old);

// For a file emptied to be written anew in place: drops what belonged to its old bytes (the
// set-id bits, which the kernel keeps for a writer with CAP_FSETID, and every attribute that does
// not describe access and the process may remove), keeping who may reach it. False when a set-id
// bit that grants something could not be dropped.
bool DropWhatBelongedToOldBytes(int fd);
