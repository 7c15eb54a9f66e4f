#pragma once

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace wendrake {

namespace detail {
class TaskSettled : public QObject {
    Q_OBJECT
signals:
    void settled();
};

template <typename T> struct WithinState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    TaskSettled notifier;
};
} // namespace detail

// Waits for `task` at most `limit`. None when the limit passed first; the task
// itself goes on and its late outcome is dropped. Its exception is rethrown.
template <typename T> QCoro::Task<std::optional<T>> awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<detail::WithinState<T>>();
    [](QCoro::Task<T> inner, std::shared_ptr<detail::WithinState<T>> s) -> QCoro::Task<void> {
        try {
            s->value.emplace(co_await std::move(inner));
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        emit s->notifier.settled();
    }(std::move(task), state);
    if (!state->done)
        co_await qCoro(&state->notifier, &detail::TaskSettled::settled, limit);
    if (!state->done)
        co_return std::nullopt;
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(state->value);
}

// The same for a task without a value: true when it finished in time.
inline QCoro::Task<bool> awaitWithin(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task));
    const auto done = co_await awaitWithin<bool>(std::move(wrapped), limit);
    co_return done.has_value();
}

} // namespace wendrake
