#pragma once

#include "core/model/failures.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

namespace wendrake {

// Maps what a repository's action threw to the repository's failure.
template <typename OnError, typename F>
concept ErrorMapper = requires(OnError onError, Error error, std::optional<QString> stackTrace)
{
    {
        onError(std::move(error), std::move(stackTrace))
        } -> std::convertible_to<F>;
};

// Runs `action` (a callable returning QCoro::Task<std::expected<T, F>>) and passes its result
// through; whatever it throws becomes the failure side through `onError`. Nothing escapes.
// Calling this runs it: a deferred result is a function that calls it.
// C++ exceptions carry no stack trace of their throw site, so the mapper gets none.
template <typename T, typename F, typename Action, typename OnError>
requires ErrorMapper<OnError, F> QCoro::Task<std::expected<T, F>> exceptionHandler(Action action, OnError onError)
{
    std::exception_ptr thrown;
    try {
        co_return co_await action();
    } catch (...) {
        thrown = std::current_exception();
    }
    co_return std::unexpected(F(onError(Error(thrown), std::nullopt)));
}

// The same for a synchronous action returning std::expected<T, F>.
template <typename Action, typename OnError>
auto exceptionHandlerSync(Action &&action, OnError &&onError) -> std::invoke_result_t<Action>
{
    using Result = std::invoke_result_t<Action>;
    using F = typename Result::error_type;
    try {
        return std::forward<Action>(action)();
    } catch (...) {
        return std::unexpected(F(onError(Error(std::current_exception()), std::nullopt)));
    }
}

} // namespace wendrake
