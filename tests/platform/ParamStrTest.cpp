/*
 * Checks ParamCount and ParamStr against Qt's own argument list, then re-runs the test program
 * through a fork and exec with a Latin-1 argument. The second run prints each argument's bytes in
 * hex over a pipe, and the first run compares them with what it passed.
 */
#include "ParamStr.h"
#include "SysUtils.h"
#include "../common/Waits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

TEST(ParamStr, GivesTheProgramAndItsArguments)
{
    const QStringList args = QCoreApplication::arguments();
    EXPECT_EQ(ParamCount(), args.size() - 1);
    EXPECT_EQ(QFileInfo(ParamStr(0)).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    for (int i = 1; i <= ParamCount(); ++i)
        EXPECT_EQ(ParamStr(i), args[i]);
    // Indexes past the last argument, or below zero, give an empty string.
    EXPECT_EQ(ParamStr(ParamCount() + 1), QString());
    EXPECT_EQ(ParamStr(-1), QString());
}

// The arguments are read by their bytes: the test program runs this test
// again with a name in Latin-1, and the run writes back what it was given.
TEST(ParamStr, ReadsArgumentsByTheirBytes)
{
    // Hex keeps every byte, even a newline, intact through the pipe.
    if (qEnvironmentVariableIsSet("LUMI_PARAMSTR_RUN")) {
        for (int i = 1; i <= ParamCount(); ++i)
            printf("argument %s\n", EncodeFileName(ParamStr(i)).toHex().constData());
        return;
    }
    // The literal is split because \xed followed directly by "a" would be read as one longer hex
    // escape.
    const QByteArray name = "/media/karte/Libro_Mar\xed" "a.zpb";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The filter limits the child to this test; _exit(127) runs only if execv fails.
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::setenv("LUMI_PARAMSTR_RUN", "1", 1);
        const char* const argv[] = {"self", "--gtest_filter=ParamStr.ReadsArgumentsByTheirBytes", name.constData(),
                                    nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(out[1]);
    // The output is read to its end before waiting, so a full pipe cannot block the child.
    const QByteArray output = QByteArray::fromStdString(ReadToEnd(out[0], "the second run's output"));
    ::close(out[0]);
    int status = 0;
    WaitForChild(child, status, "the second run to end");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.constData();
    QList<QByteArray> given;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("argument "))
            given << QByteArray::fromHex(line.mid(9));
    EXPECT_EQ(given, QList<QByteArray>{name});
}
