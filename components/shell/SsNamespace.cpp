/*
 * Maps the file system onto a shell-style namespace. A virtual desktop is the root; its children
 * are the desktop roots, and an id list names one root path followed by single entry names below
 * it. The helpers at the top reach paths longer than PATH_MAX by opening folder handles one piece
 * at a time. TSsNamespaceFolder holds its absolute list in two path forms and caches in dirs_
 * whether children are folders; EnumObjects and IsDir fill that cache, and CompareIDs and
 * GetAttributesOf read it. TSsFolderDropTarget picks a drop effect, then links, copies or moves
 * dropped entries under free names and keeps a report. TSsSystemImageList is one shared icon
 * cache, with pixmaps cached by index, size and overlay.
 */
#include "SsNamespace.h"
#include "SsContextMenu.h"
#include "SsFileWalk.h"
#include "Application.h"


#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Ole;
using namespace SsFiles;

namespace {

// A path longer than the system takes in one call is opened a piece at a
// time, each piece relative to the handle of the folder before it.
int OpenLong(const QByteArray& path, int flags)
{
    // Starting at AT_FDCWD lets the first piece resolve as a plain path. Example with PATH_MAX
    // 4096 and a 6000-byte path: cut is the last '/' at or before index 4095; the bytes before it
    // are opened as a folder handle; from moves past the slash, and the rest, now shorter than
    // 4096, is opened relative to that handle.
    int dir = AT_FDCWD;
    qsizetype from = 0;
    for (;;) {
        int fd;
        qsizetype cut = -1;
        // The tail from 'from' fits in one call, so this is the final open, made with the caller's
        // flags.
        if (path.size() - from < PATH_MAX)
            fd = ::openat(dir, path.constData() + from, flags | O_CLOEXEC);
        else {
            // lastIndexOf searches backwards from the given index. If no slash lies in the window,
            // cut is below from and the name cannot be split, so the call fails with ENAMETOOLONG.
            cut = path.lastIndexOf('/', from + PATH_MAX - 1);
            // A cut at 0 means the only slash is the leading one, so the piece is the root folder
            // itself.
            const QByteArray piece = cut == 0 ? QByteArray("/") : path.mid(from, cut - from);
            fd = cut < from ? -1 : ::openat(dir, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (cut < from)
                errno = ENAMETOOLONG;
        }
        // Closing the previous handle may change errno, so the error of the open is saved and put
        // back.
        const int error = errno;
        if (dir != AT_FDCWD)
            ::close(dir);
        errno = error;
        // A negative cut marks the final open, so its result is returned whether or not it
        // succeeded. A failed middle piece also returns -1.
        if (cut < 0 || fd < 0)
            return fd;
        dir = fd;
        from = cut + 1;
    }
}

// The folder and name of an entry for the calls relative to a folder: the
// path itself when the system takes it in one call.
struct TAt {
    // AT_FDCWD means Name holds the whole path. Otherwise Dir is a handle on the parent folder, or
    // -1 when that could not be opened.
    int Dir = AT_FDCWD;
    QByteArray Name;
    explicit TAt(const QByteArray& path)
    {
        if (path.size() < PATH_MAX)
            Name = path;
        else {
            Dir = OpenLong(DirOf(path), O_PATH | O_DIRECTORY);
            Name = NameOf(path);
        }
    }
    // The test skips both AT_FDCWD and -1, so only a handle that was opened gets closed.
    ~TAt()
    {
        if (Dir >= 0)
            ::close(Dir);
    }
    // Copying is deleted so the handle is closed exactly once.
    TAt(const TAt&) = delete;
    TAt& operator=(const TAt&) = delete;
    // Only a failed parent open gives -1; AT_FDCWD counts as valid.
    bool Valid() const { return Dir != -1; }
};

// follow chooses whether a symbolic link at the end of the path is followed.
bool StatOf(const QByteArray& path, struct stat& st, bool follow)
{
    const TAt at(path);
    return at.Valid() && ::fstatat(at.Dir, at.Name.constData(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

// Flag 0 makes faccessat check as access(2) does, following links.
bool CanAccess(const QByteArray& path, int mode)
{
    const TAt at(path);
    return at.Valid() && ::faccessat(at.Dir, at.Name.constData(), mode, 0) == 0;
}

DIR* OpenDir(const QByteArray& path)
{
    // On success fdopendir takes over the descriptor; on failure it is closed here so it does not
    // leak.
    const int fd = OpenLong(path, O_RDONLY | O_DIRECTORY);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir && fd >= 0)
        ::close(fd);
    return dir;
}

bool StatPath(const QByteArray& path, struct stat& st)
{
    // The followed stat comes first, so a link reports its target. Falling back to the link itself
    // means a dangling link still yields data, with S_IFLNK as its mode.
    return StatOf(path, st, true) || StatOf(path, st, false);  // a dangling link
}

bool IsDirEntry(const QByteArray& dir, const dirent* e)
{
    // d_type often answers directly. Links, and file systems that leave it DT_UNKNOWN, need a stat
    // that follows links, so a link to a folder counts as a folder.
    if (e->d_type == DT_DIR)
        return true;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
        return false;
    struct stat st;
    return StatPath(Join(dir, QByteArray(e->d_name)), st) && S_ISDIR(st.st_mode);
}

bool HasSubFolder(const QByteArray& path)
{
    // Stops at the first subfolder. A folder that cannot be opened reports none.
    DIR* dir = OpenDir(path);
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir))
        if (!IsDotOrDotDot(e->d_name) && IsDirEntry(path, e)) {
            found = true;
            break;
        }
    ::closedir(dir);
    return found;
}

bool IsUserVolume(const QString& root)
{
    return root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")) ||
           root.startsWith(QLatin1String("/mnt/"));
}
}  // namespace

// ---- desktop roots and paths ---------------------------------------------------------

std::vector<TSsDesktopRoot> SsDesktopRoots()
{
    // The order matters: CompareIDs ranks desktop children by their index here.
    std::vector<TSsDesktopRoot> roots;
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString desktop =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    // The desktop folder is listed only when it is known, differs from home and exists as a
    // folder.
    if (!desktop.isEmpty() && desktop != home && QFileInfo(desktop).isDir())
        roots.push_back({QFile::encodeName(desktop), QFileInfo(desktop).fileName()});
    roots.push_back({QFile::encodeName(home), QFileInfo(home).fileName()});
    roots.push_back({"/", QStringLiteral("/")});
    // Volumes are sorted by path bytes, so the order is the same on every call whatever order the
    // mount table gives.
    std::vector<TSsDesktopRoot> volumes;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady() && IsUserVolume(v.rootPath()))
            volumes.push_back({QFile::encodeName(v.rootPath()),
                               v.displayName().isEmpty() ? v.rootPath() : v.displayName()});
    std::sort(volumes.begin(), volumes.end(),
              [](const TSsDesktopRoot& a, const TSsDesktopRoot& b) { return a.Path < b.Path; });
    roots.insert(roots.end(), volumes.begin(), volumes.end());
    return roots;
}

