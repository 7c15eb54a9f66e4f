/*
 * Builds the single unexpected-failure case, gives it a translated message for display, and
 * formats it as debug text.
 */
#include "features/app_update/model/app_update_failure.h"

#include "core/localization/translations.h"

namespace wendrake {

AppUpdateFailure AppUpdateFailure::unexpected(std::optional<Error> error, std::optional<QString> stackTrace)
{
    AppUpdateUnexpectedFailure u;
    // When an error is given, it is moved into a shared pointer to a const Error.
    if (error)
        u.error = std::make_shared<const Error>(std::move(*error));
    u.stackTrace = std::move(stackTrace);
    return AppUpdateFailure(u);
}

PresentationPair AppUpdateFailure::present(const Translations &t) const
{
    // Every failure shows the same generic translated message, with no second line.
    return {t.errors.unexpected(), std::nullopt};
}

QString AppUpdateFailure::toString() const
{
    const auto &u = std::get<AppUpdateUnexpectedFailure>(m_value);
    return QStringLiteral("AppUpdateFailure.unexpected(error: %1, stackTrace: %2)")
        .arg(textOrNull(u.error), textOrNull(u.stackTrace));
}

} // namespace wendrake
