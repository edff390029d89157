#pragma once
// Waits of the tests: each for a condition, each with a bound generous for a
// busy machine, and each naming what it waited for when the bound is reached.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The bound of a wait, in milliseconds.
constexpr int WaitLimitMs = 30000;
// The bound of a wait for a child process, which runs a whole part of a test.
constexpr int ChildWaitLimitMs = 4 * WaitLimitMs;

// Runs the event loop until Done() holds, at most LimitMs; at the bound the
// test fails, naming What. Answers Done().
inline bool WaitFor(const std::function<bool()>& Done, const std::string& What, int LimitMs = WaitLimitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() >= LimitMs) {
            ADD_FAILURE() << "waited " << LimitMs << " ms for " << What;
            return Done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Waits for the child process Child to end, at most LimitMs, and gives its
// exit status in Status. At the bound the child is killed and the test fails,
// naming What. Answers whether it ended by itself.
inline bool WaitForChild(pid_t Child, int& Status, const std::string& What, int LimitMs = ChildWaitLimitMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pid_t ended = ::waitpid(Child, &Status, WNOHANG);
        if (ended == Child)
            return true;
        if (ended < 0 && errno != EINTR) {
            ADD_FAILURE() << "no process to wait for: " << What;
            return false;
        }
        if (clock.elapsed() >= LimitMs) {
            ADD_FAILURE() << "waited " << LimitMs << " ms for " << What;
            ::kill(Child, SIGKILL);
            while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        ::usleep(2000);
    }
}

// Reads Fd until its end (every writer closed it: a child process's output),
// at most LimitMs; at the bound the test fails, naming What, and gives what
// came until then.
inline std::string ReadToEnd(int Fd, const std::string& What, int LimitMs = ChildWaitLimitMs)
{
    QElapsedTimer clock;
    clock.start();
    std::string text;
    char buffer[4096];
    for (;;) {
        const qint64 left = LimitMs - clock.elapsed();
        if (left <= 0) {
            ADD_FAILURE() << "waited " << LimitMs << " ms for " << What;
            return text;
        }
        pollfd ready{Fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left));
        if (polled < 0 && errno != EINTR)
            return text;
        if (polled <= 0)
            continue;
        const ssize_t n = ::read(Fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return text;
        if (n > 0)
            text.append(buffer, size_t(n));
    }
}

// While it lives, moves the mouse to Point of Window, the left button held,
// again and again while Window holds the mouse, as a drag detection does
// while it waits: a hand moves on, and a single move that came before the
// drag delay had passed would leave that wait for ever. A wait that lasts
// beyond LimitMs gets a release, which ends it, and the test fails naming
// What.
class TDragMoves {
public:
    TDragMoves(QWidget* Window, QPoint Point, std::string What, int LimitMs = WaitLimitMs)
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this, Window, Point, What = std::move(What), LimitMs] {
            if (QWidget::mouseGrabber() != Window)
                return;  // not waiting, or no more
            const QPointF global(Window->mapToGlobal(Point));
            if (clock_.elapsed() < LimitMs) {
                QCoreApplication::postEvent(Window, new QMouseEvent(QEvent::MouseMove, QPointF(Point), global, Qt::NoButton,
                                                                    Qt::LeftButton, Qt::NoModifier));
                return;
            }
            timer_.stop();
            ADD_FAILURE() << "waited " << LimitMs << " ms for " << What;
            QCoreApplication::postEvent(Window, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(Point), global,
                                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        });
        timer_.start(25);
    }
    TDragMoves(const TDragMoves&) = delete;
    TDragMoves& operator=(const TDragMoves&) = delete;

private:
    QTimer timer_;
    QElapsedTimer clock_;
};
