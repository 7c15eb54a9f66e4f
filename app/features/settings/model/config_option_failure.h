/*
 * The option store's failure is a variant with a single unexpected case, which carries the
 * optional error and stack trace of UnexpectedFailure; defaulted equality compares the variants
 * and their members.
 */
#pragma once

#include "core/model/failures.h"

#include <variant>

namespace wendrake {

// Failure of the option store; its one case is unexpected.
class ConfigOptionFailure {
public:
    struct Unexpected : UnexpectedFailure {
        bool operator==(const Unexpected &) const = default;
    };
    using Value = std::variant<Unexpected>;

    // Not explicit, so an Unexpected converts to a failure wherever one is expected.
    ConfigOptionFailure(Value value) : m_value(std::move(value)) {}
    // Both arguments default to none, so the bare call gives an empty unexpected failure.
    static ConfigOptionFailure unexpected(std::optional<Error> error = std::nullopt,
                                          std::optional<QString> stackTrace = std::nullopt);

    const Value &value() const { return m_value; }
    PresentationPair present(const Translations &t) const;
    // "ConfigOptionFailure.unexpected(error: …, stackTrace: …)"
    QString toString() const;
    bool operator==(const ConfigOptionFailure &) const = default;

private:
    Value m_value;
};

} // namespace wendrake
