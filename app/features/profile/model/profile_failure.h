/*
 * Represents every way a profile operation can fail as one value type that holds a std::variant of
 * five case structs. Unexpected derives from UnexpectedFailure, NotFound has no base, and the
 * other three derive from ExpectedFailure. The templated constructor takes a case struct directly,
 * so a case can be returned wherever a ProfileFailure is expected. The static helpers build the
 * same cases from loose arguments. Callers inspect a failure through value() or as<T>(). Defaulted
 * equality compares down through each case's fields, and qHash lets failures act as hash keys.
 */
#pragma once

#include "core/model/failures.h"
#include "features/settings/model/config_option_failure.h"
#include "features/profile/model/download_problem.h"

#include <optional>
#include <variant>

namespace wendrake {

// Every failure of a profile operation.
class ProfileFailure {
public:
    struct Unexpected : UnexpectedFailure {
        bool operator==(const Unexpected &) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound &) const = default;
    };
    struct InvalidConfig : ExpectedFailure {
        std::optional<QString> message;
        std::optional<ConfigOptionFailure> configOptionFailure;
        bool operator==(const InvalidConfig &) const = default;
    };
    struct Download : ExpectedFailure {
        // Defaults to unknown, so a Download built without naming a problem still holds one.
        DownloadProblem problem = DownloadProblem::unknown;
        // The HTTP status, when there was one.
        std::optional<int> statusCode;
        // Technical detail for support; may be empty.
        QString detail;
        bool operator==(const Download &) const = default;
    };
    struct CancelByUser : ExpectedFailure {
        QString message;
        bool operator==(const CancelByUser &) const = default;
    };
    using Value = std::variant<Unexpected, NotFound, InvalidConfig, Download, CancelByUser>;

    // The requires clause admits only types the variant can be built from. The constructor is
    // implicit, which lets notFound() return NotFound{} directly.
    template <typename Case>
    requires std::is_constructible_v<Value, Case> ProfileFailure(Case c) : m_value(std::move(c)) {}

    static ProfileFailure unexpected(std::optional<Error> error = std::nullopt,
                                     std::optional<QString> stackTrace = std::nullopt);
    static ProfileFailure notFound() { return NotFound{}; }
    static ProfileFailure invalidConfig(std::optional<QString> message = std::nullopt,
                                        std::optional<ConfigOptionFailure> configOptionFailure = std::nullopt);
    static ProfileFailure download(DownloadProblem problem, std::optional<int> statusCode = std::nullopt,
                                   QString detail = {});
    static ProfileFailure cancelByUser(QString message);
    // Keeps a ProfileFailure as it is; anything else becomes unexpected.
    static ProfileFailure fromError(const Error &error, std::optional<QString> stackTrace = std::nullopt);

    const Value &value() const { return m_value; }
    // Points into m_value, so it stays valid only while this failure lives. It is null when a
    // different case is held.
    template <typename T> const T *as() const { return std::get_if<T>(&m_value); }

    PresentationPair present(const Translations &t) const;
    // "ProfileFailure.download(problem: DownloadProblem.dns, statusCode: null, detail: …)"
    QString toString() const;
    // Failures that hold different cases are never equal. Failures that hold the same case compare
    // by that case's own defaulted ==.
    bool operator==(const ProfileFailure &) const = default;

private:
    Value m_value;
};

size_t qHash(const ProfileFailure &failure, size_t seed = 0);

} // namespace wendrake
