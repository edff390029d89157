#pragma once
// What decides how a file is written safely. Defined in SysUtils.cpp, beside
// the saves that ask the same.

// Whether a file open only by its descriptor can be reached by a name:
// through /proc/self/fd, which chroots and small sandboxes may lack.
bool UnnamedFilesCanBeNamed();
// Whether users other than this one may rename entries of the folder Fd:
// it may be written by others, and is not sticky, or it is theirs (root's
// count as no other user's: root may change any file anyway).
bool OthersMayRename(int Fd);
