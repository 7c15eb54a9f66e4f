/*
 * Wraps an app-update failure as a variant with one case: an unexpected failure that carries an
 * optional error and an optional stack trace. The repository returns it as the error side of its
 * expected result, and the update state holds it for display.
 */
#pragma once

#include "core/model/failures.h"

#include <variant>

namespace wendrake {

// Why a release check gave no release; shown through its inner error.
class AppUpdateFailure {
public:
    struct AppUpdateUnexpectedFailure : UnexpectedFailure {
        bool operator==(const AppUpdateUnexpectedFailure &) const = default;
    };
    using Value = std::variant<AppUpdateUnexpectedFailure>;

    AppUpdateFailure(Value value) : m_value(std::move(value)) {}
    static AppUpdateFailure unexpected(std::optional<Error> error = std::nullopt,
                                       std::optional<QString> stackTrace = std::nullopt);

    const Value &value() const { return m_value; }
    // std::get cannot throw here, because the variant has only this one alternative.
    const UnexpectedFailure &inner() const { return std::get<AppUpdateUnexpectedFailure>(m_value); }
    PresentationPair present(const Translations &t) const;
    // "AppUpdateFailure.unexpected(error: …, stackTrace: …)"
    QString toString() const;
    bool operator==(const AppUpdateFailure &) const = default;

private:
    Value m_value;
};

} // namespace wendrake
