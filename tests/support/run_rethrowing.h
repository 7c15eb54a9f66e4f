#pragma once

#include "support/test_support.h"

#include <exception>
#include <optional>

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

// run() for a task that may throw: QCoro::waitFor never returns from one, so
// the task is settled inside a coroutine and its exception rethrown here.
template <typename T> T runRethrowing(QCoro::Task<T> task)
{
    auto settled = run(detail::settle(std::move(task)));
    if (settled.error)
        std::rethrow_exception(settled.error);
    return std::move(*settled.value);
}

inline void runRethrowing(QCoro::Task<void> task)
{
    if (const detail::Thrown thrown = run(detail::settle(std::move(task))); thrown.error)
        std::rethrow_exception(thrown.error);
}

} // namespace wendrake::test
