/*
 * Runs the application object and its error reporting, so that exceptions escaping event handlers,
 * callbacks or painting are shown as messages instead of leaving the event loop, and EAbort stays
 * silent. RunServingEvents moves blocking work to a worker thread while the main thread keeps
 * serving events other than user input, and it refuses drops while it waits. Cleanups registered
 * with AddStaticCleanup run newest first when the application object is destroyed.
 */
#include "Application.h"
#include "Dialogs.h"
#include "ParamStr.h"
#include "SysUtils.h"
#include "SystemMemory.h"

#include <QDropEvent>
#include <QEventLoop>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The registered cleanups and the mutex that guards them; registration and running may happen on
// different threads.
struct TStaticCleanups {
    std::mutex Lock;
    std::vector<std::function<void()>> List;
};

// A function-local static is built on its first call, so a static initialiser that registers a
// cleanup always finds the list ready.
TStaticCleanups& StaticCleanups()
{
    static TStaticCleanups cleanups;
    return cleanups;
}

// What is reported for a failure that is no std::exception.
Exception UnknownError() { return Exception("Unknown error"); }

// Depth of RunServingEvents calls now waiting on the main thread; ServingEventsForWork reports
// whether any is under way.
std::atomic<int> servingEvents{0};

// Refuses every drop into a widget while RunServingEvents waits. Another
// program's drag and drop is no user input to the window system plug-in, so
// its messages still come in. A refused drop is a drag that left the widget.
class TDropRefusal : public QObject {
protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        const QEvent::Type type = Event->type();
        // Only drag-enter, drag-move and drop events on widgets are swallowed; every other event
        // passes on unchanged.
        if (!Watched->isWidgetType() || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
            return false;
        auto* drop = static_cast<QDropEvent*>(Event);
        drop->setDropAction(Qt::IgnoreAction);
        drop->ignore();
        if (type == QEvent::Drop) {
            // The refused drop still ends the drag for the widget, because the leave event lets it
            // undo whatever the enter set up.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(Watched, &leave);
        }
        return true;
    }
};

}  // namespace

// Without an application object, or off its thread, Work runs in place. Otherwise Work runs on a
// new thread while this thread spins a local loop, and if the thread cannot be started Work runs
// in place as well. An exception from Work is caught on the worker and rethrown here after the
// join.
void RunServingEvents(const std::function<void()>& Work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        Work();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                Work();
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued, so that it reaches the loop once it runs.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        Work();
        return;
    }
    TDropRefusal refusal;
    app->installEventFilter(&refusal);
    ++servingEvents;
    // User input is excluded so that no new action starts while Work runs; drags from other
    // programs are caught by the filter instead.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop returns only after the quit that the worker queues as its last step, so the join
    // waits at most for the worker's return.
    worker.join();
    --servingEvents;
    app->removeEventFilter(&refusal);
    if (failure)
        std::rethrow_exception(failure);
}

bool ServingEventsForWork()
{
    return servingEvents.load() > 0;
}

void AddStaticCleanup(std::function<void()> Cleanup)
{
    TStaticCleanups& c = StaticCleanups();
    const std::lock_guard<std::mutex> guard(c.Lock);
    c.List.push_back(std::move(Cleanup));
}

// The list is copied under the lock and run outside it, so a cleanup may register another without
// deadlock. They run in reverse order of registration, each through HandleExceptions, so one
// failure does not stop the rest.
void RunStaticCleanups()
{
    std::vector<std::function<void()>> list;
    {
        TStaticCleanups& c = StaticCleanups();
        const std::lock_guard<std::mutex> guard(c.Lock);
        list = c.List;
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        HandleExceptions(*it);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    SetProgramArguments(argc, argv);
    KeepLargeBlocksOnOwnPages();
}

TApplication::~TApplication()
{
    RunStaticCleanups();
}

// An exception leaving an event handler is shown here, and the event counts as not handled; EAbort
// is dropped without a message.
bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(UnknownError());
    }
    return false;
}

void TApplication::ShowException(const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    QString msg;
    if (auto* ex = dynamic_cast<const Exception*>(&e))
        msg = ex->text();
    else
        msg = QString::fromLocal8Bit(e.what());
    // Like the class library, a message gets a closing full stop.
    if (!msg.isEmpty() && msg.back() > QLatin1Char('.'))
        msg += QLatin1Char('.');
    ShowErrorMessage(msg);
}

QString ApplicationTitle()
{
    // A Title set on the TApplication wins; otherwise Qt's display name is used.
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()); app && !app->Title.isEmpty())
        return app->Title;
    return QGuiApplication::applicationDisplayName();
}

// Anything thrown that is no std::exception is not caught here. Without a TApplication object the
// text goes to qWarning instead of a message box.
void HandleExceptions(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()))
            app->ShowException(e);
        else
            qWarning("%s", e.what());
    }
}

// A failure with the same text as the last one reported is not reported again, so a paint that
// fails on every repaint gives one message, and a successful paint resets this. The message is
// shown through a call queued on Context, so it appears after the paint has ended.
void TPaintGuard::Run(QObject* Context, const std::function<void()>& Paint)
{
    std::exception_ptr error;
    std::string what;
    try {
        Paint();
        FReported.reset();
        return;
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        // Told apart by the whole text: two names may have the same 8-bit form.
        const auto* ex = dynamic_cast<const Exception*>(&e);
        what = ex ? ex->text().toStdString() : e.what();
        error = std::current_exception();
    } catch (...) {
        const Exception unknown = UnknownError();
        what = unknown.what();
        error = std::make_exception_ptr(unknown);
    }
    if (FReported == what)
        return;
    FReported = what;
    QMetaObject::invokeMethod(
        Context, [error] { HandleExceptions([&] { std::rethrow_exception(error); }); }, Qt::QueuedConnection);
}
