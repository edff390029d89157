#include "Removal.h"
#include "SysUtils.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const char RemovalFolderPrefix[] = ".lumiseite-removing-";

bool IsRemovalFolderName(const char* Name)
{
    const size_t prefix = sizeof RemovalFolderPrefix - 1;
    if (std::strncmp(Name, RemovalFolderPrefix, prefix) != 0 || std::strlen(Name + prefix) != 32)
        return false;
    return std::all_of(Name + prefix, Name + prefix + 32,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Moves Name out of the folder From into To, under its own name or, where
// that is taken, "stem (n).ext" within NAME_MAX: 0 or the errno.
int GiveBack(int From, const QByteArray& Name, int To)
{
    for (int n = 1; n < 1000; ++n) {
        const QByteArray name =
            n == 1 ? Name : NameWithin(Name, " (" + QByteArray::number(n) + ')', QByteArray(), NAME_MAX);
        if (::renameat2(From, Name.constData(), To, name.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // No refusing to replace here: only a free name is taken.
            struct stat st {};
            if (::fstatat(To, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            if (errno != ENOENT)
                return errno;
            return ::renameat(From, Name.constData(), To, name.constData()) == 0 ? 0 : errno;
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            return errno;
    }
    return EEXIST;
}
}  // namespace

int RemoveEntryAt(int DirFd, const char* Name, const struct stat& Held)
{
    // A path goes relative to the folder that holds its entry.
    if (const char* slash = std::strrchr(Name, '/')) {
        const QByteArray folder = slash == Name ? QByteArray("/") : QByteArray(Name, slash - Name);
        const int dir = ::openat(DirFd, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return errno == ENOENT ? 0 : errno;
        const int result = RemoveEntryAt(dir, slash + 1, Held);
        ::close(dir);
        return result;
    }
    struct stat now {};
    if (::fstatat(DirFd, Name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!SameFile(now, Held))
        return ESTALE;
    return ::unlinkat(DirFd, Name, S_ISDIR(Held.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT ? 0 : errno;
}

bool OthersMayRename(const struct stat& St)
{
    // Root's folders count as no other user's: root may change any file anyway.
    const bool others = St.st_uid != ::geteuid() && St.st_uid != 0;
    if (St.st_mode & S_ISVTX)
        return others;
    return others || (St.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

timespec RemovalStart(bool Shared)
{
    // File systems stamp a change with the clock of the last tick, which may
    // lie before a finer reading taken earlier: the removal starts with a
    // tick of its own, which every later change gets or passes, and no
    // earlier one does.
    timespec first {}, now {};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &first) != 0) {
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now;
    }
    if (!Shared)
        return first;
    // A tick is a few milliseconds; a second at most.
    for (int i = 0; i < 2000; ++i) {
        const timespec pause {0, 500 * 1000};
        ::nanosleep(&pause, nullptr);
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec != first.tv_sec || now.tv_nsec != first.tv_nsec)
            break;
    }
    return now;
}

bool ChangedSince(const struct stat& St, const timespec& Start)
{
    return St.st_ctim.tv_sec > Start.tv_sec ||
           (St.st_ctim.tv_sec == Start.tv_sec && St.st_ctim.tv_nsec >= Start.tv_nsec);
}

int ReadNames(int dirFd, std::vector<QByteArray>& names, std::vector<unsigned char>* types)
{
    constexpr size_t SortedFrom = 10000;
    std::vector<ino_t> inodes;
    names.clear();
    if (types)
        types->clear();
    const int fd = ::dup(dirFd);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return error;
    }
    ::rewinddir(dir);
    int result = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            result = errno;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names.emplace_back(e->d_name);
        if (types) {
            types->push_back(e->d_type);
            inodes.push_back(e->d_ino);
        }
    }
    ::closedir(dir);
    if (types && names.size() >= SortedFrom) {
        std::vector<size_t> order(names.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return inodes[a] < inodes[b]; });
        std::vector<QByteArray> sortedNames;
        std::vector<unsigned char> sortedTypes;
        sortedNames.reserve(order.size());
        sortedTypes.reserve(order.size());
        for (const size_t i : order) {
            sortedNames.push_back(std::move(names[i]));
            sortedTypes.push_back((*types)[i]);
        }
        names.swap(sortedNames);
        types->swap(sortedTypes);
    }
    return result;
}

void SweepRemovalFolders(int DirFd)
{
    std::vector<QByteArray> names;
    struct stat dir {};
    if (::fstat(DirFd, &dir) != 0 || ReadNames(DirFd, names) != 0)
        return;
    const bool shared = OthersMayRename(dir);
    for (const QByteArray& name : names) {
        if (!IsRemovalFolderName(name.constData()))
            continue;
        const int fd = ::openat(DirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {}, named {};
        std::vector<QByteArray> held;
        // Where others may rename entries, the name proves nothing: the
        // folder may be another of the user's, renamed there, whose entries
        // would be exposed here. One as open as the folder holds nothing to
        // hide.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (!shared || OthersMayRename(st)) &&
            ::fstatat(DirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, st) &&
            ReadNames(fd, held) == 0) {
            bool empty = true;
            for (const QByteArray& entry : held)
                // What FUSE keeps of a removed file that is still open goes
                // once it is closed.
                if (entry.startsWith(".fuse_hidden") || GiveBack(fd, entry, DirFd) != 0)
                    empty = false;
            if (empty)
                RemoveEntryAt(DirFd, name.constData(), st);
        }
        ::close(fd);
    }
}
