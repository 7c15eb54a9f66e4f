#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace wendrake {

// A field of a partial row: absent, or present with a value. For a nullable column T is std::optional<U>,
// so "present with none" (write NULL) differs from "absent" (leave the column alone).
template <typename T> class Value {
public:
    Value() = default;
    template <typename U = T>
    requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, Value>) Value(U &&value)
        : m_value(std::in_place, std::forward<U>(value))
    {
    }

    static Value absent() { return {}; }

    bool present() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }

    friend bool operator==(const Value &, const Value &) = default;

private:
    std::optional<T> m_value;
};

} // namespace wendrake