PSsIdList SsPathToIdList(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // The raw path is tested for emptiness and the cleaned one for being absolute, so a relative
    // path gives nil.
    if (path.isEmpty() || !QDir::isAbsolutePath(clean))
        return nullptr;
    return SsNativePathToIdList(EncodeFileName(clean));
}

PSsIdList SsNativePathToIdList(const QByteArray& bytes)
{
    if (!bytes.startsWith('/'))
        return nullptr;
    // The longest root that holds the path wins. With roots "/home/u/Desktop", "/home/u" and "/",
    // the path "/home/u/Desktop/a/b" picks the first and becomes ["/home/u/Desktop", "a", "b"].
    const std::vector<TSsDesktopRoot> roots = SsDesktopRoots();
    const TSsDesktopRoot* best = nullptr;
    for (const TSsDesktopRoot& r : roots) {
        // Adding a slash stops "/home/u2" from counting as under "/home/u". "/" already ends with
        // one.
        const QByteArray prefix = r.Path.endsWith('/') ? r.Path : r.Path + '/';
        const bool under = bytes == r.Path || bytes.startsWith(prefix);
        if (under && (!best || r.Path.size() > best->Path.size()))
            best = &r;
    }
    if (!best)
        return nullptr;
    auto result = std::make_unique<TSsIdList>();
    result->Append(best->Path);
    // Empty parts from doubled or trailing slashes are dropped; the first id is the whole root
    // path.
    for (const QByteArray& part : bytes.mid(best->Path.size()).split('/'))
        if (!part.isEmpty())
            result->Append(part);
    return result;
}

