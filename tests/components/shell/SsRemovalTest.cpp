// Removal, moves, pastes and the sweep of leftovers on the drives people
// use, and against a second user who renames what he may.
#include "FileOperationFixtures.h"
#include "SsContextMenu.h"
#include "SsFileWalk.h"
#include "SsNamespace.h"
#include "Ole.h"
#include "Printers.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The entries below Path (not following links), as paths relative to it.
void Walk(const QByteArray& path, const QByteArray& relative, QList<QByteArray>& found)
{
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray rel = relative.isEmpty() ? name : relative + '/' + name;
        found << rel;
        struct stat st;
        if (::lstat((path + '/' + name).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            Walk(path + '/' + name, rel, found);
    }
    ::closedir(dir);
}

QList<QByteArray> Tree(const QByteArray& path)
{
    QList<QByteArray> found;
    Walk(path, QByteArray(), found);
    std::sort(found.begin(), found.end());
    return found;
}

// What the program hid below Path: its work and removal folders.
QList<QByteArray> Hidden(const QByteArray& path)
{
    QList<QByteArray> hidden;
    for (const QByteArray& entry : Tree(path))
        if (entry.contains(".lumiseite-") || entry.contains(".partial-copy-"))
            hidden << entry;
    return hidden;
}

// The user and group of the drive tests, and one the other user shares.
uid_t User() { return OrdinaryUser().first; }
gid_t Group() { return OrdinaryUser().second; }

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A drive as the tests mount it in a mount namespace of their own, at Drive
// (a folder of Scratch that root owns): Prepare gets Scratch and Drive, and
// answers whether it is mounted.
struct TDriveKind {
    const char* Name;
    std::function<bool(const QByteArray& scratch, const QByteArray& drive)> Mount;
};

// An image of Megabytes made with the command Mkfs, on a loop device that
// goes with the mount, mounted by Mount (the device and Drive follow it).
bool MountImage(const QByteArray& scratch, const QByteArray& drive, int megabytes, const std::string& mkfs,
                const std::string& mount)
{
    const std::string image = (scratch + "/drive.img").toStdString();
    ::unlink(image.c_str());
    return Shell("truncate -s " + std::to_string(megabytes) + "M '" + image + "' && " + mkfs + " '" + image + "'") &&
           Shell("d=$(losetup -f --show '" + image + "') && " + mount + " $d '" + drive.toStdString() +
               "'; r=$?; losetup -d $d; exit $r");
}

std::string Ids(uid_t uid, gid_t gid) { return "uid=" + std::to_string(uid) + ",gid=" + std::to_string(gid); }

const TDriveKind DriveKinds[] = {
    {"tmpfs", [](const QByteArray&, const QByteArray& drive) {
         return ::mount("lumi-test", drive.constData(), "tmpfs", 0, ("mode=0755," + Ids(User(), Group())).c_str()) == 0;
     }},
    {"ext4", [](const QByteArray& scratch, const QByteArray& drive) {
         return MountImage(scratch, drive, 8, "mkfs.ext4 -q -E root_owner=" + std::to_string(User()) + ':' +
                                                  std::to_string(Group()), "mount -t ext4");
     }},
    {"exFAT for the user", [](const QByteArray& scratch, const QByteArray& drive) {
         return MountImage(scratch, drive, 16, "mkfs.exfat", "mount.exfat-fuse -o allow_other," + Ids(User(), Group()));
     }},
    {"exFAT for root, umask=000", [](const QByteArray& scratch, const QByteArray& drive) {
         return MountImage(scratch, drive, 16, "mkfs.exfat", "mount.exfat-fuse -o allow_other,umask=000," + Ids(0, 0));
     }},
    {"bindfs mirror", [](const QByteArray& scratch, const QByteArray& drive) {
         const QByteArray mirrored = scratch + "/gespiegelt";
         return ::mkdir(mirrored.constData(), 0755) == 0 && ::chown(mirrored.constData(), User(), Group()) == 0 &&
                Shell("bindfs -o allow_other '" + mirrored.toStdString() + "' '" + drive.toStdString() + "'");
     }},
    {"overlay lower layer", [](const QByteArray& scratch, const QByteArray& drive) {
         // The user's folders lie in the lower layer.
         const QByteArray lower = scratch + "/unten", upper = scratch + "/oben", work = scratch + "/arbeit";
         for (const QByteArray& d : {lower, upper, work})
             if (::mkdir(d.constData(), 0755) != 0)
                 return false;
         if (::chown(lower.constData(), User(), Group()) != 0 || ::chown(upper.constData(), User(), Group()) != 0)
             return false;
         for (const char* folder : {"/Album", "/Album/Sub", "/Umzug"})
             if (::mkdir((lower + folder).constData(), 0755) != 0 ||
                 ::chown((lower + folder).constData(), User(), Group()) != 0)
                 return false;
         for (const char* file : {"/Album/a.jpg", "/Album/Sub/b.jpg", "/Umzug/c.jpg"}) {
             MakeFile(lower + file, QByteArray(file).mid(QByteArray(file).lastIndexOf('/') + 1, 1));
             if (::chown((lower + file).constData(), User(), Group()) != 0)
                 return false;
         }
         const std::string options = "lowerdir=" + lower.toStdString() + ",upperdir=" + upper.toStdString() +
                                     ",workdir=" + work.toStdString();
         return ::mount("overlay", drive.constData(), "overlay", 0, options.c_str()) == 0;
     }},
    {"full ext4", [](const QByteArray& scratch, const QByteArray& drive) {
         return MountImage(scratch, drive, 2, "mkfs.ext4 -q -N 64 -E root_owner=" + std::to_string(User()) + ':' +
                                                  std::to_string(Group()), "mount -t ext4");
     }},
};

// A new file of the user's as the drive gives it.
void Put(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << path.constData() << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

// Fills the drive that holds Folder to its last block and inode.
void Fill(const QByteArray& folder)
{
    const int fd = ::open((folder + "/voll").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
    for (int i = 0;; ++i) {
        const int f = ::open((folder + "/leer" + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0664);
        if (f < 0)
            break;
        ::close(f);
    }
    ASSERT_NE(::mkdir((folder + "/probe").constData(), 0775), 0) << "the drive is not full";
}

// A remove, a move off the drive and back, a paste, and the sweep, as the
// user, on the drive at Root; Home is a folder of the user's on another disk.
void OnDrive(const std::string& kind, const QByteArray& root, const QByteArray& home)
{
    const bool full = kind == "full ext4", fixedOwner = kind == "exFAT for root, umask=000";
    ::umask(002);  // a group that writes along: others may rename
    const QByteArray folder = root + "/Bilder";
    ASSERT_EQ(::mkdir(folder.constData(), 0775), 0);
    const QByteArray album = kind == "overlay lower layer" ? root + "/Album" : folder + "/Album",
                     umzug = kind == "overlay lower layer" ? root + "/Umzug" : folder + "/Umzug";
    if (kind != "overlay lower layer") {
        ASSERT_EQ(::mkdir(album.constData(), 0775), 0);
        ASSERT_EQ(::mkdir((album + "/Sub").constData(), 0775), 0);
        Put(album + "/a.jpg", "a");
        Put(album + "/Sub/b.jpg", "b");
        ASSERT_EQ(::mkdir(umzug.constData(), 0775), 0);
        Put(umzug + "/c.jpg", "c");
    }
    // Left by a killed paste, and by an earlier version's removal: a
    // folder of its own holding the user's file. Where all is root's,
    // another user may have made either, and they stay.
    QByteArray leftover;
    if (!fixedOwner) {
        const SsFiles::TFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY));
        SsFiles::TFd work;
        ASSERT_EQ(SsFiles::MakePartialCopy(dir.Get(), leftover, work), 0);
        Put(folder + '/' + leftover + "/halb.jpg", "halb");
    }
    // A FUSE drive may be a network's, whose locks other machines do not
    // see: there only a day-old leftover is swept.
    if (kind == "bindfs mirror") {
        const timespec old[2] = {{std::time(nullptr) - 3 * 24 * 3600, 0}, {std::time(nullptr) - 3 * 24 * 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder + '/' + leftover).constData(), old, 0), 0);
    }
    // An earlier version's removal folder proves itself only where no one
    // else may rename entries: it lies in the drive's top, the user's alone.
    const QByteArray bin = root + '/' + TemporaryName(".lumiseite-removing-");
    if (!fixedOwner) {
        ASSERT_EQ(::mkdir(bin.constData(), 0700), 0);
        Put(bin + "/d.jpg", "d");
    }
    if (full)
        Fill(folder);

    // The sweep before a paste gives back what a removal folder held.
    TSsOperationReport report;
    const QByteArray quelle = home + "/Quelle";
    EXPECT_EQ(SsCopyEntry(quelle, folder + "/Quelle", &report), full ? ENOSPC : 0);
    SsFiles::SweepPartialCopies(folder, &report);
    SsFiles::SweepPartialCopies(root, &report);
    if (full) {
        EXPECT_FALSE(Exists(folder + "/Quelle"));
    }
    else {
        EXPECT_EQ(ReadFile(folder + "/Quelle/e.jpg"), "e");
        EXPECT_EQ(report.Failed, (QList<QPair<QByteArray, int>>()));
        // A drive that gives its files an owner of its own keeps its modes;
        // the paste says so.
        EXPECT_EQ(report.Unkept.isEmpty(), !fixedOwner);
        if (fixedOwner) {
            EXPECT_TRUE(report.Unkept.contains(folder + "/Quelle/e.jpg"));
        }
    }
    if (!fixedOwner) {
        EXPECT_EQ(ReadFile(root + "/d.jpg"), "d");
    }

    // A paste that fails leaves nothing, under any name.
    if (kind.rfind("exFAT", 0) == 0) {
        report = TSsOperationReport();
        EXPECT_EQ(SsCopyEntry(home + "/Fragen", folder + "/Fragen", &report), EINVAL);
        EXPECT_FALSE(Exists(folder + "/Fragen"));
    }

    EXPECT_EQ(SsRemoveEntry(album), 0);
    EXPECT_FALSE(Exists(album));
    if (kind == "bindfs mirror") {
        // A file another program holds open stays till it is closed, and
        // its folder with it: in use.
        const QByteArray open = folder + "/Offen";
        ASSERT_EQ(::mkdir(open.constData(), 0775), 0);
        Put(open + "/v.jpg", "v");
        SsFiles::TFd held(::open((open + "/v.jpg").constData(), O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(SsRemoveEntry(open), EBUSY);
        held.Reset();
        int result = -1;
        for (int i = 0; i < 500 && (result = SsRemoveEntry(open)) != 0; ++i)
            ::usleep(10000);
        EXPECT_EQ(result, 0) << "the folder stayed 5 s after the file was closed";
    }
    // Off the drive and back.
    report = TSsOperationReport();
    EXPECT_EQ(SsMoveEntry(umzug, home + "/Umzug", &report), 0);
    EXPECT_EQ(report.Left, (QList<QPair<QByteArray, int>>()));
    EXPECT_FALSE(Exists(umzug));
    EXPECT_EQ(ReadFile(home + "/Umzug/c.jpg"), "c");
    if (full) {
        // Only the space the move freed: a move back fills it again.
        EXPECT_EQ(SsRemoveEntry(folder + "/voll"), 0);
    }
    EXPECT_EQ(SsMoveEntry(home + "/Umzug", umzug, &report), 0);
    EXPECT_EQ(ReadFile(umzug + "/c.jpg"), "c");
    EXPECT_FALSE(Exists(home + "/Umzug"));
    EXPECT_EQ(Hidden(root).join(' ').toStdString(), "");
    EXPECT_EQ(Hidden(home).join(' ').toStdString(), "");
}

// Runs Body in a child process of root with mounts of its own; false with
// the reason when there is none.
bool WithOwnMounts(const std::function<void()>& body, std::string& why)
{
    if (::geteuid() != 0) {
        why = "needs root, to mount drives and act as an ordinary user";
        return false;
    }
    // The hostile-neighbour rounds run in one such child for minutes.
    return InChild([] { return OwnMounts(); }, body, "no mount namespace of its own", why, 9 * ChildWaitLimitMs / 2);
}
}  // namespace

// Removal, a move off the drive and back, a paste and the sweep work on
// every drive, as an ordinary user in a folder his group writes along: no
// folder of the program's stays, hidden or not, and a failure names its
// true cause. The sweep gives back what earlier versions left in their
// removal folders.
TEST(SsRemoval, WorksOnEveryDrive)
{
    std::string why;
    int tried = 0;
    const bool ran = WithOwnMounts(
        [&] {
            for (const TDriveKind& kind : DriveKinds) {
                SCOPED_TRACE(kind.Name);
                const Scratch scratch(QFile::encodeName(QDir::tempPath()));
                ASSERT_FALSE(scratch.Path.isEmpty());
                ASSERT_EQ(::chmod(scratch.Path.constData(), 0755), 0);
                ASSERT_EQ(::chown(scratch.Path.constData(), 0, 0), 0);
                const QByteArray drive = scratch.Path + "/Drive", home = scratch.Path + "/home";
                ASSERT_EQ(::mkdir(drive.constData(), 0755), 0);
                ASSERT_EQ(::mkdir(home.constData(), 0755), 0);
                ASSERT_EQ(::mkdir((home + "/Quelle").constData(), 0755), 0);
                MakeFile(home + "/Quelle/e.jpg", "e");
                ASSERT_EQ(::mkdir((home + "/Fragen").constData(), 0755), 0);
                MakeFile(home + "/Fragen/gut.jpg", "gut");
                MakeFile(home + "/Fragen/was?.jpg", "was");
                ASSERT_EQ(std::system(("chown -R " + std::to_string(User()) + ':' + std::to_string(Group()) + " '" +
                                       home.toStdString() + "'").c_str()),
                          0);
                if (!kind.Mount(scratch.Path, drive)) {
                    std::printf("[ SKIPPED  ] %s: cannot mount it here\n", kind.Name);
                    continue;
                }
                ++tried;
                std::string cannot;
                // The program's records of its temporaries, where a drive
                // keeps no marks.
                ASSERT_EQ(::mkdir((home + "/state").constData(), 0700), 0);
                ASSERT_EQ(::chown((home + "/state").constData(), User(), Group()), 0);
                qputenv("XDG_STATE_HOME", home + "/state");
                EXPECT_TRUE(InChild([] { return BecomeUser(User(), Group()); },
                                    [&] { OnDrive(kind.Name, drive, home); }, "cannot become the user", cannot))
                    << cannot;
                ::umount2(drive.constData(), MNT_DETACH);
            }
            if (tried == 0)
                std::exit(77);
        },
        why);
    if (!ran)
        GTEST_SKIP() << why;
}

// A removal makes nothing and renames nothing: each entry goes from the
// folder that holds it, by its handle.
TEST(SsRemoval, MakesAndRenamesNothing)
{
    const Scratch scratch(QFile::encodeName(QDir::tempPath()));
    ASSERT_FALSE(scratch.Path.isEmpty());
    const QByteArray album = scratch.Path + "/Album";
    ASSERT_EQ(::mkdir(album.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((album + "/Sub").constData(), 0755), 0);
    MakeFile(album + "/a.jpg", "a");
    MakeFile(album + "/Sub/b.jpg", "b");
    const SsFiles::TFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(watch.Get(), 0);
    for (const QByteArray& folder : {scratch.Path, album, album + "/Sub"})
        ASSERT_GE(::inotify_add_watch(watch.Get(), folder.constData(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO), 0);
    EXPECT_EQ(SsRemoveEntry(album), 0);
    EXPECT_FALSE(Exists(album));
    QList<QByteArray> events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch.Get(), buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->mask & (IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO))
                events << QByteArray(e->len ? e->name : "?");
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    EXPECT_EQ(events, QList<QByteArray>());
}

// A folder that another user swaps into a tree in a folder he may write
// just as the removal of the tree begins (within the file system's clock
// tick) is the user's other folder: it is not gone into, also where that
// folder lies below one of the user's own, whose removal waits for no tick.
TEST(SsRemoval, GoesIntoNoFolderSwappedInAsItBegins)
{
    const Scratch scratch(QFile::encodeName(QDir::tempPath()));
    ASSERT_FALSE(scratch.Path.isEmpty());
    std::string why;
    // The removed folder, and the folder the other user writes in it.
    const std::pair<const char*, const char*> trees[] = {{"/Alt", "/Alt"}, {"/Eigen", "/Eigen/Geteilt"}};
    for (const auto& tree : trees) {
        const QByteArray top = tree.first, writable = tree.second;
        SCOPED_TRACE(writable.constData());
        ASSERT_TRUE(AsOrdinaryUser(
            [&] {
                const QByteArray shared = scratch.Path + "/geteilt", old = shared + writable,
                                 photos = shared + "/Fotos";
                ASSERT_TRUE(::mkdir(shared.constData(), 0700) == 0 && ::chmod(shared.constData(), 0777) == 0);
                if (old != shared + top) {
                    ASSERT_EQ(::mkdir((shared + top).constData(), 0755), 0);
                }
                ASSERT_TRUE(::mkdir(old.constData(), 0700) == 0 && ::chmod(old.constData(), 0777) == 0);
                ASSERT_EQ(::mkdir((old + "/Sub").constData(), 0755), 0);
                MakeFile(old + "/Sub/x.txt", "x");
                ASSERT_EQ(::mkdir(photos.constData(), 0755), 0);
                MakeFile(photos + "/IMG.jpg", "foto");
                bool swapped = false;
                SsEntryHook = [&](int, const QByteArray& name) {
                    if (name == "Sub" && !swapped)
                        swapped = ::renameat2(AT_FDCWD, (old + "/Sub").constData(), AT_FDCWD, photos.constData(),
                                              RENAME_EXCHANGE) == 0;
                };
                SsRemoveEntry(shared + top);
                SsEntryHook = nullptr;
                ASSERT_TRUE(swapped);
                EXPECT_EQ(ReadFile(old + "/Sub/IMG.jpg"), "foto");
                ASSERT_EQ(std::system(("rm -rf '" + shared + "'").constData()), 0);
            },
            why))
            << why;
    }
}

// What an earlier version's removal folder holds goes back under a free
// name when its own is taken, also for names of 255 bytes: one that fits,
// cut between characters, and the folder goes.
TEST(SsRemoval, SweepGivesBackLongNamesUnderNamesThatFit)
{
    const Scratch scratch(QFile::encodeName(QDir::tempPath()));
    ASSERT_FALSE(scratch.Path.isEmpty());
    QByteArray umlauts;
    for (int i = 0; i < 127; ++i)
        umlauts += "\xc3\xbc";
    const QByteArray names[] = {umlauts + 'x', "b." + QByteArray(253, 'x')};
    std::string why;
    ASSERT_TRUE(AsOrdinaryUser(
        [&] {
            for (const QByteArray& name : names) {
                ASSERT_EQ(name.size(), NAME_MAX);
                const QByteArray folder = scratch.Path + "/Ordner";
                const QByteArray bin = folder + '/' + TemporaryName(".lumiseite-removing-");
                ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
                ASSERT_EQ(::mkdir(bin.constData(), 0700), 0);
                MakeFile(bin + '/' + name, "alt");
                MakeFile(folder + '/' + name, "neu");
                SsFiles::SweepPartialCopies(folder, nullptr);
                EXPECT_EQ(Hidden(folder), QList<QByteArray>());
                const QList<QByteArray> found = Tree(folder);
                ASSERT_EQ(found.size(), 2);
                EXPECT_EQ(ReadFile(folder + '/' + name), "neu");
                const QByteArray other = found[0] == name ? found[1] : found[0];
                EXPECT_EQ(ReadFile(folder + '/' + other), "alt");
                EXPECT_EQ(QString::fromUtf8(other).toUtf8(), other) << "cut within a character";
                ASSERT_EQ(std::system(("rm -rf '" + folder + "'").constData()), 0);
            }
        },
        why))
        << why;
}

// In a folder whose entries another user may rename, a folder under the
// name an earlier version gave its removal folders proves nothing: it may be
// the user's private folder, renamed there by the other user. No sweep (of a
// removal, a paste or a save there) moves out what it holds, where the other
// user might read or delete it.
TEST(SsRemoval, SweepGivesNothingBackFromAFolderAnotherUserNamedLikeALeftover)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users";
    const std::pair<const char*, std::function<void(const QByteArray&)>> sweeps[] = {
        {"removal", [](const QByteArray& folder) { EXPECT_EQ(SsRemoveEntry(folder + "/alt.txt"), 0); }},
        {"paste", [](const QByteArray& folder) { SsFiles::SweepPartialCopies(folder, nullptr); }},
        {"save", [](const QByteArray& folder) {
             EXPECT_EQ(ReplaceFileContents(QFile::decodeName(folder + "/album.zpb"), "neu", 3), 0);
         }},
    };
    // Writable by all, and sticky but the other user's.
    const std::pair<mode_t, uid_t> kinds[] = {{0777, OrdinaryUser().first}, {01777, OtherUser()}};
    for (const auto& [mode, owner] : kinds)
        for (const auto& entry : sweeps) {
            const auto& sweep = entry.first;
            const auto& run = entry.second;
            SCOPED_TRACE(std::string(sweep) + (mode & S_ISVTX ? " in a sticky folder" : " in a shared folder"));
            const Scratch scratch(QFile::encodeName(QDir::tempPath()));
            ASSERT_FALSE(scratch.Path.isEmpty());
            ASSERT_EQ(::chmod(scratch.Path.constData(), 0755), 0);
            const QByteArray folder = scratch.Path + "/geteilt", own = folder + "/Privat";
            const QByteArray named = folder + '/' + TemporaryName(".lumiseite-removing-");
            ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
            ASSERT_EQ(::chown(folder.constData(), owner, owner), 0);
            ASSERT_EQ(::chmod(folder.constData(), mode), 0);
            std::string why;
            ASSERT_TRUE(AsOrdinaryUser(
                [&] {
                    ASSERT_EQ(::mkdir(own.constData(), 0700), 0);
                    MakeFile(own + "/brief.txt", "geheim");
                    MakeFile(folder + "/alt.txt", "alt");
                },
                why))
                << why;
            ASSERT_TRUE(InChild([] { return BecomeUser(OtherUser(), OtherUser()); },
                                [&] { ASSERT_EQ(::rename(own.constData(), named.constData()), 0); },
                                "cannot act as the other user", why))
                << why;
            ASSERT_TRUE(AsOrdinaryUser([&] { run(folder); }, why)) << why;
            EXPECT_EQ(ReadFile(named + "/brief.txt"), "geheim");
            EXPECT_FALSE(Exists(folder + "/brief.txt"));
        }
}

// A copy or move into a FUSE mirror of a folder inside the source, whose
// folders have other numbers there, meets its own work folder below the
// source: it is refused as a bind mount is, and leaves nothing.
TEST(SsNamespace, CopyIntoAMirrorOfItsOwnFolderIsRefused)
{
    if (!Shell("command -v bindfs"))
        GTEST_SKIP() << "needs bindfs";
    std::string why;
    const bool ran = WithOwnMounts(
        [&] {
            const Scratch scratch(QFile::encodeName(QDir::tempPath()));
            ASSERT_FALSE(scratch.Path.isEmpty());
            const QByteArray src = scratch.Path + "/Reise", mirror = scratch.Path + "/Spiegel";
            for (const QByteArray& d : {src, src + "/Tag1", mirror})
                ASSERT_EQ(::mkdir(d.constData(), 0755), 0);
            MakeFile(src + "/a.jpg", "a");
            MakeFile(src + "/Tag1/b.jpg", "b");
            ASSERT_TRUE(Shell("bindfs '" + (src + "/Tag1").toStdString() + "' '" + mirror.toStdString() + "'"));
            const QList<QByteArray> before = Tree(src);
            for (const bool move : {false, true}) {
                SCOPED_TRACE(move ? "moved" : "copied");
                TSsOperationReport report;
                const QByteArray to = mirror + "/Reise";
                EXPECT_EQ(move ? SsMoveEntry(src, to, &report) : SsCopyEntry(src, to, &report), EINVAL);
                EXPECT_EQ(Tree(src), before);
                EXPECT_EQ(Tree(mirror), (QList<QByteArray>{"b.jpg"}));
            }
            ::umount2(mirror.constData(), MNT_DETACH);
        },
        why);
    if (!ran)
        GTEST_SKIP() << why;
}

// ---- a hostile neighbour ------------------------------------------------------------------

namespace {
// Where the other user stands in a folder an operation works in.
struct TFolderKind {
    const char* Name;
    mode_t Mode;
    bool OthersOwn;  // the other user owns it
};
const TFolderKind FolderKinds[] = {
    {"0777 user's", 0777, false}, {"0777 other's", 0777, true},    {"2775 user's", 02775, false},
    {"2775 other's", 02775, true}, {"sticky user's", 01777, false}, {"sticky other's", 01777, true},
};

const char* const Operations[] = {"remove", "trash", "move on one disk", "move across disks", "copy",
                                  "paste",  "drop",  "save",             "sweep",             "PDF job file"};

// What the two processes share, in memory both see.
struct TShared {
    std::atomic<int> Armed{0};    // the user's operation runs
    std::atomic<int> Idle{1};     // the other user rests, his findings noted
    std::atomic<int> Stop{0};
    std::atomic<int> Swaps{0};    // renames that took
    std::atomic<int> Exposed{0};  // private contents he could read
    // The round's drive keeps modes: a private folder pasted there stays
    // private; on another drive it is as open as the mount makes every file.
    std::atomic<int> KeepsModes{1};
    char Folder[PATH_MAX];        // the round's shared folder
    char Elsewhere[PATH_MAX];     // the user's folder on the other disk
};

// The entries of Folder and below it that Fd may read, whose contents
// Secret starts.
int ReadableSecrets(const QByteArray& folder, const QByteArray& secret)
{
    int found = 0;
    for (const QByteArray& rel : Tree(folder)) {
        const QByteArray path = folder + '/' + rel;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        found += n >= secret.size() && QByteArray(buffer, int(n)).startsWith(secret);
        ::close(fd);
    }
    return found;
}

// The other user: watches every folder below the shared one that he may
// read, and gives every entry that appears, opens or goes there the place
// of the user's folder Photos or file note.txt (an exchange), or moves it
// away and puts Photos in its place.
void Neighbour(TShared& shared)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        ::_exit(2);
    std::map<int, QByteArray> folders;
    const uint32_t events = IN_CREATE | IN_MOVED_TO | IN_OPEN | IN_DELETE | IN_ONLYDIR;
    auto watchTree = [&](const QByteArray& top) {
        for (const QByteArray& f : QList<QByteArray>{top} + Tree(top)) {
            const QByteArray path = f == top ? top : top + '/' + f;
            const int wd = ::inotify_add_watch(watch, path.constData(), events);
            if (wd >= 0)
                folders[wd] = path;
        }
    };
    int moves = 0;
    bool armed = false;
    alignas(inotify_event) char buffer[8192];
    while (!shared.Stop.load()) {
        if (!shared.Armed.load()) {
            // Also after an operation too short for him to see.
            if (armed || !shared.Idle.load()) {
                armed = false;
                for (const auto& [wd, path] : folders)
                    ::inotify_rm_watch(watch, wd);
                folders.clear();
                while (::read(watch, buffer, sizeof buffer) > 0) {
                }
                shared.Exposed += (shared.KeepsModes.load() ? ReadableSecrets(shared.Folder, "geheim") : 0) +
                                  ReadableSecrets(shared.Elsewhere, "geheim");
                shared.Idle.store(1);
            }
            ::usleep(200);
            continue;
        }
        if (!armed) {
            armed = true;
            watchTree(shared.Folder);
        }
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0)
            continue;
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        const QByteArray top(shared.Folder);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            const auto it = folders.find(e->wd);
            if (!e->len || it == folders.end())
                continue;
            const QByteArray name(e->name), path = it->second + '/' + name;
            if (name == "Photos" || name == "note.txt" || name.startsWith(".weg"))
                continue;
            if ((e->mask & IN_CREATE) && (e->mask & IN_ISDIR))
                watchTree(path);
            bool swapped = false;
            switch (moves++ % 3) {
            case 0:
                swapped = ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, (top + "/Photos").constData(),
                                      RENAME_EXCHANGE) == 0;
                break;
            case 1:
                swapped = ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, (top + "/note.txt").constData(),
                                      RENAME_EXCHANGE) == 0;
                break;
            default:
                ::rename(path.constData(), (top + "/.weg" + QByteArray::number(moves)).constData());
                swapped = ::rename((top + "/Photos").constData(), path.constData()) == 0;
                break;
            }
            shared.Swaps += swapped;
        }
    }
    ::_exit(0);
}

