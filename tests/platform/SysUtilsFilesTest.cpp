#include "SysUtils.h"
#include "../common/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray Contents(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void Write(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
    f.write(Bytes);
}

int Replace(const QString& Path, const QByteArray& Bytes)
{
    return ReplaceFileContents(Path, Bytes.constData(), size_t(Bytes.size()));
}

// What a link holds, as it holds it.
QString LinkText(const QString& Link)
{
    char text[4096];
    const ssize_t n = ::readlink(QFile::encodeName(Link).constData(), text, sizeof text);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(text, n));
}

QStringList Entries(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The user AsOrdinaryUser acts as.
std::pair<uid_t, gid_t> OrdinaryUser()
{
    if (::geteuid() != 0)
        return {::geteuid(), ::getegid()};
    const passwd* nobody = ::getpwnam("nobody");
    return {nobody ? nobody->pw_uid : 65534, nobody ? nobody->pw_gid : 65534};
}

// Reads what the child process Child wrote into the pipe Result until it
// ended, and its exit status.
std::string ChildReport(int Result[2], pid_t Child, int& Status)
{
    ::close(Result[1]);
    const std::string failure = ReadToEnd(Result[0], "the child's report");
    ::close(Result[0]);
    WaitForChild(Child, Status, "the child to end");
    return failure;
}

// Runs Body as an ordinary user, who has no power over modes: at once when
// the tests run as one, else in a child process that gives up root's rights.
// Body returns what went wrong, empty when all was right. The reason when
// the machine allows neither goes to Skipped.
std::string AsOrdinaryUser(const std::function<std::string()>& Body, std::string& Skipped)
{
    if (::geteuid() != 0)
        return Body();
    const auto [uid, gid] = OrdinaryUser();
    int result[2];
    if (::pipe(result) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no child process";
    if (child == 0) {
        ::close(result[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(77);
        const std::string failure = Body();
        const bool sent = ::write(result[1], failure.data(), failure.size()) == ssize_t(failure.size());
        ::_exit(sent ? 0 : 1);
    }
    int status = 0;
    const std::string failure = ChildReport(result, child, status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        Skipped = "root cannot give up its rights here (no setuid in this container)";
        return std::string();
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failure + " (the child process ended with status " + std::to_string(status) + ")";
    return failure;
}

// Whether files without a name (O_TMPFILE) can be made in Folder.
bool TakesUnnamedFiles(const QString& Folder)
{
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Runs Body(Folder) as the ordinary user (see AsOrdinaryUser) in a folder of
// that user on a file system of Type: "" for the temporary folder's, else one
// that root mounts in a mount namespace of its own: "ramfs" (neither extended
// attributes nor a trash), "exfat-fuse" (an exFAT image on a loop device,
// through FUSE: no extended attributes, no files without a name). The user's
// state folder (XDG_STATE_HOME) is Folder/../state. What went wrong, empty
// when all was right; the reason when it cannot be made goes to Skipped.
std::string OnFileSystem(const std::string& Type, const std::function<std::string(const QString& Folder)>& Body,
                         std::string& Skipped)
{
    if (!Type.empty() && ::geteuid() != 0) {
        Skipped = "only root mounts " + Type + " here";
        return std::string();
    }
    QTemporaryDir top;
    const QDir topDir(top.path());
    if (!top.isValid() || !topDir.mkdir(QStringLiteral("fs")) || !topDir.mkdir(QStringLiteral("state")))
        return "no temporary folder";
    const QByteArray folder = QFile::encodeName(top.filePath(QStringLiteral("fs")));
    const QByteArray state = QFile::encodeName(top.filePath(QStringLiteral("state")));
    const auto [uid, gid] = OrdinaryUser();
    if (::chmod(QFile::encodeName(top.path()).constData(), 0755) != 0 || ::chown(folder.constData(), uid, gid) != 0 ||
        ::chown(state.constData(), uid, gid) != 0)
        return "cannot hand the folders to the user";
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    const auto run = [&] {
        qputenv("XDG_STATE_HOME", state);
        const std::string failure = AsOrdinaryUser([&] { return Body(QFile::decodeName(folder)); }, Skipped);
        qputenv("XDG_STATE_HOME", stateBefore);
        return failure;
    };
    if (Type.empty())
        return run();
    int result[2];
    if (::pipe(result) != 0)
        return "no pipe";
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        return "no child process";
    if (child == 0) {
        ::close(result[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        bool mounted;
        if (Type == "ramfs")
            mounted = ::mount("lumi-test", folder.constData(), "ramfs", 0, "mode=0755") == 0 &&
                      ::chown(folder.constData(), uid, gid) == 0;
        else {
            const std::string image = top.filePath(QStringLiteral("disk.img")).toStdString();
            QFile disk(QString::fromStdString(image));
            mounted = disk.open(QIODevice::WriteOnly) && disk.resize(32 << 20);
            disk.close();
            const std::string mount = "mount -t " + Type + " -o loop,uid=" + std::to_string(uid) +
                                      ",gid=" + std::to_string(gid) + " '" + image + "' '" + folder.toStdString() + "'";
            mounted = mounted && std::system(("mkfs.exfat '" + image + "' >/dev/null 2>&1").c_str()) == 0 &&
                      std::system(mount.c_str()) == 0;
        }
        if (!mounted)
            ::_exit(77);
        const std::string failure = run();
        ::umount(folder.constData());
        const bool sent = ::write(result[1], failure.data(), failure.size()) == ssize_t(failure.size());
        ::_exit(!Skipped.empty() ? 78 : sent ? 0 : 1);
    }
    int status = 0;
    const std::string failure = ChildReport(result, child, status);
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78)) {
        Skipped = WEXITSTATUS(status) == 77 ? "cannot mount " + Type + " here (mkfs.exfat, exfat-fuse, loop devices)"
                                            : "root cannot give up its rights here";
        return std::string();
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failure + " (the child process ended with status " + std::to_string(status) + ")";
    return failure;
}

// Watches the syncs of a replacement: which folder was synced, and whether
// the new contents stood under the file's name by then.
struct TSyncWatch {
    static inline QString File;
    static inline QByteArray Expected;
    static inline std::vector<std::pair<ino_t, bool>> Folders;

    static int Sync(int Fd)
    {
        struct stat st {};
        if (::fstat(Fd, &st) == 0 && S_ISDIR(st.st_mode))
            Folders.emplace_back(st.st_ino, Contents(File) == Expected);
        return ::fsync(Fd);
    }
};

} // namespace

// A name as long as the system allows is replaced and made anew; only the
// file is left in the folder.
TEST(SysUtils, ReplacesAFileWhoseNameIsAsLongAsTheSystemAllows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int length : {248, 255}) {
        SCOPED_TRACE(length);
        const QString name = QString(length - 4, QLatin1Char('a')) + QStringLiteral(".zpb");
        const QString path = dir.filePath(name);
        ASSERT_EQ(Replace(path, "neu"), 0);
        EXPECT_EQ(Contents(path), "neu");
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        ASSERT_EQ(Replace(path, "noch einmal"), 0);
        EXPECT_EQ(Contents(path), "noch einmal");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(Entries(dir.path()), QStringList{name});
        QFile::remove(path);
    }
}

// Names that are no UTF-8 are found, and written, by their own bytes: a
// file so named is no missing one that would be made anew.
TEST(SysUtils, NamesThatAreNoUtf8AreFoundAndReplacedByTheirBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path()) + "/100_Ni\xf1os";
    const QByteArray file = folder + "/Libro_Mar\xed" "a.zpb";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_EQ(Replace(DecodeFileName(file), "alt"), 0);
    struct Case {
        QByteArray Path;
        bool File, Folder;
    } const cases[] = {{file, true, false}, {folder, false, true}, {folder + "/fehlt", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.constData());
        EXPECT_EQ(FileExists(DecodeFileName(c.Path)), c.File);
        EXPECT_EQ(DirectoryExists(DecodeFileName(c.Path)), c.Folder);
    }
    ASSERT_EQ(Replace(DecodeFileName(file), "neu"), 0);
    const int fd = ::open(file.constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char text[8] = {};
    EXPECT_EQ(::read(fd, text, sizeof(text)), 3);
    ::close(fd);
    EXPECT_STREQ(text, "neu");
    ::unlink(file.constData());
    ::rmdir(folder.constData());
}

// After the rename, the folder that holds the new name is synced.
TEST(SysUtils, ReplacedFileIsSyncedWithItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("album.zpb"));
    Write(path, "alt");
    TSyncWatch::File = path;
    TSyncWatch::Expected = "neu";
    TSyncWatch::Folders.clear();
    ReplaceFileSync = TSyncWatch::Sync;
    const int err = Replace(path, "neu");
    ReplaceFileSync = ::fsync;
    ASSERT_EQ(err, 0);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &folder), 0);
    ASSERT_EQ(TSyncWatch::Folders.size(), 1u);
    EXPECT_EQ(TSyncWatch::Folders[0].first, folder.st_ino);
    EXPECT_TRUE(TSyncWatch::Folders[0].second) << "synced before the new contents had the name";
}

// Through a link the file it names is written, whether it exists yet or not;
// the link stays as it was.
TEST(SysUtils, ReplacingThroughALinkWritesItsTargetAndKeepsTheLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ziel")));
    const QString ziel = dir.filePath(QStringLiteral("ziel"));
    const struct {
        const char* What;
        QString Target;     // what the link holds
        QString Written;    // the file that gets the contents
        bool TargetExists;
    } cases[] = {
        {"live", ziel + QStringLiteral("/a.zpb"), ziel + QStringLiteral("/a.zpb"), true},
        {"dangling", ziel + QStringLiteral("/b.zpb"), ziel + QStringLiteral("/b.zpb"), false},
        {"dangling, relative", QStringLiteral("ziel/c.zpb"), ziel + QStringLiteral("/c.zpb"), false},
        {"dangling, to a dangling link", QStringLiteral("zwischen"), ziel + QStringLiteral("/d.zpb"), false},
    };
    ASSERT_TRUE(QFile::link(QStringLiteral("ziel/d.zpb"), dir.filePath(QStringLiteral("zwischen"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.TargetExists)
            Write(c.Written, "alt");
        const QString link = dir.filePath(QStringLiteral("link.zpb"));
        QFile::remove(link);
        ASSERT_EQ(::symlink(QFile::encodeName(c.Target).constData(), QFile::encodeName(link).constData()), 0);
        ASSERT_EQ(Replace(link, "neu"), 0);
        EXPECT_EQ(LinkText(link), c.Target) << "the link was replaced";
        EXPECT_EQ(Contents(c.Written), "neu");
        EXPECT_EQ(Contents(link), "neu");
    }
    EXPECT_EQ(Entries(ziel), (QStringList{"a.zpb", "b.zpb", "c.zpb", "d.zpb"}));
}

// A link into a folder that does not exist, or a ring of links, gives an
// error; the links stay and nothing is made.
TEST(SysUtils, ReplacingThroughALinkThatLeadsNowhereFailsAndKeepsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("album.zpb"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("fehlt/album.zpb")), link));
    EXPECT_EQ(Replace(link, "neu"), ENOENT);
    const QString ring = dir.filePath(QStringLiteral("ring.zpb"));
    ASSERT_TRUE(QFile::link(QStringLiteral("ring2.zpb"), ring));
    ASSERT_TRUE(QFile::link(QStringLiteral("ring.zpb"), dir.filePath(QStringLiteral("ring2.zpb"))));
    EXPECT_EQ(Replace(ring, "neu"), ELOOP);
    EXPECT_EQ(Entries(dir.path()), (QStringList{"album.zpb", "ring.zpb", "ring2.zpb"}));
    EXPECT_EQ(LinkText(link), dir.filePath(QStringLiteral("fehlt/album.zpb")));
    EXPECT_EQ(LinkText(ring), QStringLiteral("ring2.zpb"));
}

// What an ordinary user may not write is left alone, directly or through a
// link: a read-only file, and a link into a read-only folder.
TEST(SysUtils, ReplacingWhatMayNotBeWrittenLeavesItAlone)
{
    std::string skipped;
    const std::string failure = AsOrdinaryUser(
        [] {
            std::string failures;
            const auto check = [&](bool ok, const char* what) {
                if (!ok)
                    failures += std::string(what) + "; ";
            };
            QTemporaryDir dir;
            if (!dir.isValid())
                return std::string("no temporary folder");
            const QString locked = dir.filePath(QStringLiteral("gesperrt"));
            const QString readOnly = dir.filePath(QStringLiteral("nur-lesen.zpb"));
            QDir(dir.path()).mkdir(QStringLiteral("gesperrt"));
            QFile file(readOnly);
            file.open(QIODevice::WriteOnly);
            file.write("alt");
            file.close();
            QFile::link(readOnly, dir.filePath(QStringLiteral("link.zpb")));
            QFile::link(locked + QStringLiteral("/neu.zpb"), dir.filePath(QStringLiteral("dangling.zpb")));
            QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            const QStringList before = Entries(dir.path());

            check(Replace(readOnly, "neu") == EACCES, "read-only file: not EACCES");
            check(Replace(dir.filePath(QStringLiteral("link.zpb")), "neu") == EACCES, "link to it: not EACCES");
            check(Replace(dir.filePath(QStringLiteral("dangling.zpb")), "neu") == EACCES,
                  "link into a read-only folder: not EACCES");
            check(Contents(readOnly) == "alt", "read-only file changed");
            check(Entries(dir.path()) == before, "the folder changed");
            check(Entries(locked).isEmpty(), "a file in the read-only folder");
            check(LinkText(dir.filePath(QStringLiteral("link.zpb"))) == readOnly, "link replaced");
            check(LinkText(dir.filePath(QStringLiteral("dangling.zpb"))) == locked + QStringLiteral("/neu.zpb"),
                  "dangling link replaced");
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            return failures;
        },
        skipped);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_EQ(failure, "");
}

namespace {

// An open, locked file description of Path, as a save that is still running holds it.
struct THeldLock {
    explicit THeldLock(const QString& Path)
        : Fd(::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC))
    {
        Locked = Fd >= 0 && ::flock(Fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~THeldLock()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    int Fd;
    bool Locked = false;
};

// Whether another file description may lock Path now.
bool Lockable(const QString& Path)
{
    const THeldLock probe(Path);
    return probe.Locked;
}

// During a replacement's write: the temporaries in the folder, whether each
// could be locked, and a second replacement in the same folder.
struct TWriteWatch {
    static inline QString Folder;
    static inline QString Other;
    static inline QStringList Seen;
    static inline bool AnyLockable = false;
    static inline int OtherResult = -1;

    static ssize_t Write(int Fd, const void* Buffer, size_t Count)
    {
        ReplaceFileWrite = ::write;
        const QDir folder(Folder);
        for (const QString& name : folder.entryList({QStringLiteral(".lumiseite-*")}, QDir::Files | QDir::Hidden)) {
            Seen << name;
            AnyLockable = AnyLockable || Lockable(Folder + QLatin1Char('/') + name);
        }
        OtherResult = Replace(Other, "zweites");
        return ::write(Fd, Buffer, Count);
    }
};

} // namespace

// A folder that an ordinary user may write but not read takes the file.
TEST(SysUtils, ReplacesInAFolderThatMayBeWrittenButNotRead)
{
    std::string skipped;
    const std::string failure = AsOrdinaryUser(
        [] {
            QTemporaryDir dir;
            if (!dir.isValid())
                return std::string("no temporary folder");
            const QString album = dir.filePath(QStringLiteral("album.zpb"));
            QFile::setPermissions(dir.path(), QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            const int err = Replace(album, "neu");
            const QByteArray written = Contents(album);
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            if (err != 0)
                return "error " + std::to_string(err);
            return written == "neu" ? std::string() : std::string("not written");
        },
        skipped);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_EQ(failure, "");
}

// A save sweeps the temporaries that killed saves left in its folder, and
// only those: marked ones of the exact form. Not one that a running save
// holds locked, not a link (nor what it leads to), a folder, an unmarked file
// of that form, or the leftovers of earlier versions, whose short names a
// person may write too.
TEST(SysUtils, ReplacingSweepsTheTemporariesOfKilledSaves)
{
    QTemporaryDir dir, elsewhere;
    ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    // As a save makes its temporary; Held keeps it open and locked.
    auto temporary = [&](const QByteArray& Name, int* Held) {
        const int fd = ::openat(folderFd, Name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "halb", 4), 4);
        ASSERT_EQ(LockTemporary(folderFd, Name.constData(), fd), 0);
        if (Held)
            *Held = fd;
        else
            ::close(fd);
    };
    const QString album = dir.filePath(QStringLiteral("album.zpb"));
    Write(album, "alt");
    for (int i = 0; i < 3; ++i)
        temporary(TemporaryName(".lumiseite-"), nullptr);
    int running = -1;
    const QByteArray runningName = TemporaryName(".lumiseite-");
    temporary(runningName, &running);
    const QByteArray unmarked = TemporaryName(".lumiseite-"), link = TemporaryName(".lumiseite-"),
                     folderName = TemporaryName(".lumiseite-");
    QStringList kept = {".lumiseite-", ".lumiseite-1", ".lumiseite-abc", ".lumiseite-zzzzzzz", "lumiseite-abc",
                        QString::fromLatin1(unmarked)};
    for (const QString& name : kept)
        Write(dir.filePath(name), "fremd");
    const QString target = elsewhere.filePath(QStringLiteral("ziel"));
    Write(target, "ziel");
    ASSERT_TRUE(QFile::link(target, dir.filePath(QString::fromLatin1(link))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(folderName)));
    kept << QString::fromLatin1(runningName) << QString::fromLatin1(link) << QString::fromLatin1(folderName);
    ASSERT_EQ(Replace(album, "neu"), 0);
    ::close(running);
    ::close(folderFd);
    EXPECT_EQ(Contents(album), "neu");
    QStringList left = Entries(dir.path()), expected = QStringList(kept) << QStringLiteral("album.zpb");
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(Contents(target), "ziel");
    EXPECT_EQ(Contents(dir.filePath(QString::fromLatin1(runningName))), "halb");
}

// While a save writes, its contents have no name where the file system
// allows; elsewhere the named temporary is locked, and another save into the
// same folder meanwhile leaves it alone.
TEST(SysUtils, TemporaryIsLockedWhileItIsWritten)
{
    for (const std::string type : {"", "exfat-fuse"}) {
        SCOPED_TRACE(type);
        std::string skipped;
        const std::string failure = OnFileSystem(
            type,
            [](const QString& folder) {
                TWriteWatch::Folder = folder;
                TWriteWatch::Other = folder + QStringLiteral("/zweites.zpb");
                TWriteWatch::Seen.clear();
                TWriteWatch::AnyLockable = false;
                ReplaceFileWrite = TWriteWatch::Write;
                const int err = Replace(folder + QStringLiteral("/album.zpb"), "neu");
                ReplaceFileWrite = ::write;
                if (err != 0)
                    return "the save failed: " + std::to_string(err);
                if (TWriteWatch::Seen.size() != (TakesUnnamedFiles(folder) ? 0 : 1))
                    return "temporaries seen during the write: " + TWriteWatch::Seen.join(' ').toStdString();
                if (TWriteWatch::AnyLockable)
                    return std::string("the temporary could be locked by another");
                if (TWriteWatch::OtherResult != 0)
                    return std::string("the other save failed");
                if (Contents(folder + QStringLiteral("/album.zpb")) != "neu")
                    return std::string("the album was not written");
                if (Entries(folder) != QStringList{"album.zpb", "zweites.zpb"})
                    return "left: " + Entries(folder).join(' ').toStdString();
                return std::string();
            },
            skipped);
        EXPECT_EQ(failure, "");
        if (!skipped.empty())
            std::printf("%s not tried: %s\n", type.c_str(), skipped.c_str());
    }
}

namespace {
// A write that ends the process halfway, as a kill during a save does.
ssize_t KilledWrite(int Fd, const void* Buffer, size_t Count)
{
    if (::write(Fd, Buffer, Count / 2) >= 0)
        ::raise(SIGKILL);
    ::_exit(1);
}
} // namespace

// A save killed while it writes leaves no temporary with a name where the
// file system can make files without one; elsewhere the next save removes
// what it left, also where no extended attribute can mark it (the program's
// record in the user's state folder proves it), and nothing else: a file of
// the user's in the same form stays. The saved project carries no mark of a
// temporary.
TEST(SysUtils, KilledSaveLeavesNothingTheNextSaveCannotRemove)
{
    for (const std::string type : {"", "ramfs", "exfat-fuse"}) {
        SCOPED_TRACE(type);
        std::string skipped;
        const std::string failure = OnFileSystem(
            type,
            [](const QString& folder) {
                const QString album = folder + QStringLiteral("/album.zpb");
                const QString own = QString::fromLatin1(TemporaryName(".lumiseite-"));
                QFile ownFile(folder + '/' + own);
                if (!ownFile.open(QIODevice::WriteOnly) || ownFile.write("eigen") != 5)
                    return std::string("cannot write the user's file");
                ownFile.close();
                if (Replace(album, "alt") != 0)
                    return std::string("the first save failed");
                std::fflush(stdout);
                const pid_t child = ::fork();
                if (child == 0) {
                    ReplaceFileWrite = KilledWrite;
                    Replace(album, QByteArray(1 << 20, 'x'));
                    ::_exit(0);
                }
                int status = 0;
                if (!WaitForChild(child, status, "the killed save") || !WIFSIGNALED(status))
                    return std::string("the save was not killed");
                QStringList left = QDir(folder).entryList({QStringLiteral(".lumiseite-*")}, QDir::Files | QDir::Hidden);
                left.removeOne(own);
                if (left.size() != (TakesUnnamedFiles(folder) ? 0 : 1))
                    return "temporaries after the kill: " + left.join(' ').toStdString();
                // A FUSE file system on a block device (exFAT) is a local disk:
                // the leftover goes at once, though it is fresh.
                if (Replace(album, "neu") != 0)
                    return std::string("the next save failed");
                if (Contents(album) != "neu")
                    return std::string("the album was not written");
                QStringList expected{own, QStringLiteral("album.zpb")};
                expected.sort();
                if (Entries(folder) != expected)
                    return "left: " + Entries(folder).join(' ').toStdString();
                const QString records = QFileInfo(folder).dir().filePath(QStringLiteral("state/lumiseite/temporaries"));
                if (!Entries(records).isEmpty())
                    return "records left: " + Entries(records).join(' ').toStdString();
                char mark[64];
                const QByteArray saved = QFile::encodeName(album);
                if (::getxattr(saved.constData(), "user.lumiseite.temporary", mark, sizeof mark) >= 0)
                    return std::string("the project keeps the mark of a temporary");
                return std::string();
            },
            skipped);
        EXPECT_EQ(failure, "");
        if (!skipped.empty())
            std::printf("%s not tried: %s\n", type.c_str(), skipped.c_str());
    }
}

// A saved project, new or replaced, keeps no mark of the temporary it was.
TEST(SysUtils, SavedProjectKeepsNoMarkOfItsTemporary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (::setxattr(QFile::encodeName(dir.path()).constData(), "user.lumiseite.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    const QString album = dir.filePath(QStringLiteral("album.zpb"));
    for (const char* contents : {"neu", "noch einmal"}) {
        SCOPED_TRACE(contents);
        ASSERT_EQ(Replace(album, contents), 0);
        char mark[64];
        EXPECT_LT(::getxattr(QFile::encodeName(album).constData(), "user.lumiseite.temporary", mark, sizeof mark), 0);
        EXPECT_EQ(errno, ENODATA);
    }
}

// In a shared folder with the sticky bit, another user's leftover cannot be
// removed: it stays, and the save goes on.
TEST(SysUtils, ForeignLeftoverThatCannotBeRemovedDoesNotStopTheSave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can leave a temporary of another user here";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString shared = dir.filePath(QStringLiteral("geteilt"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("geteilt")));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString foreign = shared + QStringLiteral("/.lumiseite-fremd1");
    Write(foreign, "fremd");
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0644), 0);
    std::string skipped;
    const std::string failure = AsOrdinaryUser(
        [shared] {
            const QString album = shared + QStringLiteral("/album.zpb");
            if (Replace(album, "neu") != 0)
                return std::string("the save failed");
            if (Contents(album) != "neu")
                return std::string("the album was not written");
            if (Entries(shared) != QStringList{".lumiseite-fremd1", "album.zpb"})
                return "left: " + Entries(shared).join(' ').toStdString();
            return std::string();
        },
        skipped);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Contents(foreign), "fremd");
}

namespace {

// Version N of an 8 MB project: its number at the start, then bytes made from it.
QByteArray ProjectVersion(int N)
{
    QByteArray bytes(8 << 20, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + N * 7) & 0xFF);
    const QByteArray head = "version " + QByteArray::number(N) + '\n';
    bytes.replace(0, head.size(), head);
    return bytes;
}

// Whether Path holds one version in full.
bool Whole(const QString& Path)
{
    const QByteArray bytes = Contents(Path);
    const int end = int(bytes.indexOf('\n'));
    return bytes.startsWith("version ") && end > 8 && bytes == ProjectVersion(bytes.mid(8, end - 8).toInt());
}

// The save's temporaries in Folder, and their bytes.
std::pair<int, qint64> Temporaries(const QString& Folder)
{
    std::pair<int, qint64> found{0, 0};
    const QDir folder(Folder);
    for (const QFileInfo& f : folder.entryInfoList({QStringLiteral(".lumiseite-*")}, QDir::Files | QDir::Hidden)) {
        ++found.first;
        found.second += f.size();
    }
    return found;
}

} // namespace

// Run by hand (--gtest_also_run_disabled_tests; LUMI_KILLS sets the number,
// 200 by default): saves of an 8 MB project, killed at a random moment of
// their run until that many were killed, then one normal save. The project
// is whole after every kill (a kill may strike the sweep of earlier
// temporaries too), and the normal save leaves nothing but the project.
TEST(SysUtils, DISABLED_KilledSavesLeaveNothingBehindTheNextSave)
{
    const int kills = qEnvironmentVariableIsSet("LUMI_KILLS") ? qEnvironmentVariableIntValue("LUMI_KILLS") : 200;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString album = dir.filePath(QStringLiteral("album.zpb"));
    ASSERT_EQ(Replace(album, ProjectVersion(0)), 0);
    // One save's time sets the span the kills fall in.
    const auto save = [&](int N) {
        const QByteArray bytes = ProjectVersion(N);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(Replace(album, bytes) == 0 ? 0 : 1);
        return child;
    };
    int status = 0;
    qint64 span = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        WaitForChild(save(1), status, "a whole save");
        span = std::min(span, std::max<qint64>(timer.nsecsElapsed() / 1000, 1000));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int killed = 0, most = 0, i = 0;
    for (; killed < kills && i < 3 * kills; ++i) {
        const pid_t child = save(i + 2);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(span / 2)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        killed += WIFSIGNALED(status) ? 1 : 0;
        ASSERT_TRUE(Whole(album)) << "after kill " << i;
        most = std::max(most, Temporaries(dir.path()).first);
    }
    const auto [left, bytes] = Temporaries(dir.path());
    std::printf("%d saves started, %d killed (one save takes %lld us), at most %d temporaries at once: %d left, "
                "%.1f MB\n",
                i, killed, static_cast<long long>(span), most, left, double(bytes) / (1 << 20));
    WaitForChild(save(i + 2), status, "the save after the kills");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto [after, afterBytes] = Temporaries(dir.path());
    std::printf("after one more save: %d temporaries, %.1f MB; entries: %s\n", after, double(afterBytes) / (1 << 20),
                qPrintable(Entries(dir.path()).join(QLatin1Char(' '))));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("album.zpb")});
    EXPECT_TRUE(Whole(album));
    EXPECT_EQ(killed, kills);
    EXPECT_TRUE(Contents(album).startsWith("version " + QByteArray::number(i + 2) + '\n'));
}