QByteArray SsIdListToNativePath(const TSsIdList* list)
{
    if (!list || list->Count() == 0)
        return QByteArray();
    // The first id is a full root path, so joining the single names onto it gives an absolute
    // path. The desktop's empty list gives an empty path.
    QByteArray path = list->Id(0);
    for (int i = 1; i < list->Count(); ++i)
        path = Join(path, list->Id(i));
    return path;
}

QString SsIdListToPath(const TSsIdList* list)
{
    return DecodeFileName(SsIdListToNativePath(list));
}

QUrl SsNativePathToUrl(const QByteArray& path)
{
    return LocalFileUrlOf(path);
}

QList<QByteArray> SsNativePathsOf(const QMimeData* data)
{
    return LocalFilePathsOf(data);
}

int SsGetDriveType(const QString& path)
{
    // A path that does not exist gives DRIVE_NO_ROOT_DIR. After that the checks run in order:
    // network file system types, then optical types, then mounts under the user volume prefixes,
    // else fixed.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return DRIVE_NO_ROOT_DIR;
    const QStorageInfo info(path);
    if (!info.isValid())
        return DRIVE_UNKNOWN;
    const QByteArray fs = info.fileSystemType();
    static const QByteArrayList remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs",
                                          "fuse.sshfs", "davfs", "afs"};
    if (remote.contains(fs))
        return DRIVE_REMOTE;
    if (fs == "iso9660" || fs == "udf")
        return DRIVE_CDROM;
    if (IsUserVolume(info.rootPath()))
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

int SsOpenPath(const QByteArray& path, int flags)
{
    return OpenLong(path, flags);
}

bool SsEntryExists(const QByteArray& path)
{
    struct stat st;
    // The last link is not followed, so a dangling link still counts as an entry.
    return !path.isEmpty() && StatOf(path, st, false);
}

bool SsIsFolderPath(const QByteArray& path)
{
    struct stat st;
    // Links are followed, so a link to a folder is a folder.
    return !path.isEmpty() && StatOf(path, st, true) && S_ISDIR(st.st_mode);
}

// ---- folders -------------------------------------------------------------------------------

std::shared_ptr<TSsNamespaceFolder> TSsNamespaceFolder::Desktop()
{
    // One desktop object is built on first call and shared; its empty list makes IsDesktop true.
    static const auto desktop = std::make_shared<TSsNamespaceFolder>(TSsIdList());
    return desktop;
}

// Both path forms are worked out once from the absolute list and reused by every child path.
TSsNamespaceFolder::TSsNamespaceFolder(const TSsIdList& abs)
    : abs_(abs), path_(SsIdListToPath(&abs)), nativePath_(SsIdListToNativePath(&abs))
{
}

QByteArray TSsNamespaceFolder::NativeChildPath(const TSsIdList& rel) const
{
    if (rel.Count() == 0)
        return nativePath_;
    // Below the desktop the first id is already a full root path and is used as is. Elsewhere it
    // is joined under this folder's path.
    QByteArray p = IsDesktop() ? rel.Id(0) : Join(nativePath_, rel.Id(0));
    for (int i = 1; i < rel.Count(); ++i)
        p = Join(p, rel.Id(i));
    return p;
}

QString TSsNamespaceFolder::ChildPath(const TSsIdList& rel) const
{
    return DecodeFileName(NativeChildPath(rel));
}

PSsIdList TSsNamespaceFolder::ParseDisplayName(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    // The desktop takes only absolute paths, turned into absolute lists whose entry must exist.
    if (IsDesktop()) {
        PSsIdList result = SsPathToIdList(path);
        if (!result)
            return nullptr;
        if (!SsEntryExists(SsIdListToNativePath(result.get())))
            return nullptr;
        return result;
    }
    // Example: folder "/home/u" with path "/home/u/docs/a.txt" strips "/home/u/" and yields
    // ["docs", "a.txt"]. A relative path is split as it stands.
    QString clean = QDir::cleanPath(path);
    auto result = std::make_unique<TSsIdList>();
    if (QDir::isAbsolutePath(clean)) {
        const QString prefix = path_.endsWith('/') ? path_ : path_ + '/';
        if (!clean.startsWith(prefix))
            return nullptr;
        clean = clean.mid(prefix.size());
    }
    for (const QString& part : clean.split('/', Qt::SkipEmptyParts))
        result->Append(EncodeFileName(part));
    // The list is returned only when its entry exists; a dangling link counts.
    if (!SsEntryExists(NativeChildPath(*result)))
        return nullptr;
    return result;
}

