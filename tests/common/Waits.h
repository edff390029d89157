#pragma once
// Waits of the tests: each for a condition, each with a bound generous for a
// busy machine, and each naming what it waited for when the bound is reached.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

// The bound of a wait, in milliseconds.
constexpr int WaitLimitMs = 30000;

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
