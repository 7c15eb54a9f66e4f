#pragma once

// AsyncValue<T, E>: loading, data or error, the state of everything that arrives later.
//
//   AsyncValue<int>::loading()          nothing yet
//   AsyncValue<int>::data(3)            a value
//   AsyncValue<int>::error(e)           a failure of type E (ProviderError by default)
//   v.asLoading()                       loading again, the previous value still readable
//
// While loading, value() keeps the last value so that a view can go on showing it.

#include <QString>

#include <concepts>
#include <optional>
#include <stdexcept>
#include <utility>

namespace wendrake {

// What an asynchronous provider's build failed with.
struct ProviderError {
    QString message;
    bool operator==(const ProviderError &) const = default;
};

template <typename T, typename E = ProviderError> class AsyncValue {
public:
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_value = std::move(value);
        return v;
    }
    static AsyncValue error(E error)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_error = std::move(error);
        return v;
    }

    // Loading again; the value, if any, stays readable.
    AsyncValue asLoading() const
    {
        AsyncValue v;
        v.m_value = m_value;
        return v;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error.has_value(); }
    // Loading while an earlier value is still shown.
    bool isRefreshing() const { return m_loading && m_value.has_value(); }

    const std::optional<T> &value() const { return m_value; }
    const std::optional<E> &error() const { return m_error; }
    const T &requireValue() const
    {
        if (!m_value)
            throw std::logic_error("the asynchronous value has no value");
        return *m_value;
    }

    // Calls one of the three by state; loading wins over a kept value.
    template <typename OnData, typename OnError, typename OnLoading>
    auto when(OnData &&onData, OnError &&onError, OnLoading &&onLoading) const
    {
        if (m_loading)
            return onLoading();
        if (m_error)
            return onError(*m_error);
        return onData(*m_value);
    }

    bool operator==(const AsyncValue &other) const requires std::equality_comparable<T> && std::equality_comparable<E>
    {
        return m_loading == other.m_loading && m_value == other.m_value && m_error == other.m_error;
    }

private:
    bool m_loading = true;
    std::optional<T> m_value;
    std::optional<E> m_error;
};

} // namespace wendrake