std::optional<std::vector<QByteArray>> TSsNamespaceFolder::EnumObjects(uint32_t flags) const
{
    std::vector<QByteArray> out;
    // The desktop lists only its roots, and only when folders are asked for. Each root is recorded
    // as a folder.
    if (IsDesktop()) {
        if (flags & SHCONTF_FOLDERS)
            for (const TSsDesktopRoot& r : SsDesktopRoots()) {
                out.push_back(r.Path);
                dirs_.insert(r.Path, true);
            }
        return out;
    }
    const QByteArray& dirPath = nativePath_;
    DIR* dir = OpenDir(dirPath);
    // nullopt means the folder could not be read, unlike an empty vector for an empty folder.
    if (!dir)
        return std::nullopt;
    while (dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        // Names starting with a dot are hidden unless SHCONTF_INCLUDEHIDDEN is set.
        if (name.startsWith('.') && !(flags & SHCONTF_INCLUDEHIDDEN))
            continue;
        const bool isDir = IsDirEntry(dirPath, e);
        if (isDir ? !(flags & SHCONTF_FOLDERS) : !(flags & SHCONTF_NONFOLDERS))
            continue;
        // What is recorded here lets CompareIDs and GetAttributesOf answer without a stat. Entries
        // are added, never cleared.
        dirs_.insert(name, isDir);
        out.push_back(name);
    }
    ::closedir(dir);
    return out;
}

bool TSsNamespaceFolder::IsDir(const QByteArray& id) const
{
    // The cache comes first. Otherwise a stat that follows links, falling back to the link itself,
    // decides, and the answer is cached.
    auto it = dirs_.constFind(id);
    if (it != dirs_.constEnd())
        return *it;
    struct stat st;
    const bool dir = StatPath(NativeChildPath(TSsIdList({id})), st) && S_ISDIR(st.st_mode);
    dirs_.insert(id, dir);
    return dir;
}

std::shared_ptr<TSsNamespaceFolder> TSsNamespaceFolder::BindToObject(const TSsIdList& rel) const
{
    if (rel.Count() == 0)
        return nullptr;
    const QByteArray path = NativeChildPath(rel);
    struct stat st;
    // The child must be a folder once links are followed, and must be readable and searchable, so
    // it can be both listed and entered.
    if (!StatOf(path, st, true) || !S_ISDIR(st.st_mode) || !CanAccess(path, R_OK | X_OK))
        return nullptr;
    // The new folder's absolute list is this folder's list followed by rel.
    PSsIdList abs = SsILCombine(&abs_, &rel);
    return std::make_shared<TSsNamespaceFolder>(*abs);
}

int TSsNamespaceFolder::CompareIDs(const TSsIdList& a, const TSsIdList& b) const
{
    const int n = std::min(a.Count(), b.Count());
    // The first id that differs decides the order. If one list is a prefix of the other, the
    // shorter comes first.
    for (int i = 0; i < n; ++i) {
        const QByteArray& x = a.Id(i);
        const QByteArray& y = b.Id(i);
        if (x == y)
            continue;
        // Below the desktop, roots keep their SsDesktopRoots order. An id that is no root ranks
        // after all of them, and two such ids fall through to the name comparison.
        if (i == 0 && IsDesktop()) {
            const std::vector<TSsDesktopRoot> roots = SsDesktopRoots();
            auto rank = [&](const QByteArray& id) {
                for (size_t k = 0; k < roots.size(); ++k)
                    if (roots[k].Path == id)
                        return int(k);
                return int(roots.size());
            };
            const int rx = rank(x), ry = rank(y);
            if (rx != ry)
                return rx < ry ? -1 : 1;
        } else if (i == 0) {
            // Elsewhere, folders come before other entries, but only at the first level.
            const bool dx = IsDir(x), dy = IsDir(y);
            if (dx != dy)
                return dx ? -1 : 1;
        }
        auto ascii = [](const QByteArray& b) {
            return std::all_of(b.begin(), b.end(), [](char ch) { return uchar(ch) < 0x80; });
        };
        // ASCII-only names use the quick qstricmp. Other names are decoded and compared by display
        // name, ignoring case.
        int c = ascii(x) && ascii(y)
                    ? qstricmp(x.constData(), y.constData())
                    : DisplayFileName(DecodeFileName(x)).compare(DisplayFileName(DecodeFileName(y)),
                                                                 Qt::CaseInsensitive);
        // Distinct ids never compare equal. "a" against "A" ties ignoring case, then the byte
        // order puts "A" first, so the result is 1.
        if (c == 0)
            c = x < y ? -1 : 1;
        return c < 0 ? -1 : 1;
    }
    return a.Count() == b.Count() ? 0 : (a.Count() < b.Count() ? -1 : 1);
}