namespace {

// A process of another user that swaps the names A and B of Folder over and
// over (renameat2 with RENAME_EXCHANGE), as a user who may write a shared
// folder can; it runs until Stop.
struct TNameSwapper {
    TNameSwapper(uid_t Uid, const QByteArray& A, const QByteArray& B)
    {
        std::fflush(stdout);
        Pid = ::fork();
        if (Pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(Uid, Uid, Uid) != 0 || ::setresuid(Uid, Uid, Uid) != 0)
                ::_exit(77);
            for (;;)
                ::renameat2(AT_FDCWD, A.constData(), AT_FDCWD, B.constData(), RENAME_EXCHANGE);
        }
    }
    // Whether it ran until now.
    bool Stop()
    {
        int status = 0;
        if (Pid <= 0)
            return false;
        const bool running = ::waitpid(Pid, &status, WNOHANG) == 0;
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, &status, 0);
        Pid = -1;
        return running;
    }
    ~TNameSwapper() { Stop(); }
    pid_t Pid = -1;
};

int NoSync(int)
{
    return 0;
}

} // namespace

// A save in a folder that others may write (mode 0777, not sticky) sweeps
// the stale leftover it proved its own, never what the user's folder holds
// that another user swaps into the leftover's name meanwhile (the folder he
// may rename, but not empty).
TEST(SysUtils, SweepNeverRemovesWhatAFolderSwappedIntoTheLeftoversNameHolds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users";
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
    const QByteArray shared = QFile::encodeName(top.path()) + "/geteilt", stage = QFile::encodeName(top.path()) + "/bau";
    ASSERT_EQ(::mkdir(shared.constData(), 0777), 0);
    ASSERT_EQ(::chmod(shared.constData(), 0777), 0);
    ASSERT_EQ(::mkdir(stage.constData(), 0700), 0);
    ASSERT_EQ(::chown(stage.constData(), OrdinaryUser().first, OrdinaryUser().second), 0);
    const QByteArray leftover = TemporaryName(".lumiseite-");
    const QByteArray photos = shared + "/Fotos", precious = photos + "/precious.zpb", named = shared + '/' + leftover;
    const uid_t other = OrdinaryUser().first - 1;
    TNameSwapper swapper(other, photos, named);
    constexpr int Rounds = 1000, MaxRounds = 50 * Rounds;
    std::string skipped;
    const std::string failure = AsOrdinaryUser(
        [&] {
            const int dir = ::open(shared.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int stageFd = ::open(stage.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Held open: the project is lost once it has no name left.
            const int own = ::mkdir(photos.constData(), 0755) != 0
                                ? -1
                                : ::open(precious.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            struct stat kept {};
            if (dir < 0 || stageFd < 0 || own < 0 || ::write(own, "kostbar", 7) != 7)
                return std::string("cannot write the project");
            ReplaceFileSync = NoSync;
            // Rounds go on until that many leftovers were put in place: on a
            // busy machine the swapper holds the name for long spells.
            int lost = 0, made = 0, tries = 0;
            for (; made < Rounds && tries < MaxRounds && lost == 0; ++tries) {
                // A stale leftover, as a killed save leaves it, put in place
                // whole unless its name holds one still, or the project.
                const int fd = ::openat(stageFd, leftover.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0 || ::write(fd, "halb", 4) != 4 || LockTemporary(stageFd, leftover.constData(), fd) != 0)
                    return std::string("cannot make a leftover");
                ::close(fd);
                made += ::renameat2(stageFd, leftover.constData(), dir, leftover.constData(), RENAME_NOREPLACE) == 0;
                Replace(QFile::decodeName(shared) + QStringLiteral("/album.zpb"), "neu");
                lost += ::fstat(own, &kept) != 0 || kept.st_nlink == 0;
            }
            ReplaceFileSync = ::fsync;
            ::close(own);
            ::close(dir);
            ::close(stageFd);
            std::printf("%d rounds of saves while another user swaps the names: %d stale leftovers put in place, "
                        "the project lost %d times\n",
                        tries, made, lost);
            std::fflush(stdout);
            if (lost != 0)
                return std::string("the project was removed");
            if (made < Rounds / 10)
                return "too few leftovers were made: " + std::to_string(made);
            return std::string();
        },
        skipped);
    const bool swapped = swapper.Stop();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_TRUE(swapped) << "the other user's process did not run";
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(Contents(QFile::decodeName(precious)) == "kostbar" ||
                Contents(QFile::decodeName(named + "/precious.zpb")) == "kostbar");
}

// Where /proc is not mounted (a chroot, a small sandbox), a file without a
// name cannot be given one: the save takes a named temporary instead.
TEST(SysUtils, SavesWithoutProc)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to hide /proc in a mount namespace of its own";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString album = dir.filePath(QStringLiteral("album.zpb"));
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(result[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("lumi-test", "/proc", "tmpfs", 0, "size=16k") != 0)
            ::_exit(77);
        std::string failure;
        if (const int err = Replace(album, "neu"))
            failure = "the save failed: " + std::string(std::strerror(err));
        else if (Contents(album) != "neu")
            failure = "the album was not written";
        else if (Entries(dir.path()) != QStringList{QStringLiteral("album.zpb")})
            failure = "left: " + Entries(dir.path()).join(' ').toStdString();
        const bool sent = ::write(result[1], failure.data(), failure.size()) == ssize_t(failure.size());
        ::_exit(sent ? 0 : 1);
    }
    int status = 0;
    const std::string failure = ChildReport(result, child, status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot hide /proc here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(failure, "");
}
