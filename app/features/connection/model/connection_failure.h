/*
 * Declares the failure types of the connection. PlatformChannelError carries a channel code and an
 * optional message as an exception, which fromError later inspects. ConnectionFailure is a variant
 * of eight case structs built on the shared failure bases. Its constrained constructor converts
 * any case implicitly, so functions can return a case directly where a ConnectionFailure is
 * expected. Callers read the case back through value() or as(), or render it with present() and
 * toString().
 */
#pragma once

#include "core/model/failures.h"
#include "features/settings/model/config_option_failure.h"
#include "singbox/model/core_status.h"

#include <stdexcept>
#include <variant>

namespace wendrake {

// An error of a platform channel: a code and an optional message.
class PlatformChannelError : public std::runtime_error {
public:
    // The code and message are kept as fields as well as in the exception text.
    PlatformChannelError(QString code, std::optional<QString> message);
    // fromError compares this against the platform codes it recognises.
    QString code;
    std::optional<QString> message;
};

// Every failure of connecting, reconnecting or disconnecting.
class ConnectionFailure {
public:
    // The error and stack trace come from the UnexpectedFailure base and are set by unexpected().
    struct UnexpectedConnectionFailure : UnexpectedFailure {
        bool operator==(const UnexpectedConnectionFailure &) const = default;
    };
    struct MissingVpnPermission : ExpectedMeasuredFailure {
        std::optional<QString> message;
        bool operator==(const MissingVpnPermission &) const = default;
    };
    struct MissingNotificationPermission : ExpectedMeasuredFailure {
        std::optional<QString> message;
        bool operator==(const MissingNotificationPermission &) const = default;
    };
    struct MissingPrivilege : ExpectedMeasuredFailure {
        bool operator==(const MissingPrivilege &) const = default;
    };
    // The message is separate from the nested configOptionFailure, which present() uses on its
    // own.
    struct InvalidConfigOption : ExpectedMeasuredFailure {
        std::optional<QString> message;
        ConfigOptionFailure configOptionFailure;
        bool operator==(const InvalidConfigOption &) const = default;
    };
    struct InvalidConfig : ExpectedMeasuredFailure {
        std::optional<QString> message;
        bool operator==(const InvalidConfig &) const = default;
    };
    struct MissingWarpLicense : ExpectedMeasuredFailure {
        bool operator==(const MissingWarpLicense &) const = default;
    };
    struct MissingPsiphonLicense : ExpectedMeasuredFailure {
        bool operator==(const MissingPsiphonLicense &) const = default;
    };
    using Value =
        std::variant<UnexpectedConnectionFailure, MissingVpnPermission, MissingNotificationPermission, MissingPrivilege,
                     InvalidConfigOption, InvalidConfig, MissingWarpLicense, MissingPsiphonLicense>;

    // Accepts only types the variant can hold, so a case converts implicitly but unrelated types
    // do not.
    template <typename Case>
    requires std::is_constructible_v<Value, Case> ConnectionFailure(Case c) : m_value(std::move(c)) {}

    static ConnectionFailure unexpected(std::optional<Error> error = std::nullopt,
                                        std::optional<QString> stackTrace = std::nullopt);
    // Keeps a ConnectionFailure as it is; everything else is unexpected.
    static ConnectionFailure fromError(const Error &error, std::optional<QString> stackTrace = std::nullopt);

    const Value &value() const { return m_value; }
    // Gives null when the failure holds a different case.
    template <typename T> const T *as() const { return std::get_if<T>(&m_value); }

    PresentationPair present(const Translations &t) const;
    // "ConnectionFailure.missingPrivilege()"; logs and the notifier's "panic" search read it.
    QString toString() const;
    // Two failures are equal only when they hold the same case with equal fields.
    bool operator==(const ConnectionFailure &) const = default;

private:
    Value m_value;
};

// The failure a stopped core status carries; none for every other status.
std::optional<ConnectionFailure> getCoreAlert(const CoreStatus &status);

} // namespace wendrake