uint32_t TSsNamespaceFolder::GetAttributesOf(const TSsIdList& rel, uint32_t mask) const
{
    if (rel.Count() == 0)
        return 0;
    // Kind questions about an enumerated child need no file-system call.
    constexpr uint32_t kind = SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
    // When only kind bits are asked about a direct child that is already cached, no file-system
    // call is made. A folder answers all three bits and anything else only SFGAO_FILESYSTEM.
    if (!(mask & ~kind) && rel.Count() == 1) {
        auto it = dirs_.constFind(rel.Id(0));
        if (it != dirs_.constEnd())
            return (*it ? kind : SFGAO_FILESYSTEM) & mask;
    }
    const QByteArray path = NativeChildPath(rel);
    struct stat st;
    // A missing entry answers 0, without SFGAO_FILESYSTEM; GetUIObjectOf relies on that.
    if (!StatOf(path, st, false))
        return 0;
    const bool link = S_ISLNK(st.st_mode);
    // For a link that resolves, st now holds its target, so a link to a folder counts as a folder.
    if (link && !StatOf(path, st, true))
        st.st_mode = S_IFLNK;  // a dangling link
    const bool dir = S_ISDIR(st.st_mode);
    // The desktop's own children are never ghosted, moved, renamed, deleted or counted as
    // removable by anything else.
    const bool root = IsDesktop() && rel.Count() == 1;
    uint32_t a = SFGAO_FILESYSTEM;
    if (dir)
        a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
    if (link)
        a |= SFGAO_LINK;
    if (!root && NameOf(path).startsWith('.'))
        a |= SFGAO_GHOSTED;
    // A link is copied as a link, whether or not its target can be read.
    if ((mask & (SFGAO_CANCOPY | SFGAO_CANLINK)) && (link || CanAccess(path, R_OK)))
        a |= SFGAO_CANCOPY | SFGAO_CANLINK;
    // Moving, renaming and deleting all change the parent folder, so write access to the parent
    // decides.
    if ((mask & (SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE)) && !root &&
        CanAccess(DirOf(path), W_OK))
        a |= SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
    if (mask & (SFGAO_READONLY | SFGAO_DROPTARGET)) {
        // A writable folder is a drop target; anything not writable is read-only.
        if (!CanAccess(path, W_OK))
            a |= SFGAO_READONLY;
        else if (dir)
            a |= SFGAO_DROPTARGET;
    }
    if ((mask & SFGAO_REMOVABLE) && root && SsGetDriveType(QFile::decodeName(path)) == DRIVE_REMOVABLE)
        a |= SFGAO_REMOVABLE;
    // Asked only on request, because it opens and reads the folder.
    if ((mask & SFGAO_HASSUBFOLDER) && dir && HasSubFolder(path))
        a |= SFGAO_HASSUBFOLDER;
    // Only bits in the mask are returned, even the kind bits set above.
    return a & mask;
}

QString TSsNamespaceFolder::GetDisplayNameOf(const TSsIdList& rel, uint32_t flags) const
{
    // The parsing form is the full decoded path. For the desktop itself that is empty.
    if (flags & SHGDN_FORPARSING)
        return ChildPath(rel);
    if (rel.Count() == 0)
        return IsDesktop() ? SsMenuText("Desktop") : DisplayFileName(QFileInfo(path_).fileName());
    // Desktop children show their root's name, such as a volume's label. An id that is no root
    // shows its decoded name.
    if (IsDesktop() && rel.Count() == 1) {
        for (const TSsDesktopRoot& r : SsDesktopRoots())
            if (r.Path == rel.Id(0))
                return r.Name;
        return DisplayFileName(DecodeFileName(rel.Id(0)));
    }
    return DisplayFileName(DecodeFileName(rel.Id(rel.Count() - 1)));
}

