/*
 * Builds and shows the option store's one failure case. The factory moves an optional error into a
 * shared const copy. present always gives the generic unexpected-error text without detail.
 * toString prints both fields.
 */
#include "features/settings/model/config_option_failure.h"

#include "core/localization/translations.h"

namespace wendrake {

ConfigOptionFailure ConfigOptionFailure::unexpected(std::optional<Error> error, std::optional<QString> stackTrace)
{
    Unexpected u;
    if (error)
        u.error = std::make_shared<const Error>(std::move(*error));
    u.stackTrace = std::move(stackTrace);
    return ConfigOptionFailure(u);
}

PresentationPair ConfigOptionFailure::present(const Translations &t) const
{
    return {t.errors.unexpected(), std::nullopt};
}

QString ConfigOptionFailure::toString() const
{
    // Cannot throw: the variant has a single alternative.
    const auto &u = std::get<Unexpected>(m_value);
    return QStringLiteral("ConfigOptionFailure.unexpected(error: %1, stackTrace: %2)")
        .arg(textOrNull(u.error), textOrNull(u.stackTrace));
}

} // namespace wendrake
