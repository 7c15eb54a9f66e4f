#pragma once

#include "support/test_support.h"

#include <exception>
#include <string>

namespace wendrake::test {

// The text of what a task throws, or "no failure". Awaited inside a coroutine
// because a task that throws never ends QCoro::waitFor's loop.
template <typename T> QCoro::Task<std::string> failureOfTask(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        co_return std::string(error.what());
    }
    co_return std::string("no failure");
}

template <typename T> std::string failureOf(QCoro::Task<T> task)
{
    return run(failureOfTask(std::move(task)));
}

} // namespace wendrake::test
