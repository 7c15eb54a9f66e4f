#pragma once

#include "core/provider/provider.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace wendrake {

class DbError;

// What a failing start-up step throws: the step's name and what went wrong.
class StartupStepError : public std::runtime_error {
public:
    StartupStepError(QString step, QString message, std::optional<QString> stackTrace = std::nullopt);
    const QString &step() const { return m_step; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &stackTrace() const { return m_stackTrace; }

private:
    QString m_step;
    QString m_message;
    std::optional<QString> m_stackTrace;
};

// The start of every run: the splash, logging and the error hooks, the one provider container,
// the named steps in their order, then the root view beneath the splash.
class Bootstrap : public QObject {
    Q_OBJECT
public:
    Bootstrap(QQmlEngine &engine, QStringList arguments);

    // Completes once the root view runs; fails with the error of the first failing plain step,
    // after showing it in the window.
    QCoro::Task<void> lazyBootstrap();

    // The start of this process, once wendrakeMain made it.
    static Bootstrap *instance();

    ProviderContainer *container() const { return m_container.get(); }
    QQuickWindow *window() const { return m_window; }
    QQuickItem *root() const { return m_root; }

    // The splash's removal after the root view runs (5 s; tests shorten it).
    static std::chrono::milliseconds splashLimit();

    // Runs one plain step: logs its start, its duration or its error. With a limit, waiting ends
    // after that time as a failure of the step; the work itself goes on.
    template <typename T>
    static QCoro::Task<T> init(QString name, std::function<QCoro::Task<T>()> operation,
                               std::optional<std::chrono::milliseconds> timeout);
    // The same for a step whose failure is logged and yields nothing.
    template <typename T>
    static QCoro::Task<std::optional<T>> safeInit(QString name, std::function<QCoro::Task<T>()> operation,
                                                  std::optional<std::chrono::milliseconds> timeout);

    // The step "database": the probe, and on failure the prompt, the wipe and the salvage.
    QCoro::Task<void> openDatabase();

private:
    QCoro::Task<void> run();
    QCoro::Task<void> askToWipe(DbError error);
    void buildRoot();
    void showStartFailure(const StartupStepError &error);

    QQmlEngine &m_engine;
    QStringList m_arguments;
    std::unique_ptr<ProviderContainer> m_container;
    Subscription m_activeProxy;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
};

// The entry: starts the sequence on the event loop; 1 when the window cannot be made.
int wendrakeMain(QQmlEngine &engine, const QStringList &arguments);

} // namespace wendrake

// ---- the step runners

#include "core/logger/logger.h"
#include "core/utils/await_within.h"

#include <QElapsedTimer>

namespace wendrake {

namespace bootstrap_detail {

template <typename T>
QCoro::Task<T> runLimited(QString name, QCoro::Task<T> task, std::optional<std::chrono::milliseconds> timeout)
{
    if (!timeout)
        co_return co_await std::move(task);
    const std::chrono::milliseconds limit = *timeout;
    std::optional<T> done = co_await awaitWithin<T>(std::move(task), limit);
    if (!done)
        throw StartupStepError(name, QStringLiteral("timed out after %1 ms").arg(limit.count()));
    co_return std::move(*done);
}

} // namespace bootstrap_detail

template <typename T>
QCoro::Task<T> Bootstrap::init(QString name, std::function<QCoro::Task<T>()> operation,
                               std::optional<std::chrono::milliseconds> timeout)
{
    QElapsedTimer watch;
    watch.start();
    Logger &log = bootLogger();
    log.info(QStringLiteral("initializing [") + name + QStringLiteral("]"));
    std::optional<StartupStepError> failed;
    std::optional<T> result;
    try {
        QCoro::Task<T> task = operation();
        result.emplace(co_await bootstrap_detail::runLimited<T>(name, std::move(task), timeout));
    } catch (const StartupStepError &e) {
        failed.emplace(name, e.message(), e.stackTrace());
    } catch (const std::exception &e) {
        failed.emplace(name, QString::fromUtf8(e.what()));
    } catch (...) {
        failed.emplace(name, QStringLiteral("unknown error"));
    }
    if (failed) {
        log.error(QStringLiteral("[") + name + QStringLiteral("] error initializing"), failed->message(),
                  failed->stackTrace());
        throw *failed;
    }
    log.debug(QStringLiteral("[") + name + QStringLiteral("] initialized in ") + QString::number(watch.elapsed()) +
              QStringLiteral("ms"));
    co_return std::move(*result);
}

template <typename T>
QCoro::Task<std::optional<T>> Bootstrap::safeInit(QString name, std::function<QCoro::Task<T>()> operation,
                                                  std::optional<std::chrono::milliseconds> timeout)
{
    std::optional<T> result;
    try {
        result.emplace(co_await init<T>(std::move(name), std::move(operation), timeout));
    } catch (...) {
        // init has logged it.
    }
    co_return result;
}

} // namespace wendrake
