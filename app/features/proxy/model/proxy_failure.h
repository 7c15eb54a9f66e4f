#pragma once

#include "core/model/failures.h"

#include <variant>

namespace wendrake {

// Failure of the proxy repository. Callers log it and show texts of their own.
class ProxyFailure {
public:
    struct ProxyUnexpectedFailure : UnexpectedFailure {
        bool operator==(const ProxyUnexpectedFailure &) const = default;
    };
    using Value = std::variant<ProxyUnexpectedFailure>;

    ProxyFailure(Value value) : m_value(std::move(value)) {}
    static ProxyFailure unexpected(std::optional<Error> error = std::nullopt,
                                   std::optional<QString> stackTrace = std::nullopt);

    const Value &value() const { return m_value; }
    const UnexpectedFailure &inner() const { return std::get<ProxyUnexpectedFailure>(m_value); }
    // Through the inner error, as every unexpected failure is presented.
    PresentationPair present(const Translations &t) const;
    // "ProxyFailure.unexpected(error: …, stackTrace: …)"
    QString toString() const;
    // The inner error's own text, for a toast or a raised error.
    QString shortText() const;
    bool operator==(const ProxyFailure &) const = default;

private:
    Value m_value;
};

} // namespace wendrake
