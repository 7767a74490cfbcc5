/*
 * Passes calls to the application object's thread through its event queue, either waiting for the
 * result or not. Without an application object, run throws and post drops the call.
 */
#include "util/UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <exception>
#include <stdexcept>

bool UiThread::isCurrent()
{
    const auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void UiThread::run(const std::function<void()> &fn)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        throw std::runtime_error("no application event loop");
    // A blocking queued call to the thread's own queue would deadlock, so here fn is called
    // directly and its exceptions pass straight to the caller.
    if (isCurrent()) {
        fn();
        return;
    }
    std::exception_ptr error;
    // Capturing by reference is sound because this call returns only after the lambda has
    // finished, so fn and error outlive it.
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void UiThread::post(std::function<void()> fn)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    // The lambda owns fn, since it runs after post has returned.
    QMetaObject::invokeMethod(
        app, [fn = std::move(fn)] { guarded("queued call", fn); }, Qt::QueuedConnection);
}

void UiThread::guarded(const char *where, const std::function<void()> &fn) noexcept
{
    try {
        fn();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "unhandled error in %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "unhandled error in %s\n", where);
    }
}