PSsIdList TSsNamespaceFolder::SetNameOf(const TSsIdList& rel, const QString& newName, int* error) const
{
    int failure = 0;
    // The folder itself and the desktop roots cannot be renamed (EPERM). Bad names are refused
    // (EINVAL) before the disk is touched.
    if (rel.Count() == 0 || (IsDesktop() && rel.Count() == 1))
        failure = EPERM;
    else if (newName.isEmpty() || newName.contains('/') || newName == "." || newName == "..")
        failure = EINVAL;
    const QByteArray oldPath = failure ? QByteArray() : NativeChildPath(rel);
    const QByteArray name = QFile::encodeName(newName);
    if (!failure)
        failure = SsRenameNoReplace(oldPath, Join(DirOf(oldPath), name));
    // error is written in every case, so it holds 0 on success.
    if (error)
        *error = failure;
    if (failure)
        return nullptr;
    PSsIdList result = SsILClone(&rel);
    SsILRemoveLastID(result.get());
    result->Append(name);
    // The old name is dropped from the cache; the new one is not added, so IsDir stats it when
    // asked.
    dirs_.remove(rel.Id(rel.Count() - 1));
    return result;
}

bool TSsNamespaceFolder::GetFileData(const TSsIdList& rel, TSsFindData& data) const
{
    if (rel.Count() == 0)
        return false;
    const QByteArray path = NativeChildPath(rel);
    struct stat st;
    // Links are followed, so a link to a regular file reports that file's size and time.
    if (!StatPath(path, st))
        return false;
    const bool dir = S_ISDIR(st.st_mode);
    data.Size = dir ? 0 : int64_t(st.st_size);
    // Only whole seconds of the change time are kept.
    data.LastWrite = QDateTimeToDateTime(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec));
    // The file systems here keep no archive or compression bit.
    data.Attributes = 0;
    if (dir)
        data.Attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(st.st_mode))
        data.Attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (!CanAccess(path, W_OK))
        data.Attributes |= FILE_ATTRIBUTE_READONLY;
    if (rel.Id(rel.Count() - 1).startsWith('.'))
        data.Attributes |= FILE_ATTRIBUTE_HIDDEN;
    return true;
}

std::unique_ptr<TSsFolderDropTarget> TSsNamespaceFolder::GetDropTarget(const TSsIdList& rel) const
{
    const QByteArray path = NativeChildPath(rel);
    struct stat st;
    // An empty path, meaning the desktop itself, gives nil. stat follows links, so a link to a
    // folder gets a target.
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    return std::make_unique<TSsFolderDropTarget>(path);
}

// ---- dropping into a folder --------------------------------------------------------------

std::unique_ptr<TSsContextMenu> TSsNamespaceFolder::GetUIObjectOf(int count,
                                                                   const TSsIdList* const* idLists) const
{
    // The result is all or nothing: one null or empty list, or one entry that does not exist,
    // gives nil.
    if (count <= 0 || !idLists)
        return nullptr;
    constexpr uint32_t asked = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE |
                               SFGAO_DROPTARGET | SFGAO_FOLDER | SFGAO_FILESYSTEM;
    QList<QByteArray> paths;
    std::vector<uint32_t> attributes;
    for (int i = 0; i < count; ++i) {
        const TSsIdList* rel = idLists[i];
        if (!rel || rel->Count() == 0)
            return nullptr;
        const uint32_t a = GetAttributesOf(*rel, asked);
        if (!(a & SFGAO_FILESYSTEM))
            return nullptr;
        // Paths and attributes go in the same order as idLists.
        paths << NativeChildPath(*rel);
        attributes.push_back(a);
    }
    return std::make_unique<TSsContextMenu>(paths, attributes);
}

// ---- dropping into a folder --------------------------------------------------------------

