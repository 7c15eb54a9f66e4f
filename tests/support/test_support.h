#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>

class QQuickItem;
class QQuickWindow;

namespace wendrake::test {

namespace detail {

template <typename T> struct Settled {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> out;
    try {
        out.value.emplace(co_await task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// QCoro keeps an exception_ptr of its own in a task's result; this one is wrapped.
struct Thrown {
    std::exception_ptr error;
};

inline QCoro::Task<Thrown> settle(QCoro::Task<void> task)
{
    Thrown out;
    try {
        co_await task;
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

} // namespace detail

// Runs a task to completion on the event loop and returns its value or rethrows its error.
// QCoro::waitFor never returns from a task that throws, so the task is settled inside a
// coroutine first.
template <typename T> T run(QCoro::Task<T> task)
{
    auto settled = QCoro::waitFor(detail::settle(std::move(task)));
    if (settled.error)
        std::rethrow_exception(settled.error);
    return std::move(*settled.value);
}
inline void run(QCoro::Task<void> task)
{
    if (const detail::Thrown thrown = QCoro::waitFor(detail::settle(std::move(task))); thrown.error)
        std::rethrow_exception(thrown.error);
}

// Turns the event loop until `done` holds or the limit passes; whether it holds.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The Material style and the program's QML module, once per process, for tests that build views.
void useMaterialViews();

// Clicks the middle of `target` once the window has run its pending layout pass: a click sent
// before it lands where the item was (or on nothing, for an item just made visible). False when
// the item never gets a size.
bool clickItem(QQuickWindow *window, QQuickItem *target);

// A few turns of the event loop: lets queued signals and resumed coroutines settle.
inline void drainEvents(int turns = 5)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

// The source tree, for fixtures that live next to the code.
QString sourceRoot();
// The built stand-in core: its folder, its engine program and its library.
QString devcoreBinDir();
QString devcoreEngine();
QString devcoreLibrary();

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content);

} // namespace wendrake::test

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Paths come from one file of the test support, so test sources carry no folder of their own
// clone on the command line.
#ifndef DEVCORE_BIN_DIR
#define DEVCORE_BIN_DIR (::wendrake::test::devcoreBinDir())
#endif
#ifndef DEVCORE_ENGINE
#define DEVCORE_ENGINE (::wendrake::test::devcoreEngine())
#endif
#ifndef DEVCORE_LIBRARY
#define DEVCORE_LIBRARY (::wendrake::test::devcoreLibrary())
#endif