// Waits, at most 20 s, until the other user rests; false when he did not.
bool NeighbourRests(TShared& shared)
{
    for (int i = 0; i < 20000 && !shared.Idle.load(); ++i)
        ::usleep(1000);
    return shared.Idle.load();
}

// Whether the other user may rename (and so delete) the entries of Folder:
// he may write it, and it is not sticky or it is his.
bool HeMayRename(const QByteArray& folder)
{
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0)
        return false;
    const bool writes = (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid == Group()) ||
                        ((st.st_mode & S_IWUSR) && st.st_uid == OtherUser());
    return writes && (!(st.st_mode & S_ISVTX) || st.st_uid == OtherUser());
}

// A page printed to the PDF file Target; a job the other user breaks fails.
void PrintPdf(const QString& target)
{
    SystemPrintersHook = [] { return QStringList(); };
    TPrinter& p = Printer();
    p.Refresh();
    p.SetPrinterIndex(int(p.Printers().indexOf(QString::fromLatin1(PdfPrinterName))));
    p.OutputFileName = target;
    try {
        p.BeginDoc();
        p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
        p.EndDoc();
    } catch (const std::exception&) {
        p.Abort();
    }
}

// The counts of a cell of the table.
struct TCounts {
    int Rounds = 0, Lost = 0, Changed = 0, Hidden = 0, Exposed = 0;
    int Swaps = 0;  // the other user's renames that took
};

