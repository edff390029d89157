#pragma once
// What decides how a file is written safely. Defined in SysUtils.cpp, beside
// the saves that ask the same.

// Whether a file open only by its descriptor can be reached by a name:
// through /proc/self/fd, which chroots and small sandboxes may lack.
bool UnnamedFilesCanBeNamed();
