/*
 * Builds, presents and prints the single unexpected kind of statistics failure. The error is moved
 * into a shared const copy, so copies of the failure share it.
 */
#include "features/stats/stats_failure.h"

#include "core/localization/translations.h"

namespace wendrake {

StatsFailure StatsFailure::unexpected(std::optional<Error> error, std::optional<QString> stackTrace)
{
    StatsUnexpectedFailure u;
    if (error)
        u.error = std::make_shared<const Error>(std::move(*error));
    u.stackTrace = std::move(stackTrace);
    return StatsFailure(u);
}

PresentationPair StatsFailure::present(const Translations &t) const
{
    // Every failure gets the same generic unexpected-error text, with no detail.
    return {t.errors.unexpected(), std::nullopt};
}

QString StatsFailure::toString() const
{
    // Cannot throw, since the variant has only this one alternative.
    const auto &u = std::get<StatsUnexpectedFailure>(m_value);
    return QStringLiteral("StatsFailure.unexpected(error: %1, stackTrace: %2)")
        .arg(textOrNull(u.error), textOrNull(u.stackTrace));
}

} // namespace wendrake