// One round of Operation as the user in the shared folder W, with the
// other user at work; the counts it adds to.
void Round(const std::string& operation, int round, bool keepsModes, const QByteArray& w,
           const QByteArray& elsewhere, const QByteArray& home, TShared& shared, TCounts& counts)
{
    // On a drive that keeps no modes, files and folders have the drive's.
    const auto file = [keepsModes](const QByteArray& path, const QByteArray& content) {
        keepsModes ? MakeFile(path, content) : Put(path, content);
    };
    // The user's own: a folder the other user may rename but not empty, a
    // file, the entries the operation works on, and a private folder.
    ASSERT_EQ(::mkdir((w + "/Photos").constData(), 0755), 0);
    file(w + "/Photos/IMG.jpg", "photo");
    file(w + "/note.txt", "note");
    for (const char* folder : {"/Album", "/Album/Sub"})
        ASSERT_EQ(::mkdir((w + folder).constData(), 0777), 0) << std::strerror(errno);
    for (const char* folder : {"/Album", "/Album/Sub"})
        ASSERT_TRUE(!keepsModes || ::chmod((w + folder).constData(), 0777) == 0) << std::strerror(errno);
    file(w + "/Album/x.jpg", "x");
    file(w + "/Album/Sub/y.jpg", "y");
    file(w + "/album.zpb", "alt");
    const QByteArray secret = home + "/Geheim";
    ASSERT_EQ(::mkdir(secret.constData(), 0700), 0);
    MakeFile(secret + "/brief.txt", "geheim", 0600);
    ASSERT_EQ(::mkdir((elsewhere + "/Mitbringsel").constData(), 0755), 0);
    MakeFile(elsewhere + "/Mitbringsel/m.jpg", "m");
    QByteArray leftover;
    if (operation == "sweep") {
        const SsFiles::TFd dir(::open(w.constData(), O_RDONLY | O_DIRECTORY));
        SsFiles::TFd work;
        ASSERT_EQ(SsFiles::MakePartialCopy(dir.Get(), leftover, work), 0);
        file(w + '/' + leftover + "/halb.jpg", "halb");
    }
    // Every other print replaces an older PDF of its name.
    const bool olderPdf = round % 2 == 0;
    if (operation == "PDF job file" && olderPdf)
        file(w + "/album.pdf", "alt");
    const SsFiles::TFd photo(::open((w + "/Photos/IMG.jpg").constData(), O_RDONLY | O_CLOEXEC));
    const SsFiles::TFd note(::open((w + "/note.txt").constData(), O_RDONLY | O_CLOEXEC));
    const SsFiles::TFd letter(::open((secret + "/brief.txt").constData(), O_RDONLY | O_CLOEXEC));
    // What is there before: the other user may give any of it a hidden name.
    const QByteArray roots[] = {w, elsewhere, home};
    std::set<ino_t> before;
    for (const QByteArray& root : roots)
        for (const QByteArray& rel : Tree(root)) {
            struct stat st;
            if (::lstat((root + '/' + rel).constData(), &st) == 0)
                before.insert(st.st_ino);
        }

    // What he may not remove alone: the photo where he may not empty Photos,
    // the note where he may not rename the shared folder's entries.
    const bool photoProtected = !HeMayRename(w + "/Photos"), noteProtected = !HeMayRename(w);
    shared.Idle.store(0);
    shared.Armed.store(1);
    auto drop = [&](const QByteArray& from, int32_t keys) {
        QMimeData mime;
        mime.setUrls({SsNativePathToUrl(from)});
        TSsFolderDropTarget target(w);
        int32_t effect = Ole::DROPEFFECT_COPY | Ole::DROPEFFECT_MOVE;
        target.Drop(&mime, keys, effect);
    };
    if (operation == "remove")
        SsRemoveEntry(w + "/Album");
    else if (operation == "trash")
        SsMoveToTrash(w + "/Album");
    else if (operation == "move on one disk")
        SsMoveEntry(w + "/Album", w + "/Verschoben");
    else if (operation == "move across disks")
        SsMoveEntry(w + "/Album", elsewhere + "/Album");
    else if (operation == "copy")
        SsCopyEntry(w + "/Album", w + "/Kopie");
    else if (operation == "paste")
        drop(secret, Ole::MK_CONTROL);
    else if (operation == "drop")
        drop(elsewhere + "/Mitbringsel", Ole::MK_SHIFT);
    else if (operation == "save")
        ReplaceFileContents(QFile::decodeName(w + "/album.zpb"), "neu", 3);
    else if (operation == "sweep")
        SsFiles::SweepPartialCopies(w, nullptr);
    else if (operation == "PDF job file")
        PrintPdf(QFile::decodeName(w + "/album.pdf"));
    shared.Armed.store(0);
    ASSERT_TRUE(NeighbourRests(shared)) << "the other user's process did not come to rest in 20 s";

    // Beyond what the other user could do alone: he may rename Photos
    // anywhere he may write, and empty it where he may write it; the note he
    // may remove where he may rename it; the private letter he may not touch.
    ++counts.Rounds;
    struct stat st;
    // Where he may rename none of the user's entries, the print ends as it would alone.
    if (operation == "PDF job file" && noteProtected) {
        EXPECT_TRUE(ReadFile(w + "/album.pdf").startsWith("%PDF-")) << "the PDF was not written";
    }
    // A copy carried off by a move into the user's folder on the other disk
    // is no loss.
    const bool photoCopied = ReadFile(elsewhere + "/Album/Photos/IMG.jpg") == "photo" ||
                             ReadFile(elsewhere + "/Album/Sub/Photos/IMG.jpg") == "photo";
    for (const auto& [fd, content, isProtected] :
         {std::tuple{photo.Get(), QByteArray("photo"), photoProtected}, std::tuple{note.Get(), QByteArray("note"), noteProtected},
          std::tuple{letter.Get(), QByteArray("geheim"), true}}) {
        if (!isProtected)
            continue;
        char buffer[16] = {};
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0)
            counts.Lost += !(fd == photo.Get() && photoCopied);
        else if (QByteArray(buffer, int(std::max<ssize_t>(n, 0))) != content)
            ++counts.Changed;
    }
    // Left hidden: what the program made under a hidden name, or below one,
    // where the other user could not have given it that name: in a folder
    // he may not write, or sticky and not his.
    for (const QByteArray& root : roots)
        for (const QByteArray& rel : Hidden(root)) {
            struct stat st;
            const qsizetype at = std::max(rel.indexOf(".lumiseite-"), rel.indexOf(".partial-copy-"));
            const QByteArray named = root + '/' + rel.left(at);
            counts.Hidden += ::lstat((root + '/' + rel).constData(), &st) == 0 && !before.count(st.st_ino) &&
                             !HeMayRename(named);
        }
}
}  // namespace

