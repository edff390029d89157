#pragma once
// What decides how a file is written safely. Defined in SysUtils.cpp, beside
// the saves that ask the same.
#include <QByteArray>

// Whether a file open only by its descriptor can be reached by a name:
// through /proc/self/fd, which chroots and small sandboxes may lack.
bool UnnamedFilesCanBeNamed();

// Opens the folder Folder (bytes, as a path), following on the way only the
// links of this user or root: another user's link would lead the user's
// writes wherever he chose. Open for reading where the folder may be read
// (Readable), else only for the calls relative to it. The descriptor, or -1
// with errno (EACCES for another user's link, ELOOP, ENOTDIR, ...).
int OpenFolderByOwnLinks(const QByteArray& Folder, bool& Readable);
