#pragma once
// Acting as ordinary users on folders and drives of their own, for the tests
// of the file operations: processes that become another user or get mounts
// of their own, and scratch folders the user owns.
#include "../../common/Waits.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
inline bool Exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// ---- acting as an ordinary user on folders of two file systems ----------------------------

// The user the mode tests act as: this one, or for root a numeric ordinary
// one, as modes do not hold root back; and for root a second one.
inline std::pair<uid_t, gid_t> OrdinaryUser()
{
    if (::geteuid() != 0)
        return {::geteuid(), ::getegid()};
    return {65533, 65533};
}

inline uid_t OtherUser()
{
    return 65534;
}

// Runs body in a child process, which first runs prepare (a user to become,
// a namespace to enter; false: it could not). A failure in the child fails
// the test. False (with the reason) when the child could not start or prepare.
inline bool InChild(const std::function<bool()>& prepare, const std::function<void()>& body, const char* cannot,
                    std::string& why, int LimitMs = ChildWaitLimitMs)
{
    std::fflush(stdout);
    // Only the child's own failures count, not those it was born with.
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int parts = result->total_part_count();
    const pid_t child = ::fork();
    if (child == 0) {
        if (!prepare())
            ::_exit(77);
        body();
        std::fflush(stdout);
        bool failed = false;
        for (int i = parts; i < result->total_part_count(); ++i)
            failed = failed || result->GetTestPartResult(i).failed();
        ::_exit(failed ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || !WaitForChild(child, status, "the child process's part", LimitMs)) {
        why = child < 0 ? "cannot start a process" : "the child process did not end";
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        why = cannot;
        return false;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's part failed";
    return true;
}

inline bool BecomeUser(uid_t uid, gid_t gid)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

// Runs body as the ordinary user: here when this process is one, else in a
// child process that drops root; a failure there fails the test. False
// (with the reason) when root cannot be dropped.
inline bool AsOrdinaryUser(const std::function<void()>& body, std::string& why)
{
    if (::geteuid() != 0) {
        body();
        return true;
    }
    const uid_t uid = OrdinaryUser().first;
    const gid_t gid = OrdinaryUser().second;
    return InChild([uid, gid] { return BecomeUser(uid, gid); }, body, "root cannot become an ordinary user here",
                   why);
}

// Makes the mounts of the calling process its own (in a user namespace of
// its own when it is not root), so that it may mount and bind folders.
inline bool OwnMounts()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    if (uid != 0) {
        auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            ::close(fd);
            return ok;
        };
        if (!put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A new folder below base that the ordinary user owns; removed with all it
// holds, also read-only folders and trees deeper than a path can name.
struct Scratch {
    explicit Scratch(const QByteArray& base)
    {
        QByteArray name = base + "/ssops-XXXXXX";
        if (::mkdtemp(name.data())) {
            Path = name;
            const auto [uid, gid] = OrdinaryUser();
            if (::chown(name.constData(), uid, gid) != 0)
                Path.clear();
        }
    }
    ~Scratch()
    {
        if (!Path.isEmpty())
            std::system(("chmod -R u+rwx '" + Path + "' 2>/dev/null; rm -rf '" + Path + "'").constData());
    }
    QByteArray Path;
};

inline void MakeFile(const QByteArray& path, const QByteArray& content, mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
}

inline QByteArray ReadFile(const QByteArray& path)
{
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

}  // namespace
