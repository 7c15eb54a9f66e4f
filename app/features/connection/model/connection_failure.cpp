/*
 * Builds, classifies and renders connection failures. unexpected wraps an optional error.
 * fromError recovers a ConnectionFailure or PlatformChannelError held either directly in an Error
 * or inside a captured exception, and maps the platform codes to cases. present gives each case a
 * translated title and message, and toString gives a fixed text form. getCoreAlert turns a stopped
 * core status's alert into a failure.
 */
#include "features/connection/model/connection_failure.h"

#include "core/localization/translations.h"

namespace wendrake {

// The runtime_error text is "PlatformException(code, message)", with textOrNull filling in for an
// absent message.
PlatformChannelError::PlatformChannelError(QString c, std::optional<QString> m)
    : std::runtime_error(QStringLiteral("PlatformException(%1, %2)").arg(c, textOrNull(m)).toStdString()),
      code(std::move(c)), message(std::move(m))
{
}

// The error is moved into a shared pointer to const, so copies of the failure share one Error.
ConnectionFailure ConnectionFailure::unexpected(std::optional<Error> error, std::optional<QString> stackTrace)
{
    UnexpectedConnectionFailure u;
    if (error)
        u.error = std::make_shared<const Error>(std::move(*error));
    u.stackTrace = std::move(stackTrace);
    return u;
}

namespace {

// Finds a T stored directly in the Error, or inside a non-null exception_ptr by rethrowing it and
// catching T. Any other content gives nullopt.
template <typename T> std::optional<T> held(const Error &error)
{
    if (const auto *value = error.as<T>())
        return *value;
    if (const auto *thrown = error.as<std::exception_ptr>(); thrown && *thrown) {
        try {
            std::rethrow_exception(*thrown);
        } catch (const T &value) {
            return value;
        } catch (...) {
        }
    }
    return std::nullopt;
}

} // namespace

ConnectionFailure ConnectionFailure::fromError(const Error &error, std::optional<QString> stackTrace)
{
    // ConnectionFailure is checked first, so a failure that was thrown and caught again keeps its
    // case.
    if (auto failure = held<ConnectionFailure>(error))
        return *failure;
    if (auto platform = held<PlatformChannelError>(error)) {
        // An approval-required code becomes MissingVpnPermission carrying the platform message.
        if (platform->code == QLatin1String("MACOS_VPN_APPROVAL_REQUIRED"))
            return MissingVpnPermission{{}, platform->message};
        // The platform message, when present, replaces the error; otherwise the original error is
        // kept. Other codes fall through to unexpected.
        if (platform->code == QLatin1String("MACOS_VPN"))
            return unexpected(platform->message ? Error(*platform->message) : error, std::move(stackTrace));
    }
    return unexpected(error, std::move(stackTrace));
}

PresentationPair ConnectionFailure::present(const Translations &t) const
{
    struct Presenter {
        const Translations &t;
        PresentationPair operator()(const UnexpectedConnectionFailure &f) const
        {
            // An unexpected failure's message is its error text, or none when it carries no error.
            return {t.errors.connectivity.unexpected(),
                    f.error ? std::optional<QString>(f.error->toString()) : std::nullopt};
        }
        PresentationPair operator()(const MissingVpnPermission &f) const
        {
            return {t.errors.connectivity.missingVpnPermission(), f.message};
        }
        PresentationPair operator()(const MissingNotificationPermission &f) const
        {
            return {t.errors.connectivity.missingNotificationPermission(), f.message};
        }
        PresentationPair operator()(const MissingPrivilege &) const
        {
            return {t.errors.singbox.missingPrivilege(), t.errors.singbox.missingPrivilegeMsg()};
        }
        // An invalid config option is shown with the config option failure's own presentation.
        PresentationPair operator()(const InvalidConfigOption &f) const { return f.configOptionFailure.present(t); }
        PresentationPair operator()(const InvalidConfig &f) const
        {
            return {t.errors.singbox.invalidConfig(), f.message};
        }
        PresentationPair operator()(const MissingWarpLicense &) const
        {
            return {t.errors.warp.missingLicense(), t.errors.warp.missingLicenseMsg()};
        }
        PresentationPair operator()(const MissingPsiphonLicense &) const
        {
            return {t.errors.psiphon.missingLicense(), t.errors.psiphon.missingLicenseMsg()};
        }
    };
    return std::visit(Presenter{t}, m_value);
}

QString ConnectionFailure::toString() const
{
    struct Text {
        QString operator()(const UnexpectedConnectionFailure &f) const
        {
            // Absent fields are filled in by textOrNull.
            return QStringLiteral("ConnectionFailure.unexpected(error: %1, stackTrace: %2)")
                .arg(textOrNull(f.error), textOrNull(f.stackTrace));
        }
        QString operator()(const MissingVpnPermission &f) const
        {
            return QStringLiteral("ConnectionFailure.missingVpnPermission(message: %1)").arg(textOrNull(f.message));
        }
        QString operator()(const MissingNotificationPermission &f) const
        {
            return QStringLiteral("ConnectionFailure.missingNotificationPermission(message: %1)")
                .arg(textOrNull(f.message));
        }
        QString operator()(const MissingPrivilege &) const
        {
            return QStringLiteral("ConnectionFailure.missingPrivilege()");
        }
        QString operator()(const InvalidConfigOption &f) const
        {
            return QStringLiteral("ConnectionFailure.invalidConfigOption(message: %1, configOptionFailure: %2)")
                .arg(textOrNull(f.message), f.configOptionFailure.toString());
        }
        QString operator()(const InvalidConfig &f) const
        {
            return QStringLiteral("ConnectionFailure.invalidConfig(message: %1)").arg(textOrNull(f.message));
        }
        // The misspelling is part of the text form other code reads.
        QString operator()(const MissingWarpLicense &) const
        {
            return QStringLiteral("ConnectionFailure.missiingWarpLicense()");
        }
        QString operator()(const MissingPsiphonLicense &) const
        {
            return QStringLiteral("ConnectionFailure.missingPsiphonLicense()");
        }
    };
    return std::visit(Text{}, m_value);
}

// For example, emptyConfiguration gives InvalidConfig carrying the status message, while
// startFailed gives an unexpected failure with the text "<alert name> - <message>".
std::optional<ConnectionFailure> getCoreAlert(const CoreStatus &status)
{
    const auto *stopped = status.asStopped();
    // Only a stopped status that carries an alert yields a failure.
    if (!stopped || !stopped->alert)
        return std::nullopt;
    switch (*stopped->alert) {
    case CoreAlert::emptyConfiguration:
        return ConnectionFailure::InvalidConfig{{}, stopped->message};
    case CoreAlert::requestNotificationPermission:
        return ConnectionFailure::MissingNotificationPermission{{}, stopped->message};
    case CoreAlert::requestVPNPermission:
        return ConnectionFailure::MissingVpnPermission{{}, stopped->message};
    case CoreAlert::startCommandServer:
    case CoreAlert::createService:
    case CoreAlert::startService:
    case CoreAlert::alreadyStarted:
    case CoreAlert::startFailed:
        break;
    }
    return ConnectionFailure::unexpected(
        Error(enumName(*stopped->alert) + QStringLiteral(" - ") + textOrNull(stopped->message)));
}

} // namespace wendrake
