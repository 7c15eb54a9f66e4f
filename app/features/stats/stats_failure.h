/*
 * Holds the statistics failure as a variant with a single alternative, the unexpected failure,
 * which inherits its error and stack trace fields from UnexpectedFailure. Equality is defaulted at
 * both levels, so it compares the variant and then those inherited fields.
 */
#pragma once

#include "core/model/failures.h"

#include <variant>

namespace wendrake {

// Failure of the core's statistics stream; never shown, only dropped.
class StatsFailure {
public:
    struct StatsUnexpectedFailure : UnexpectedFailure {
        bool operator==(const StatsUnexpectedFailure &) const = default;
    };
    using Value = std::variant<StatsUnexpectedFailure>;

    // Not explicit, so a StatsUnexpectedFailure converts straight into a StatsFailure.
    StatsFailure(Value value) : m_value(std::move(value)) {}
    static StatsFailure unexpected(std::optional<Error> error = std::nullopt,
                                   std::optional<QString> stackTrace = std::nullopt);

    const Value &value() const { return m_value; }
    PresentationPair present(const Translations &t) const;
    // "StatsFailure.unexpected(error: …, stackTrace: …)"
    QString toString() const;
    bool operator==(const StatsFailure &) const = default;

private:
    Value m_value;
};

} // namespace wendrake
