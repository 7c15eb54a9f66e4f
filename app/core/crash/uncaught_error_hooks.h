#pragma once

#include "core/model/failures.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace wendrake {

// What the UI toolkit reports of an error it caught while building, laying out or painting.
struct FrameworkErrorDetails {
    QString exceptionText;
    std::optional<QString> stackTrace;
    QString library;
    std::optional<QString> context;
    bool silent = false;
};

// Logs "Framework error in <library>[ <context>]: <text>" on "app.uncaught" and records a crash text.
void logFrameworkError(const FrameworkErrorDetails &details);
// Logs "PlatformError: <text>" at SEVERE on "app.uncaught" and records a crash text headed
// "Uncaught <type>: <text>". True: the error is handled.
bool logPlatformError(const Error &error, const std::optional<QString> &stackTrace);

// The run-time type name of the held value (of the exception, for a caught one).
QString errorTypeName(const Error &error);
// The current call stack, one frame a line.
QString currentStackTrace();

// Routes std::terminate and the toolkit's QML and critical messages to the hooks above.
// Called once at start-up, right after logging starts.
void installUncaughtErrorHooks();

namespace detail {
QCoro::Task<void> guardDetached(QCoro::Task<void> task);
template <typename T> QCoro::Task<void> guardDetachedValue(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logPlatformError(Error(std::current_exception()), std::nullopt);
    }
}
} // namespace detail

// Fire and forget: the task runs on; what escapes it reaches the platform error hook
// instead of vanishing with the dropped task.
inline void launchDetached(QCoro::Task<void> task)
{
    detail::guardDetached(std::move(task));
}
template <typename T> void launchDetached(QCoro::Task<T> task)
{
    detail::guardDetachedValue(std::move(task));
}

} // namespace wendrake