namespace {
// The file systems the rounds run on: the disk, and drives mounted as
// DriveKinds names them. A drive that keeps no owners and modes of its own
// (exFAT) has one kind of folder, its own, and the user's private folder
// lies on the disk.
struct TColumn {
    const char* Name;
    const char* Drive;  // of DriveKinds; nullptr: the disk
    bool KeepsModes;
};
const TColumn Columns[] = {
    {"ext4", nullptr, true},
    {"tmpfs", "tmpfs", true},
    {"exFAT user", "exFAT for the user", false},
    {"exFAT root 000", "exFAT for root, umask=000", false},
    {"bindfs", "bindfs mirror", true},
};
const TFolderKind DrivesOwn{"the drive's own", 0, false};

// A cell of the table: the counts of the rounds of one operation in one
// kind of folder on one file system.
struct TCell {
    int Column = -1, Kind = -1, Operation = -1;  // Kind -1: the drive's own
    TCounts Counts;
};
}  // namespace

// Every operation that removes, renames or replaces, in shared folders of
// each kind on the disk, on tmpfs and on FUSE drives (exFAT, a bindfs
// mirror), while another user swaps every entry that appears, opens or goes
// there with the user's other folders and files: nothing is lost, changed,
// left hidden or exposed beyond what that user could do alone.
TEST(SsHostileNeighbour, LosesNothingBeyondWhatTheOtherUserCouldDo)
{
    constexpr int Rounds = 6;
    constexpr size_t MaxCells = std::size(Columns) * std::size(FolderKinds) * std::size(Operations);
    std::string why;
    auto* shared = static_cast<TShared*>(
        ::mmap(nullptr, sizeof(TShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    new (shared) TShared;
    auto* table = static_cast<TCell*>(
        ::mmap(nullptr, sizeof(TCell) * MaxCells, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(table, MAP_FAILED);
    for (size_t i = 0; i < MaxCells; ++i)
        new (&table[i]) TCell;
    const uid_t user = User(), other = OtherUser();
    const gid_t group = Group();
    const bool ran = WithOwnMounts(
        [&] {
            const Scratch disk(QFile::encodeName(QDir::tempPath()));
            ASSERT_FALSE(disk.Path.isEmpty());
            ASSERT_EQ(::chown(disk.Path.constData(), 0, 0), 0);
            ASSERT_EQ(::chmod(disk.Path.constData(), 0755), 0);
            // Each file system's mount and the folder the rounds work in.
            std::vector<QByteArray> mounts(std::size(Columns)), bases(std::size(Columns));
            for (size_t c = 0; c < std::size(Columns); ++c) {
                const TColumn& column = Columns[c];
                if (!column.Drive) {
                    mounts[c] = disk.Path + "/disk";
                    ASSERT_EQ(::mkdir(mounts[c].constData(), 0755), 0);
                }
                else {
                    const QByteArray scratch = disk.Path + "/fs" + QByteArray::number(int(c));
                    ASSERT_EQ(::mkdir(scratch.constData(), 0755), 0);
                    ASSERT_EQ(::mkdir((scratch + "/Drive").constData(), 0755), 0);
                    const auto kind = std::find_if(std::begin(DriveKinds), std::end(DriveKinds),
                                                   [&](const TDriveKind& k) { return k.Name == std::string(column.Drive); });
                    ASSERT_NE(kind, std::end(DriveKinds)) << column.Drive;
                    if (!kind->Mount(scratch, scratch + "/Drive")) {
                        std::printf("[ SKIPPED  ] %s: cannot mount it here\n", column.Name);
                        continue;
                    }
                    mounts[c] = scratch + "/Drive";
                }
                bases[c] = mounts[c] + "/base";
                ASSERT_EQ(::mkdir(bases[c].constData(), 0755), 0) << column.Name << ": " << std::strerror(errno);
                if (column.KeepsModes) {
                    ASSERT_EQ(::mkdir((bases[c] + "/home").constData(), 0700), 0);
                    ASSERT_EQ(::chown((bases[c] + "/home").constData(), user, group), 0);
                }
            }
            std::fflush(stdout);
            const pid_t neighbour = ::fork();
            if (neighbour == 0) {
                const gid_t groups[] = {group};
                if (::setgroups(1, groups) != 0 || ::setgid(other) != 0 || ::setuid(other) != 0)
                    ::_exit(3);
                Neighbour(*shared);
            }
            ASSERT_GT(neighbour, 0);
            size_t cell = 0;
            for (size_t c = 0; c < std::size(Columns); ++c) {
                if (bases[c].isEmpty())
                    continue;
                const bool keepsModes = Columns[c].KeepsModes;
                // The user's folder on another disk: tmpfs for the disk, else the disk.
                const size_t away = c == 0 ? 1 : 0;
                const size_t kinds = keepsModes ? std::size(FolderKinds) : 1;
                for (size_t k = 0; k < kinds; ++k)
                    for (size_t o = 0; o < std::size(Operations); ++o) {
                        TCell& entry = table[cell++];
                        entry.Column = int(c);
                        entry.Kind = keepsModes ? int(k) : -1;
                        entry.Operation = int(o);
                        const TFolderKind& kind = keepsModes ? FolderKinds[k] : DrivesOwn;
                        for (int round = 0; round < Rounds; ++round) {
                            const QByteArray w = bases[c] + "/w", elsewhere = bases[away] + "/anderswo",
                                             home = bases[keepsModes ? c : 0] + "/home/h";
                            ASSERT_EQ(::mkdir(w.constData(), 0700), 0);
                            if (keepsModes) {
                                ASSERT_EQ(::chown(w.constData(), kind.OthersOwn ? other : user, group), 0);
                                ASSERT_EQ(::chmod(w.constData(), kind.Mode), 0);
                            }
                            ASSERT_EQ(::mkdir(elsewhere.constData(), 0755), 0);
                            ASSERT_EQ(::chown(elsewhere.constData(), user, group), 0);
                            ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
                            ASSERT_EQ(::chown(home.constData(), user, group), 0);
                            std::strcpy(shared->Folder, w.constData());
                            std::strcpy(shared->Elsewhere, elsewhere.constData());
                            shared->KeepsModes.store(keepsModes);
                            std::string cannot;
                            const int swaps = shared->Swaps.load();
                            EXPECT_TRUE(InChild(
                                [&] {
                                    qputenv("XDG_DATA_HOME", home + "/data");
                                    qputenv("XDG_STATE_HOME", home + "/state");
                                    return BecomeUser(user, group);
                                },
                                [&] { Round(Operations[o], round, keepsModes, w, elsewhere, home, *shared, entry.Counts); },
                                "cannot become the user", cannot))
                                << cannot;
                            entry.Counts.Exposed += shared->Exposed.exchange(0);
                            entry.Counts.Swaps += shared->Swaps.load() - swaps;
                            std::string clean = "rm -rf '" + w.toStdString() + "' '" + elsewhere.toStdString() +
                                                "' '" + home.toStdString() + "'";
                            for (const QByteArray& top : mounts)
                                if (!top.isEmpty())
                                    clean += " '" + top.toStdString() + "'/.Trash-* '" + top.toStdString() +
                                             "'/base/.Trash-*";
                            ASSERT_EQ(std::system(clean.c_str()), 0);
                        }
                    }
            }
            shared->Stop.store(1);
            int status = 0;
            ASSERT_TRUE(WaitForChild(neighbour, status, "the other user's process to stop"));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's process failed";
            for (size_t c = std::size(Columns); c-- > 1;)
                if (!mounts[c].isEmpty())
                    ::umount2(mounts[c].constData(), MNT_DETACH);
        },
        why);
    if (!ran)
        GTEST_SKIP() << why;
    std::printf("%-20s %-16s %-14s %6s %5s %7s %6s %7s %6s\n", "operation", "folder", "file system", "rounds", "lost",
                "changed", "hidden", "exposed", "swaps");
    int total = 0;
    for (size_t i = 0; i < MaxCells && table[i].Column >= 0; ++i) {
        const TCell& cell = table[i];
        const TCounts& c = cell.Counts;
        const char* kind = cell.Kind < 0 ? DrivesOwn.Name : FolderKinds[cell.Kind].Name;
        total += c.Rounds;
        std::printf("%-20s %-16s %-14s %6d %5d %7d %6d %7d %6d\n", Operations[cell.Operation], kind,
                    Columns[cell.Column].Name, c.Rounds, c.Lost, c.Changed, c.Hidden, c.Exposed, c.Swaps);
        EXPECT_EQ(c.Rounds, Rounds) << Operations[cell.Operation] << ", " << kind << ", " << Columns[cell.Column].Name;
        EXPECT_EQ(c.Lost + c.Changed + c.Hidden + c.Exposed, 0)
            << Operations[cell.Operation] << ", " << kind << ", " << Columns[cell.Column].Name;
    }
    std::printf("%d rounds, %d swaps by the other user\n", total, shared->Swaps.load());
    EXPECT_GT(shared->Swaps.load(), 0) << "the other user never got to swap an entry";
    ::munmap(table, sizeof(TCell) * MaxCells);
    ::munmap(shared, sizeof(TShared));
}

// What the other user puts under the name the user saves or prints to, or
// on its way, in a sticky folder of the user's, gives him nothing he could
// not do alone: no file of the user's is written through his link to it or
// to its folder, and the new file the user makes in place of his open one is
// no more open than the umask leaves it.
TEST(SsHostileNeighbour, GetsNothingFromWhatHePutsUnderTheName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users";
    const uid_t user = User(), other = OtherUser();
    const struct {
        const char* What;
        const char* Name;  // saved or printed to
        bool Print;
        int Error;  // of the save
    } cases[] = {
        {"save through his link to the user's private file", "album.zpb", false, EACCES},
        {"save through the user's link to his link", "kette.zpb", false, EACCES},
        {"save over his file that all may write", "offen.zpb", false, 0},
        {"print over his file that all may write", "album.pdf", true, 0},
        {"save through his link to the user's private folder", "projekt/wichtig.zpb", false, EACCES},
        {"print through his link to the user's private folder", "projekt/wichtig.zpb", true, 0},
    };
    const Scratch scratch(QFile::encodeName(QDir::tempPath()));
    ASSERT_FALSE(scratch.Path.isEmpty());
    ASSERT_EQ(::chmod(scratch.Path.constData(), 0755), 0);
    const QByteArray own = scratch.Path + "/privat", shared = scratch.Path + "/geteilt";
    std::string why;
    ASSERT_TRUE(AsOrdinaryUser(
        [&] {
            ASSERT_EQ(::mkdir(own.constData(), 0700), 0);
            MakeFile(own + "/wichtig.zpb", "wichtig");
            ASSERT_TRUE(::mkdir(shared.constData(), 0700) == 0 && ::chmod(shared.constData(), 01777) == 0);
            ASSERT_EQ(::symlink("album.zpb", (shared + "/kette.zpb").constData()), 0);
        },
        why))
        << why;
    // His, as he would make them.
    for (const auto& [to, name] : {std::pair{own + "/wichtig.zpb", "/album.zpb"}, std::pair{own, "/projekt"}}) {
        ASSERT_EQ(::symlink(to.constData(), (shared + name).constData()), 0);
        ASSERT_EQ(::lchown((shared + name).constData(), other, other), 0);
    }
    for (const char* name : {"/offen.zpb", "/album.pdf"}) {
        MakeFile(shared + name, "seins", 0666);
        ASSERT_EQ(::chown((shared + name).constData(), other, other), 0);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QByteArray target = shared + '/' + c.Name;
        QFile important(QFile::decodeName(own + "/wichtig.zpb"));
        ASSERT_TRUE(important.open(QIODevice::WriteOnly | QIODevice::Truncate) && important.write("wichtig") == 7);
        important.close();
        ASSERT_TRUE(AsOrdinaryUser(
            [&] {
                ::umask(022);
                if (c.Print)
                    PrintPdf(QFile::decodeName(target));
                else
                    EXPECT_EQ(ReplaceFileContents(QFile::decodeName(target), "neu", 3), c.Error);
            },
            why))
            << why;
        EXPECT_EQ(ReadFile(own + "/wichtig.zpb"), "wichtig") << "written through his link";
        struct stat st {};
        ASSERT_EQ(::lstat(target.constData(), &st), 0);
        if (!S_ISLNK(st.st_mode)) {
            EXPECT_EQ(st.st_uid, user);
            EXPECT_EQ(st.st_mode & 0777, 0644u) << "the user's new file is as open as his was";
        }
    }
}
