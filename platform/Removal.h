#pragma once
// Removal of entries of the file system.
//
// No operation of the program may let another user destroy, change or read
// anything that this user could not destroy, change or read by himself.
// Entries that the other user may rename anyway (in a folder he may write
// that is not sticky, or that he owns) he can also delete without the
// program's help; they need no defence beyond that.
//
// So entries go as `rm -r` goes: folders are walked by their handles, opened
// without following a link and checked on the handle before anything in them
// is touched, and each entry is removed relative to the handle of the folder
// that holds it, never by a path and never by a rename. Only a file or an
// empty folder ever goes by its name; whatever another user put under that
// name meanwhile came from a folder he may write, and is his to delete.
#include <QByteArray>

#include <vector>

#include <sys/stat.h>
#include <ctime>

// Removes the entry Name (or path) of DirFd, a file or an empty folder, while
// it is the entry Held (device and inode). 0, also when the name is gone;
// ESTALE when another entry has the name; else the errno.
int RemoveEntryAt(int DirFd, const char* Name, const struct stat& Held);

// The names in the open folder DirFd but "." and ".."; with Types, the kind
// of each as the listing tells it (DT_UNKNOWN where it does not). A long
// listing with types comes in the order of the entries' inodes, which removes
// them fastest from a disk, as rm does. 0 or the errno.
int ReadNames(int DirFd, std::vector<QByteArray>& Names, std::vector<unsigned char>* Types = nullptr);

// Whether users other than this one may rename the entries of the folder St:
// it may be written by others, and is not sticky, or it is theirs (root's
// count as no other user's: root may change any file anyway).
bool OthersMayRename(const struct stat& St);

// The start of a removal, for ChangedSince. Where the removed folder's own
// entries may be renamed by others (Shared), the file systems' clock at a
// tick that begins after the call (which waits for it, a few milliseconds).
// Elsewhere the tick of the call, without waiting: a folder further down
// whose entries others may rename and that changed in that tick, even just
// before the call, counts as changed since, and stays.
timespec RemovalStart(bool Shared);

// Whether the folder St, held open and found in a folder whose entries others
// may rename, may have been put there since Start (from RemovalStart): its
// change time is Start or later, as a rename gives. Such a folder may be
// another of the user's, which is not gone into.
bool ChangedSince(const struct stat& St, const timespec& Start);

// Earlier versions moved an entry into a folder of their own beside it before
// removing it, and left that folder where the removal failed or was killed,
// at times with the entry still in it. Those in DirFd that carry all the
// marks of one (a folder of this user's named ".lumiseite-removing-" and 32
// hexadecimal digits) give back what they hold under its own name, or a free
// one beside it, and go; in a folder whose entries others may rename, only
// those that others may rename the entries of too.
void SweepRemovalFolders(int DirFd);
