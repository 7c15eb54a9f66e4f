/*
 * Builds and presents the proxy repository's single failure kind, an unexpected failure holding an
 * optional error and stack trace.
 */
#include "features/proxy/model/proxy_failure.h"

#include "core/localization/translations.h"

namespace wendrake {

ProxyFailure ProxyFailure::unexpected(std::optional<Error> error, std::optional<QString> stackTrace)
{
    ProxyUnexpectedFailure u;
    // The error is moved into a shared const copy; without one, the failure holds no error.
    if (error)
        u.error = std::make_shared<const Error>(std::move(*error));
    u.stackTrace = std::move(stackTrace);
    return ProxyFailure(u);
}

PresentationPair ProxyFailure::present(const Translations &t) const
{
    // The error's own presentation is used when it gives one; otherwise the generic unexpected
    // text is shown with no detail.
    if (const auto &error = inner().error)
        if (auto pair = error->presentAsFailure(t))
            return *pair;
    return {t.errors.unexpected(), std::nullopt};
}

QString ProxyFailure::toString() const
{
    const auto &u = inner();
    return QStringLiteral("ProxyFailure.unexpected(error: %1, stackTrace: %2)")
        .arg(textOrNull(u.error), textOrNull(u.stackTrace));
}

QString ProxyFailure::shortText() const
{
    const auto &error = inner().error;
    // Empty when the failure holds no error.
    return error ? error->toString() : QString();
}

} // namespace wendrake