bool TSsFolderDropTarget::HoldsOwnAncestor(const QList<QByteArray>& files) const
{
    // A folder may have more than one path (a link on the way, a bind mount):
    // folders are told by device and inode, on every way up from this one.
    std::vector<struct stat> folders;
    for (const QByteArray& f : files) {
        struct stat st;
        // lstat keeps a dropped link to a folder from counting as a folder; only real folders can
        // be ancestors.
        if (::lstat(f.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(st);
    }
    if (folders.empty())
        return false;
    // If this folder cannot be opened, no ancestor is reported.
    const TFd at(::open(folder_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (at.Get() < 0)
        return false;
    const std::vector<struct stat> above = FoldersAbove(at.Get());
    return std::any_of(above.begin(), above.end(), [&](const struct stat& a) {
        return std::any_of(folders.begin(), folders.end(), [&](const struct stat& f) { return SameEntry(f, a); });
    });
}

int32_t TSsFolderDropTarget::Choose(int32_t keyState, int32_t allowed) const
{
    const QList<QByteArray> files = SsNativePathsOf(data_);
    // No local files, or a drop of this folder or one above it, allows nothing.
    if (files.isEmpty() || HoldsOwnAncestor(files))
        return DROPEFFECT_NONE;
    int32_t wanted;
    // Ctrl with Shift links, Ctrl copies, Shift moves and Alt links.
    if ((keyState & MK_CONTROL) && (keyState & MK_SHIFT))
        wanted = DROPEFFECT_LINK;
    else if (keyState & MK_CONTROL)
        wanted = DROPEFFECT_COPY;
    else if (keyState & MK_SHIFT)
        wanted = DROPEFFECT_MOVE;
    else if (keyState & MK_ALT)
        wanted = DROPEFFECT_LINK;
    else {
        // Within one file system a drop moves, across file systems it copies.
        struct stat a, b;
        // Only the first file's device is compared with the folder's.
        const bool same = ::stat(folder_.constData(), &a) == 0 && ::stat(files.first().constData(), &b) == 0 &&
                          a.st_dev == b.st_dev;
        wanted = same ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    }
    // Moving entries into the folder they are in does nothing.
    if (wanted == DROPEFFECT_MOVE) {
        const QByteArray here = WithoutTrailingSlash(folder_);
        // Nothing is chosen only when every file is already in this folder. A mixed set still
        // moves the others.
        if (std::all_of(files.begin(), files.end(), [&](const QByteArray& f) { return DirOf(f) == here; }))
            return DROPEFFECT_NONE;
    }
    // A wanted effect that is not allowed falls back to the first allowed one of copy, move and
    // link. Example: no keys, same device, allowed copy and link: move is wanted, so copy is
    // returned.
    if (allowed & wanted)
        return wanted;
    for (int32_t e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
        if (allowed & e)
            return e;
    return DROPEFFECT_NONE;
}

HRESULT TSsFolderDropTarget::DragEnter(const QMimeData* data, int32_t keyState, int32_t& effect)
{
    // The data is kept so DragOver can choose again as the keys change, so DragEnter has to come
    // first.
    data_ = data;
    // effect comes in as the allowed effects and goes out as the chosen one.
    effect = Choose(keyState, effect);
    return S_OK;
}

HRESULT TSsFolderDropTarget::DragOver(int32_t keyState, int32_t& effect)
{
    effect = Choose(keyState, effect);
    return S_OK;
}

HRESULT TSsFolderDropTarget::Drop(const QMimeData* data, int32_t keyState, int32_t& effect)
{
    // data_ is set only for this Choose call, then cleared, and each drop starts with an empty
    // report.
    data_ = data;
    effect = Choose(keyState, effect);
    const QList<QByteArray> files = SsNativePathsOf(data);
    data_ = nullptr;
    report_ = TSsOperationReport();
    if (effect == DROPEFFECT_NONE)
        return S_OK;
    const QByteArray here = WithoutTrailingSlash(folder_);
    // Called on the target folder before any entry is placed.
    SweepPartialCopies(here, &report_);
    for (const QByteArray& file : files) {
        const QByteArray from = WithoutTrailingSlash(file);
        // When some files are already in this folder, a move leaves them where they are.
        if (effect == DROPEFFECT_MOVE && DirOf(from) == here)
            continue;
        // SsFreeFileName gives a name not taken in this folder, so nothing is overwritten.
        const QByteArray to = Join(here, SsFreeFileName(here, NameOf(from)));
        // The report sizes are noted so a failure that has already reported itself is not added
        // twice.
        const qsizetype left = report_.Left.size(), failed = report_.Failed.size();
        int result;
        if (effect == DROPEFFECT_LINK)
            result = Failure(::symlink(from.constData(), to.constData()));
        else if (effect == DROPEFFECT_COPY)
            result = SsCopyEntry(from, to, &report_);
        else
            result = SsMoveEntry(from, to, &report_);
        // What a move left at its old place, or an entry inside that stopped
        // the copy, is reported as such.
        if (result && report_.Left.size() == left && report_.Failed.size() == failed)
            report_.Failed.append({from, result});
    }
    // E_FAIL when the report says not every entry was placed.
    return report_.AllPlaced() ? S_OK : E_FAIL;
}

// ---- system image list --------------------------------------------------------------------

TSsSystemImageList& TSsSystemImageList::Instance()
{
    // One list is built on first use; the cleanup handed to TStaticCleanup empties the caches and
    // drops the provider.
    static TSsSystemImageList list;
    static const TStaticCleanup cleanup([] {
        list.icons_.clear();
        list.pixmaps_.clear();
        list.keys_.clear();
        list.provider_.reset();
    });
    return list;
}

int TSsSystemImageList::IndexOf(const QString& path, bool isDir, bool isRoot, bool isDesktop, bool open)
{
    // The icon provider is created on first use.
    if (!provider_)
        provider_ = std::make_unique<QFileIconProvider>();
    const QFileIconProvider& provider = *provider_;
    QString key;
    QIcon icon;
    if (isDesktop) {
        key = QStringLiteral("desktop");
        if (!keys_.contains(key))
            icon = QIcon::fromTheme("user-desktop", provider.icon(QAbstractFileIconProvider::Desktop));
    } else if (isRoot && path != QDir::homePath()) {
        key = QStringLiteral("drive");
        if (!keys_.contains(key))
            icon = QIcon::fromTheme("drive-harddisk", provider.icon(QAbstractFileIconProvider::Drive));
    } else if (isDir || isRoot) {
        key = open ? QStringLiteral("folder-open") : QStringLiteral("folder");
        if (!keys_.contains(key)) {
            const QIcon folder = QIcon::fromTheme("folder", provider.icon(QAbstractFileIconProvider::Folder));
            icon = open ? QIcon::fromTheme("folder-open", folder) : folder;
        }
    } else {
        // The type is found from the extension only, so no file is read. "a.txt" and "b.txt" share
        // the key "mime:text/plain" and so one index.
        static const QMimeDatabase db;
        const QMimeType mime = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        key = QStringLiteral("mime:") + mime.name();
        if (!keys_.contains(key))
            icon = QIcon::fromTheme(mime.iconName(),
                                    QIcon::fromTheme(mime.genericIconName(),
                                                     provider.icon(QAbstractFileIconProvider::File)));
    }
    // Icons are only appended, so an index once given stays valid. When the key is known, the
    // unbuilt icon is ignored.
    auto it = keys_.constFind(key);
    if (it != keys_.constEnd())
        return *it;
    icons_.push_back(icon);
    const int index = int(icons_.size()) - 1;
    keys_.insert(key, index);
    return index;
}

const QIcon& TSsSystemImageList::Icon(int index) const
{
    static const QIcon none;
    // An index out of range gets a static empty icon, so the reference always stays valid.
    return index >= 0 && index < int(icons_.size()) ? icons_[size_t(index)] : none;
}

QPixmap TSsSystemImageList::Pixmap(int index, int size, int overlay) const
{
    // Index goes in the top 32 bits, size in the next 16 and overlay in the low 16. Index 3, size
    // 16 and overlay 1 give 0x0000000300100001.
    const quint64 key = quint64(uint32_t(index)) << 32 | quint64(uint16_t(size)) << 16 | quint16(int16_t(overlay));
    auto it = pixmaps_.find(key);
    if (it == pixmaps_.end())
        it = pixmaps_.insert(key, DrawPixmap(index, size, overlay));
    return *it;
}

QPixmap TSsSystemImageList::DrawPixmap(int index, int size, int overlay) const
{
    QPixmap pm = Icon(index).pixmap(size, size);
    // An empty icon is replaced by a transparent square, so callers still get the size they asked
    // for.
    if (pm.isNull()) {
        pm = QPixmap(size, size);
        pm.fill(Qt::transparent);
    }
    if (overlay == 1) {
        // The shortcut arrow in the lower left corner.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // At size 16 the box is 6.4 pixels square with its top at 9.6. The curve runs from its
        // lower left to its upper right, and two short lines from that end form the arrowhead.
        const qreal s = size / 2.5;
        const QRectF box(0, size - s, s, s);
        p.fillRect(box, Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        QPainterPath arrow;
        arrow.moveTo(box.left() + s * 0.25, box.bottom() - s * 0.2);
        arrow.quadTo(box.left() + s * 0.3, box.top() + s * 0.35, box.right() - s * 0.25, box.top() + s * 0.3);
        p.drawPath(arrow);
        p.drawLine(QPointF(box.right() - s * 0.25, box.top() + s * 0.3),
                   QPointF(box.right() - s * 0.45, box.top() + s * 0.15));
        p.drawLine(QPointF(box.right() - s * 0.25, box.top() + s * 0.3),
                   QPointF(box.right() - s * 0.4, box.top() + s * 0.5));
    }
    // Overlay values other than 1 return the icon unchanged.
    return pm;
}
